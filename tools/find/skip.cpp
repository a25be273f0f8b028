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

#if !defined(QUINTARO_PORTABLE) && defined(__GNUC__)
// Sixteen bytes a step in the compiler's vectors (SSE2, NEON or SIMD128,
// whichever the target has), for the stretches where no position is
// marked; the words above find the position of a mark.
using bytes16 = unsigned char __attribute__((vector_size(16)));

bytes16 load16(const unsigned char* p) {
  bytes16 v;
  std::memcpy(&v, p, 16);
  return v;
}

template <typename Mask>
bool any_set(Mask m) {
  std::uint64_t half[2];
  std::memcpy(half, &m, 16);
  return (half[0] | half[1]) != 0;
}

// The place of the first byte that m marks, which marks one at least.
template <typename Mask>
std::size_t first_set(Mask m) {
  std::uint64_t half[2];
  std::memcpy(half, &m, 16);
  const bool low = half[0] != 0;
  return static_cast<std::size_t>(std::countr_zero(low ? half[0] : half[1])) / 8 + (low ? 0 : 8);
}

using marks16 = decltype(load16(nullptr) == bytes16{});

// The marks of the 16 bytes at p: where the text's first and last bytes
// stand, and the 0x1A bytes; and its CRs, of which only the lone ones
// are marks. Needs the 16 bytes from p + last.
struct step_marks {
  marks16 hits;
  marks16 cr;
};

step_marks marks_at(const unsigned char* p, std::size_t last, unsigned char first_byte,
                    unsigned char last_byte) {
  const bytes16 w = load16(p);
  return {((w == first_byte) & (load16(p + last) == last_byte)) | (w == 0x1a), w == '\r'};
}

// The CRs of the 16 bytes at p that neither a CR nor a LF follows.
marks16 lone_crs(const unsigned char* p, marks16 cr) {
  const bytes16 behind = load16(p + 1);
  return cr & ~((behind == '\n') | (behind == '\r'));
}

// The first step from at, on in steps of 16 bytes, that may hold a mark:
// a position where the text's first and last bytes stand, a 0x1A or a lone
// CR. Needs the 16 bytes from at + last and from at + 1. Four steps are
// tested at once, and a CR only where one stands among them: a list of LF
// lines has none.
std::size_t pass_unmarked(const unsigned char* block, std::size_t at, std::size_t end,
                          std::size_t last, unsigned char first_byte, unsigned char last_byte) {
  constexpr std::size_t STEPS = 4;
  const std::size_t reach = 16 + (last > 1 ? last : 1);
  while (at + 16 * (STEPS - 1) + reach <= end) {
    step_marks m[STEPS];
    for (std::size_t k = 0; k < STEPS; ++k)
      m[k] = marks_at(block + at + 16 * k, last, first_byte, last_byte);
    const marks16 hits = m[0].hits | m[1].hits | m[2].hits | m[3].hits;
    const marks16 cr = m[0].cr | m[1].cr | m[2].cr | m[3].cr;
    if (any_set(hits | cr)) {
      for (std::size_t k = 0; k < STEPS; ++k) {
        const marks16 marks = m[k].hits | lone_crs(block + at + 16 * k, m[k].cr);
        if (any_set(marks)) return at + 16 * k + first_set(marks);
      }
    }
    at += 16 * STEPS;
  }
  while (at + reach <= end) {
    const step_marks m = marks_at(block + at, last, first_byte, last_byte);
    const marks16 marks = m.hits | lone_crs(block + at, m.cr);
    if (any_set(marks)) return at + first_set(marks);
    at += 16;
  }
  return at;
}
#else
std::size_t pass_unmarked(const unsigned char*, std::size_t at, std::size_t, std::size_t,
                          unsigned char, unsigned char) {
  return at;
}
#endif

}  // namespace

void skip_lines_without(byte_stream& in, const required_text& t) {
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
    at = pass_unmarked(block, at, end, last, first_byte, last_byte);
    if (at + reach > end) break;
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
