/*
 * Reads a descriptor block by block into a line_splitter, which gathers the pieces of a line in
 * line_ until a CR, an LF or finish() sends it to the callback. The view handed over points into
 * line_, so it holds only during that call. finish() must follow the last feed(), or an unended
 * last line is lost.
 */
#include "lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

void line_splitter::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // The CR has already ended the line, even if it closed the previous block: "a\r\n\nb" gives
    // "a", "" and "b".
    if (after_cr_ && bytes[i] == '\n') {
      after_cr_ = false;
      ++i;
      continue;
    }
    after_cr_ = false;
    const std::size_t end = bytes.find_first_of("\r\n", i);
    const std::string_view part = bytes.substr(i, end == std::string_view::npos ? end : end - i);
    // Set for cut lines too: their line_ is empty, yet finish() must still report them.
    if (!part.empty()) in_line_ = true;
    if (!cut_) {
      if (line_.size() + part.size() > MAX_ENTRY_BYTES) {
        cut_ = true;
        line_.clear();
        line_.shrink_to_fit();
      } else {
        line_ += part;
      }
    }
    if (end == std::string_view::npos) break;
    after_cr_ = bytes[end] == '\r';
    end_line();
    i = end + 1;
  }
}

void line_splitter::finish() {
  if (in_line_) end_line();
}

void line_splitter::end_line() {
  std::string_view line = cut_ ? std::string_view{} : std::string_view{line_};
  // A UTF-8 byte order mark at the very start is no part of the first line;
  // it holds no CR or LF, so it is all within that line, however the input
  // came in blocks.
  if (first_line_ && line.starts_with("\xef\xbb\xbf")) line.remove_prefix(3);
  first_line_ = false;
  take_(line, cut_);
  line_.clear();
  cut_ = false;
  in_line_ = false;
}

void read_lines(int fd, const std::string& name, const line_splitter::take_fn& take,
                const std::function<void(std::size_t)>& progress) {
  constexpr std::size_t BLOCK = std::size_t{64} * 1024;
  static_assert(BINARY_CHECK_BYTES <= BLOCK);
  constexpr std::size_t REPORT_EVERY = std::size_t{4} << 20;
  std::vector<char> block(BLOCK);
  line_splitter lines(take);
  std::size_t total = 0;
  std::size_t next_report = REPORT_EVERY;
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    if (got == 0) break;
    const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    // Short reads add up: after 1000 bytes, the next 64536 are still searched. Testing total first
    // keeps the subtraction from wrapping.
    if (total < BINARY_CHECK_BYTES &&
        bytes.substr(0, BINARY_CHECK_BYTES - total).find('\0') != std::string_view::npos) {
      throw std::runtime_error(name +
                               " is binary (a NUL byte in its first 64 KiB): no lists written");
    }
    lines.feed(bytes);
    total += bytes.size();
    if (progress && total >= next_report) {
      progress(total);
      // The next multiple of 4 MiB above total: 4 MiB and 10 bytes give 8 MiB.
      next_report = total - total % REPORT_EVERY + REPORT_EVERY;
    }
  }
  lines.finish();
}
