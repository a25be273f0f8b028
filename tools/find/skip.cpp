#include "skip.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t ONES = 0x0101010101010101;
constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7f;

std::uint64_t load(const unsigned char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  return w;
}

// The top bit of each byte of w that equals c, and of no other.
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (ONES * c);
  return ~(((x & LOW7) + LOW7) | x | LOW7);
}

}  // namespace

void skip_lines_without(byte_stream& in, const required_text& t, text_find_fn find) {
  // The byte order is what turns a bit back into a position.
  if constexpr (std::endian::native != std::endian::little) return;
  if (t.length == 0) return;
  const unsigned char* const block = in.block;
  const std::size_t start = in.next;
  const std::size_t end = in.end;
  const auto last = static_cast<std::size_t>(t.length - 1);
  const unsigned char first_byte = t.bytes[0];
  const unsigned char last_byte = t.bytes[last];
  // Each step tests the 8 positions from at: the text's first byte there
  // and its last byte where it would end, and the byte behind each for a
  // lone CR; so it needs the 8 bytes from at + last and from at + 1.
  const std::size_t reach = 8 + (last > 1 ? last : 1);
  std::size_t at = start;
  std::size_t stop = end;
  while (at + reach <= end) {
    if (find != nullptr) {
      at = find(block, at, end, last, first_byte, last_byte);
      if (at + reach > end) break;
    }
    const std::uint64_t w = load(block + at);
    const std::uint64_t behind = load(block + at + 1);
    const std::uint64_t hits =
        bytes_equal(w, first_byte) & bytes_equal(load(block + at + last), last_byte);
    const std::uint64_t odd =
        bytes_equal(w, 0x1a) |
        (bytes_equal(w, '\r') & ~bytes_equal(behind, '\n') & ~bytes_equal(behind, '\r'));
    std::uint64_t marks = hits | odd;
    while (marks != 0) {
      const auto i = static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      const std::uint64_t bit = std::uint64_t{0x80} << (8 * i);
      if ((odd & bit) != 0 || std::memcmp(block + at + i, t.bytes, last + 1) == 0) {
        stop = at + i;
        break;
      }
      marks &= ~bit;
    }
    if (stop != end) break;
    at += 8;
  }
  if (stop == end) stop = at;  // the bytes not tested begin there
  // Back to the start of the line that stop stands in: behind the last LF
  // of the 8 bytes before, or of the 8 before those, and so on.
  std::size_t line = stop;
  while (line >= start + 8) {
    const std::uint64_t lf = bytes_equal(load(block + line - 8), '\n');
    if (lf != 0) {
      in.next = line - 8 + static_cast<std::size_t>(63 - std::countl_zero(lf)) / 8 + 1;
      return;
    }
    line -= 8;
  }
  while (line > start && block[line - 1] != '\n') --line;
  in.next = line;
}
