// Dictionaries as lines: read from a descriptor in large blocks and split at
// LF, CR LF or CR, with bounded memory whatever the input holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The longest entry kept whole. No word of 20 letters needs more, however
// many blanks, hyphens or combining accents surround it; a longer line is
// handed on as cut, without its bytes, so that neither memory nor the time
// its folding takes grows with it.
inline constexpr std::size_t MAX_ENTRY_BYTES = 4096;

// The bytes of a dictionary's first block that are looked at for a NUL: one
// there means binary input, which is refused as grep and diff refuse it.
inline constexpr std::size_t BINARY_CHECK_BYTES = std::size_t{64} * 1024;

// Splits bytes fed in blocks of any size into lines. A UTF-8 byte order mark
// at the very start is no part of the first line. take(line, cut) gets each
// line without its line end; cut means the line was longer than
// MAX_ENTRY_BYTES, and line is then empty.
class line_splitter {
 public:
  using take_fn = std::function<void(std::string_view line, bool cut)>;
  explicit line_splitter(take_fn take) : take_(std::move(take)) {}

  void feed(std::string_view bytes);
  // The end of the input: a last line without a line end is a line too.
  void finish();

 private:
  void end_line();

  take_fn take_;
  std::string line_;
  bool cut_ = false;        // line_ outgrew MAX_ENTRY_BYTES; the rest is dropped
  bool after_cr_ = false;   // a LF now ends nothing: it is the CR's
  bool in_line_ = false;    // bytes of an unended line have come
  bool first_line_ = true;  // the line at the start of the input
};

// Reads fd to its end and splits it as line_splitter does. name is what
// messages call the input. progress, when set, is called after every 4 MiB
// with the bytes read so far. Throws std::runtime_error, naming the input,
// when a read fails or the first block holds a NUL byte.
void read_lines(int fd, const std::string& name, const line_splitter::take_fn& take,
                const std::function<void(std::size_t)>& progress = {});
