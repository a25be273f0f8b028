// The bulk pass, written once for every vector width. Each width's file
// includes this with a Width whose eq64(p, c) gives the 64-bit mask of the
// bytes p[0, 64) that equal c, bit i for p[i], and instantiates pass<Width>
// under its own compile flags. Everything here is in an unnamed namespace,
// so that each width's file has its own copy built with its own flags and
// the linker never lends the AVX-512 build of a helper to the SSE2 pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bulk_pass.hpp"

namespace {

// Bit i for the line that may begin at p + i, in the 64 bytes at p.
struct chunk_bits {
  std::uint64_t lf;     // p[i] is a LF, so a line begins at p + i + 1
  std::uint64_t term;   // p[i + n] ends n bytes of line: a LF, or the first CR
                        // of those that stand right before one
  std::uint64_t fixed;  // p[i + position[k]] is byte[k] for each byte of the plan
  // Bytes a read would not give as they stand: a 0x1A, or a CR followed by
  // neither a CR nor a LF. Those of the n bytes behind p[0, 64) are not
  // needed: the next 64 bytes are tested before any line is passed over
  // that holds them.
  std::uint64_t odd;
};

inline bool is_cr_or_lf(unsigned char c) { return c == '\r' || c == '\n'; }

// Tests the 64 line starts at p: p[0, n + 65) must be buffered.
template <typename Width>
chunk_bits test_64(const unsigned char* p, const sieve_plan& plan) {
  const auto n = static_cast<std::size_t>(plan.length);
  chunk_bits b{};
  b.lf = Width::eq64(p, '\n');
  const std::uint64_t cr = Width::eq64(p, '\r');
  const std::uint64_t cr_or_lf_behind = (cr | b.lf) >> 1 | std::uint64_t{is_cr_or_lf(p[64])} << 63;
  b.odd = Width::eq64(p, 0x1a) | (cr & ~cr_or_lf_behind);

  const unsigned char* q = p + n;
  const std::uint64_t lf_n = Width::eq64(q, '\n');
  const std::uint64_t cr_n = Width::eq64(q, '\r');
  // A CR or LF ends the n bytes unless a CR stands right before it.
  const std::uint64_t cr_before = cr_n << 1 | std::uint64_t{q[-1] == '\r'};
  b.term = (lf_n | cr_n) & ~cr_before;

  b.fixed = ~std::uint64_t{0};
  for (int k = 0; k < plan.count; ++k) b.fixed &= Width::eq64(p + plan.position[k], plan.byte[k]);
  return b;
}

// The bytes of the 64 at p that are at most 0x1A: the LFs, and where there
// is anything else, a CR, a 0x1A or a control byte that needs a closer look.
template <typename Width>
std::uint64_t low_bytes(const unsigned char* p) {
  return Width::le64(p, 0x1a);
}

// See pass_to_candidate. The lines that may be words are found 64 line
// starts at a time and handed out one by one; a line is passed over only
// when every byte from where the reading stood to where it is moved lies
// in 64 bytes found to hold no odd byte.
template <typename Width>
void pass(byte_stream& in, bulk_cursor& cur) {
  if (cur.fill != in.fills) {
    cur.fill = in.fills;
    cur.valid = false;
    cur.wanted = 0;
    cur.plain_until = 0;
  }
  if (in.next < cur.plain_until) return;
  const auto n = static_cast<std::size_t>(cur.plan.length);
  std::size_t stop = 0;
  // The LFs and low bytes of the 64 bytes at cur.base, once known.
  bool known = false;
  std::uint64_t lf = 0;
  std::uint64_t low = 0;
  for (;;) {
    while (cur.wanted != 0) {
      const std::size_t at =
          cur.wanted_base + static_cast<std::size_t>(__builtin_ctzll(cur.wanted));
      cur.wanted &= cur.wanted - 1;
      if (at >= in.next) {
        in.next = at;
        return;
      }
    }
    // Afresh from where the reading stands, a line start, unless the last
    // 64 bytes tested end there or further on.
    if (!cur.valid || cur.base < in.next) {
      cur.base = in.next;
      cur.line_starts_at_base = true;
      cur.valid = true;
      known = false;
    }
    const unsigned char* const p = in.block + cur.base;
    const std::uint64_t starts_at_base = cur.line_starts_at_base ? 1 : 0;
    // The common case: 128 bytes with no byte below 0x1B but LFs. Each line
    // then reads as it stands, and n bytes of line end where a LF stands n
    // bytes on: the LFs of these 64 bytes and the next 64 tell it all.
    if (cur.base + 128 <= in.end) {
      if (!known) {
        lf = Width::eq64(p, '\n');
        low = low_bytes<Width>(p);
      }
      const std::uint64_t lf_next = Width::eq64(p + 64, '\n');
      const std::uint64_t low_next = low_bytes<Width>(p + 64);
      if (((low & ~lf) | (low_next & ~lf_next)) == 0) {
        std::uint64_t fixed = ~std::uint64_t{0};
        for (int k = 0; k < cur.plan.count; ++k) {
          fixed &= Width::eq64(p + cur.plan.position[k], cur.plan.byte[k]);
        }
        const std::uint64_t term = lf >> n | lf_next << (64 - n);
        cur.wanted = (lf << 1 | starts_at_base) & term & fixed;
        cur.wanted_base = cur.base;
        cur.line_starts_at_base = (lf >> 63) != 0;
        cur.base += 64;
        lf = lf_next;
        low = low_next;
        known = true;
        continue;
      }
    }
    known = false;
    // CRs, 0x1A bytes or the end of the buffered bytes near: the full test.
    if (cur.base + n + 65 > in.end) {
      stop = cur.base;
      break;
    }
    const chunk_bits b = test_64<Width>(p, cur.plan);
    if (b.odd != 0) {
      cur.plain_until = cur.base + static_cast<std::size_t>(__builtin_ctzll(b.odd)) + 1;
      stop = cur.base;
      break;
    }
    cur.wanted = (b.lf << 1 | starts_at_base) & b.term & b.fixed;
    cur.wanted_base = cur.base;
    cur.line_starts_at_base = (b.lf >> 63) != 0;
    cur.base += 64;
  }
  // Every line that ends before stop has been tested: it is passed over.
  // The one that holds stop is left to be read.
  cur.valid = false;
  while (stop > in.next && in.block[stop - 1] != '\n') --stop;
  in.next = stop;
}

}  // namespace
