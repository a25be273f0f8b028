// The bulk pass, written once for every vector width. Each width's file
// includes this with a Width whose eq64(p, c) gives the 64-bit mask of the
// bytes p[0, 64) that equal c, bit i for p[i], and instantiates pass<Width>
// under its own compile flags. Everything here is in an unnamed namespace,
// so that each width's file has its own copy built with its own flags and
// the linker never lends the AVX-512 build of a helper to the SSE2 pass.
// Width also gives range64(p, lo, hi), the mask of the bytes from lo to hi.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bulk_pass.hpp"

namespace {

// The CRs of the 64 bytes at p that neither a CR nor a LF follows, from
// their masks of CRs and LFs: a CR that the line reader drops from inside
// a line. The byte behind the 64 must be buffered.
inline std::uint64_t lone_crs(const unsigned char* p, std::uint64_t cr, std::uint64_t lf) {
  const bool next_is_cr_or_lf = p[64] == '\r' || p[64] == '\n';
  const std::uint64_t cr_or_lf_behind = (cr | lf) >> 1 | std::uint64_t{next_is_cr_or_lf} << 63;
  return cr & ~cr_or_lf_behind;
}

// Bit i set when one of the n >= 1 bytes from i on is a LF, in the 128
// bytes whose LFs are lf and lf_next: the line that begins at i, if one
// does, is shorter than n bytes. The window doubles until it is n wide.
inline std::uint64_t lf_within(std::uint64_t lf, std::uint64_t lf_next, unsigned n) {
  std::uint64_t lo = lf;
  std::uint64_t hi = lf_next;
  unsigned width = 1;
  while (width < n) {
    const unsigned step = width * 2 <= n ? width : n - width;  // 1 to 16
    lo |= lo >> step | (hi << 1) << (63 - step);
    hi |= hi >> step;
    width += step;
  }
  return lo;
}

// The lines of 64 bytes that the pass finds: those that may be words, or
// the odd bytes that stop it.
struct group {
  std::uint64_t wanted = 0;  // bit i: the line at p + i may be a word
  std::uint64_t odd = 0;     // a 0x1A, or a CR followed by neither CR nor LF
  bool regular = false;      // the lines of wanted are words as they stand
};

// Bit i set when the plan's fixed bytes stand at their positions from
// p + i: a line that begins there, with no CR among its bytes, has them.
template <typename Width, int Count>
std::uint64_t fixed_bytes(const unsigned char* p, const sieve_plan& plan) {
  std::uint64_t fixed = ~std::uint64_t{0};
  for (int k = 0; k < Count; ++k) fixed &= Width::eq64(p + plan.position[k], plan.byte[k]);
  return fixed;
}

// Tests the 64 bytes at p, with the 64 behind them buffered, for lines of
// n bytes that have the fixed bytes; a line begins at p when starts_at_p.
template <typename Width>
[[gnu::always_inline]] inline group test_group(const unsigned char* p, std::uint64_t fixed,
                                               bool starts_at_p, unsigned n) {
  group g;
  const std::uint64_t lf = Width::eq64(p, '\n');
  const std::uint64_t lf_next = Width::eq64(p + 64, '\n');
  // Where a line of n bytes may end, bit i for the line at p + i.
  std::uint64_t term = lf >> n | lf_next << (64 - n);
  const std::uint64_t low = Width::range64(p, 0, 0x1a);
  const std::uint64_t low_next = Width::range64(p + 64, 0, 0x1a);
  g.regular = ((low & ~lf) | (low_next & ~lf_next)) == 0;
  if (!g.regular) {
    // A byte below 0x1B other than LF: most often the CR of CR LF.
    // The n bytes end at a LF or at the first of the CRs before it.
    const std::uint64_t cr = Width::eq64(p, '\r');
    g.odd = Width::eq64(p, 0x1a) | lone_crs(p, cr, lf);
    if (g.odd != 0) return g;
    const std::uint64_t cr_next = Width::eq64(p + 64, '\r');
    const std::uint64_t cr_n = cr >> n | cr_next << (64 - n);
    const std::uint64_t cr_before = cr_n << 1 | (cr >> (n - 1) & 1);
    term = (term | cr_n) & ~cr_before;
  }
  // A line begins behind each LF, and at p when starts_at_p.
  g.wanted = (lf << 1 | std::uint64_t{starts_at_p}) & term & fixed;
  // Where LF is the only byte below 0x1B, a line that ends at its n-th
  // byte and at no LF before is a word of n bytes as it stands, and every
  // other line is passed over.
  if (g.regular && g.wanted != 0) g.wanted &= ~lf_within(lf, lf_next, n);
  return g;
}

// See pass_to_candidate. The lines that may be words are found 64 line
// starts at a time and handed out one by one, or, where they are regular
// (see bulk_cursor::regular), as runs that the scan writes at once. A line
// is passed over only when every byte from where the reading stood to
// where it is moved lies in 64 bytes found to hold no odd byte: a 0x1A, or
// a CR followed by neither a CR nor a LF. Each 64 bytes are tested with the
// 64 behind them buffered, so that the n bytes of a line that begins near
// their end are there to test; the last bytes of a block are left to
// read_text_line.
// Count is the plan's count of fixed bytes, so that their tests unroll.
template <typename Width, int Count>
void pass_counted(byte_stream& in, bulk_cursor& cur) {
  if (cur.fill != in.fills) {
    cur.fill = in.fills;
    cur.valid = false;
    cur.wanted = 0;
    cur.regular = false;
    cur.plain_until = 0;
  }
  if (in.next < cur.plain_until) return;
  const sieve_plan plan = cur.plan;
  const auto n = static_cast<unsigned>(plan.length);
  // The scan has taken every line found before (pass_to_candidate hands
  // them out): afresh from where the reading stands, a line start, unless
  // the last 64 bytes tested end there or further on.
  if (!cur.valid || cur.base < in.next) {
    cur.base = in.next;
    cur.line_starts_at_base = true;
    cur.valid = true;
  }
  // The state lives in locals, which the compiler can hold in registers,
  // until a line is found or the loop must leave.
  const unsigned char* const block = in.block;
  const std::size_t first = cur.base;
  std::size_t base = first;
  std::uint64_t odd = 0;
  for (; base + 128 <= in.end; base += 64) {
    // Bit i of each mask stands for block[base + i].
    const unsigned char* const p = block + base;
    // The bytes 1 KiB on are asked for early, so that the compares wait
    // less for the block the read has just filled (3 to 5% faster on a
    // sparse lookup here).
    __builtin_prefetch(block + std::min(base + 1024, in.end));
    const std::uint64_t fixed = fixed_bytes<Width, Count>(p, plan);
    // Most 64 bytes of a list hold no line that has the fixed bytes and
    // neither a CR nor a 0x1A (the bytes from 0x0B to 0x1A hold both and
    // no LF): none of their lines is wanted, whatever their lengths.
    // Without fixed bytes every 64 bytes are tested in full.
    const std::uint64_t cr_or_eot = Count > 0 ? Width::range64(p, 0x0b, 0x1a) : 0;
    if (Count > 0 && (fixed | cr_or_eot) == 0) continue;
    if (Count > 0 && fixed == 0) {
      // So do most of the rest in a list of CR LF lines: their only byte
      // from 0x0B to 0x1A is CR, and each CR stands before a CR or LF.
      const std::uint64_t cr = Width::eq64(p, '\r');
      if (((cr_or_eot & ~cr) | lone_crs(p, cr, Width::eq64(p, '\n'))) == 0) continue;
    }
    const bool starts = base == first ? cur.line_starts_at_base : p[-1] == '\n';
    const group g = test_group<Width>(p, fixed, starts, n);
    odd = g.odd;
    if (odd != 0) break;
    if (g.wanted == 0) continue;
    // The first line found is the reading's next; pass_to_candidate hands
    // out the rest. Every one of them begins at or behind in.next.
    in.next = base + static_cast<std::size_t>(__builtin_ctzll(g.wanted));
    cur.wanted = g.wanted & (g.wanted - 1);
    cur.wanted_base = base;
    cur.regular = g.regular;
    base += 64;
    // The regular groups with words that follow go to the scan with this
    // one, so that a list whose every line is written is handed over
    // hundreds of bytes a call.
    int more = 0;
    while (g.regular && more < bulk_cursor::MORE_GROUPS && base + 128 <= in.end) {
      const unsigned char* const q = block + base;
      const group h = test_group<Width>(q, fixed_bytes<Width, Count>(q, plan), q[-1] == '\n', n);
      if (!h.regular || h.wanted == 0) break;
      cur.more[more++] = h.wanted;
      base += 64;
    }
    cur.more_groups = more;
    cur.line_starts_at_base = block[base - 1] == '\n';
    cur.base = base;
    return;
  }
  if (odd != 0) cur.plain_until = base + static_cast<std::size_t>(__builtin_ctzll(odd)) + 1;
  // Every line that ends before base has been tested: it is passed over.
  // The one that holds base is left to be read.
  cur.regular = false;
  cur.valid = false;
  std::size_t stop = base;
  while (stop > in.next && block[stop - 1] != '\n') --stop;
  in.next = stop;
}

// pass_counted for the plan's count of fixed bytes.
template <typename Width>
void pass(byte_stream& in, bulk_cursor& cur) {
  static_assert(sieve_plan::MAX_BYTES == 4);
  switch (cur.plan.count) {
    case 0:
      return pass_counted<Width, 0>(in, cur);
    case 1:
      return pass_counted<Width, 1>(in, cur);
    case 2:
      return pass_counted<Width, 2>(in, cur);
    case 3:
      return pass_counted<Width, 3>(in, cur);
    default:
      return pass_counted<Width, 4>(in, cur);
  }
}

}  // namespace
