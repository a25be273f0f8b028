// The pass over groups, written once for every vector width (the words are
// those of bulk_pass.hpp). Each width's file includes this with a Width
// that gives two primitives, each over the 64 bytes p[0, 64), bit i of the
// result for p[i]:
//  - eq64(p, c): the bytes that equal c;
//  - range64(p, lo, hi): the bytes from lo to hi;
// and instantiates pass<Width> under its own compile flags. A width whose
// exact masks are dear may also give clear_at_first_sight<Count, Clean>(p,
// plan): true only when p[0, 64) holds no odd byte and no line that
// begins in it behind a LF (from p[-1] on) has the plan's fixed bytes; with
// Clean, the pass knows that p[0, 64) holds no CR or 0x1A. And it may
// declare seeks: then the pass finds the next group worth testing with the
// C library's memchr (see seek), and knows where the next CR and 0x1A are;
// and it may give records_at_once: then each pass first passes over the
// records it can (pass_over_records.hpp), that many tested at once.
// Everything here is in an unnamed namespace, so that each width's file
// has its own copy built with its own flags, and the linker never lends
// the AVX-512 build of a helper to the SSE2 pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bulk_pass.hpp"
#include "pass_over_records.hpp"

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
    // hi's bits move up by 64 - step in two shifts, each plainly below 64:
    // as one, a step of 0 would be a shift by 64, which step >= 1 rules out
    // but which static analysis can't see.
    lo |= lo >> step | (hi << 1) << (63 - step);
    hi |= hi >> step;
    width += step;
  }
  return lo;
}

// The LFs and the bytes below 0x1B of 64 bytes: the test of a group finds
// them for the 64 behind it too, which the test of the next group takes.
struct group_marks {
  std::uint64_t lf = 0;
  std::uint64_t low = 0;
};

template <typename Width>
[[gnu::always_inline]] inline group_marks marks_of(const unsigned char* p) {
  return {Width::eq64(p, '\n'), Width::range64(p, 0, 0x1a)};
}

// What the test of a group finds.
struct group {
  group_marks behind;            // those of the 64 bytes behind the group
  std::uint64_t candidates = 0;  // bit i: the line at p + i is a candidate line
  std::uint64_t odd = 0;         // the odd bytes: a 0x1A, or a lone CR
  bool lf_only = false;          // LF is the only byte below 0x1B in the 128 bytes
};

// Bit i set when the plan's fixed bytes stand at their positions from
// p + i: a line that begins there, with no CR among its bytes, has them.
template <typename Width, int Count>
std::uint64_t fixed_bytes(const unsigned char* p, const bulk_state::test_plan& plan) {
  std::uint64_t fixed = ~std::uint64_t{0};
  for (int k = 0; k < Count; ++k) fixed &= Width::eq64(p + plan.position[k], plan.byte[k]);
  return fixed;
}

// Tests the 64 bytes at p, whose marks are here, with the 64 behind them
// buffered, for lines of n bytes that have the fixed bytes; a line begins
// at p when starts_at_p.
template <typename Width>
[[gnu::always_inline]] inline group test_group(const unsigned char* p, group_marks here,
                                               std::uint64_t fixed, bool starts_at_p, unsigned n) {
  group g;
  g.behind = marks_of<Width>(p + 64);
  const std::uint64_t lf = here.lf;
  const std::uint64_t lf_next = g.behind.lf;
  // Where a line of n bytes may end, bit i for the line at p + i.
  std::uint64_t term = lf >> n | lf_next << (64 - n);
  const std::uint64_t low = here.low;
  const std::uint64_t low_next = g.behind.low;
  g.lf_only = ((low & ~lf) | (low_next & ~lf_next)) == 0;
  if (!g.lf_only) {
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
  g.candidates = (lf << 1 | std::uint64_t{starts_at_p}) & term & fixed;
  // Where LF is the only byte below 0x1B, a line that ends at its n-th
  // byte and at no LF before is a word of n bytes as it stands, and every
  // other line is passed over.
  if (g.lf_only && g.candidates != 0) g.candidates &= ~lf_within(lf, lf_next, n);
  return g;
}

// The first group from base on that may hold a candidate line or an odd
// byte, base itself if it may. Every group before the first CR, the first
// 0x1A, and the group where a line would hold the rarest fixed byte (the
// plan's first) at its position holds neither. All three are found with
// memchr, which each C library makes its platform's fastest search. Where
// they stand close together (a common fixed byte, CR LF lines), searching
// costs more than it saves: a short jump pauses it (search_again_from in
// pass_over_records.hpp), and the groups' own tests cover the pause.
// seek_from is the position's, held by the caller in a local.
inline std::size_t seek(const byte_stream& in, bulk_state& state, std::size_t base,
                        std::size_t& seek_from) {
  const bulk_state::test_plan& plan = state.plan;
  bulk_state::position& at = state.at;
  if (!at.cr_sought || at.next_cr < base) at.next_cr = first_in_block(in, base, '\r');
  at.cr_sought = true;
  std::size_t stop = std::min(at.next_cr, next_eot(in, at, base));
  if (stop < base + SHORT_JUMP) {
    seek_from = search_again_from(state.group_pause, base, stop);
    return base;
  }
  // A line that holds the byte at f at its position begins position bytes
  // before f, and f is at least base + position.
  const std::size_t fixed =
      first_in_block(in, base + plan.position[0], plan.byte[0]) - plan.position[0];
  stop = std::min(stop, fixed);
  const std::size_t next = base + (stop - base) / 64 * 64;
  seek_from = search_again_from(state.group_pause, base, next);
  return next;
}

// See bulk_pass::advance. Candidate lines are found a group at a time and
// handed out one by one, or, in an LF-only run, as words that the scan
// takes at once. A line is passed over only when every byte from where the
// reading stood to where it is moved lies in groups found to hold no odd
// byte. The last 128 bytes of a block are left to read_text_line, since a
// group is tested only with the 64 bytes behind it buffered.
// Count is the plan's count of fixed bytes, so that their tests unroll.
template <typename Width, int Count>
bulk_next pass_counted(byte_stream& in, bulk_state& state) {
  bulk_state::position& at = state.at;
  bulk_state::found_lines& found = state.found;
  state.keep_to_fill(in.fills);
  if (in.next < at.line_by_line_until) return bulk_next::read_line;
  // A width that takes records first tests groups only from a line that is
  // no record on.
  if constexpr (Count > 0 && requires { Width::records_at_once; }) {
    if (pass_over_records<Count, Width::records_at_once>(in, state)) return bulk_next::read_line;
  }
  const bulk_state::test_plan plan = state.plan;
  const auto n = static_cast<unsigned>(plan.length);
  // Every candidate line found before has been handed out: afresh from
  // where the reading stands, a line start, unless the groups tested end
  // there or further on.
  if (!at.tested || at.tested_to < in.next) {
    at.tested_to = in.next;
    at.line_starts_at_tested_to = true;
    at.tested = true;
  }
  // The state lives in locals, which the compiler can hold in registers,
  // until a line is found or the loop must leave.
  const unsigned char* const block = in.block;
  const std::size_t first = at.tested_to;
  std::size_t base = first;
  std::uint64_t odd = 0;
  std::size_t seek_from = at.seek_from;
  // The marks of the group at carried_for, found by the test of the one
  // before it (never at 0).
  group_marks carried;
  std::size_t carried_for = 0;
  for (; base + 128 <= in.end; base += 64) {
    if constexpr (Count > 0 && requires { Width::seeks; }) {
      if (base >= seek_from) {
        base = seek(in, state, base, seek_from);
        if (base + 128 > in.end) break;
      }
    }
    // Bit i of each mask stands for block[base + i].
    const unsigned char* const p = block + base;
    // The bytes 1 KiB on are asked for early, so that the compares wait
    // less for the block the read has just filled (3 to 5% faster on a
    // sparse lookup here).
    __builtin_prefetch(block + std::min(base + 1024, in.end));
    // Where exact masks are dear, the fixed bytes and the CRs and 0x1A
    // bytes are only looked for first: most groups lack one fixed byte.
    // (Behind the first group, a line begins at p where p[-1] is a LF.)
    if constexpr (Count > 0 &&
                  requires { Width::template clear_at_first_sight<Count, false>(p, plan); }) {
      if (base != first) {
        const bool clean =
            at.cr_sought && at.eot_sought && base + 64 <= std::min(at.next_cr, at.next_eot);
        // The two calls differ in their template argument, which the check
        // for equal branches does not see.
        // NOLINTBEGIN(misc-redundant-expression)
        if (clean ? Width::template clear_at_first_sight<Count, true>(p, plan)
                  : Width::template clear_at_first_sight<Count, false>(p, plan)) {
          continue;
        }
        // NOLINTEND(misc-redundant-expression)
      }
    }
    const std::uint64_t fixed = fixed_bytes<Width, Count>(p, plan);
    // Most groups of a list hold no line that has the fixed bytes and
    // neither a CR nor a 0x1A (the bytes from 0x0B to 0x1A hold both and
    // no LF): none of their lines is a candidate, whatever their lengths.
    // Without fixed bytes every group is tested in full.
    const std::uint64_t cr_or_eot = Count > 0 ? Width::range64(p, 0x0b, 0x1a) : 0;
    if (Count > 0 && (fixed | cr_or_eot) == 0) continue;
    if (Count > 0 && fixed == 0) {
      // So do most of the rest in a list of CR LF lines: their only byte
      // from 0x0B to 0x1A is CR, and none of their CRs is lone.
      const std::uint64_t cr = Width::eq64(p, '\r');
      if (((cr_or_eot & ~cr) | lone_crs(p, cr, Width::eq64(p, '\n'))) == 0) continue;
    }
    const bool starts = base == first ? at.line_starts_at_tested_to : p[-1] == '\n';
    const group g =
        test_group<Width>(p, base == carried_for ? carried : marks_of<Width>(p), fixed, starts, n);
    carried = g.behind;
    carried_for = base + 64;
    odd = g.odd;
    if (odd != 0) break;
    if (g.candidates == 0) continue;
    // Every candidate begins at or behind in.next.
    found = {};
    found.base = base;
    found.groups = 1;
    found.lines[0] = g.candidates;
    base += 64;
    // The groups of an LF-only run go to the scan with this one, so that
    // a list whose every line is written is handed over hundreds of bytes
    // a call.
    group_marks here = g.behind;
    while (g.lf_only && found.groups < bulk_state::MAX_RUN_GROUPS && base + 128 <= in.end) {
      const unsigned char* const q = block + base;
      const group h =
          test_group<Width>(q, here, fixed_bytes<Width, Count>(q, plan), q[-1] == '\n', n);
      if (!h.lf_only || h.candidates == 0) break;
      found.lines[found.groups++] = h.candidates;
      here = h.behind;
      base += 64;
    }
    at.line_starts_at_tested_to = block[base - 1] == '\n';
    at.tested_to = base;
    at.seek_from = seek_from;
    // An LF-only run is handed out whole by for_each_word, from its first
    // word; the lines of any other group one by one, the first now.
    if (g.lf_only) {
      in.next = found.base + static_cast<std::size_t>(std::countr_zero(found.lines[0]));
      return bulk_next::words;
    }
    found.next(in.next);
    return bulk_next::read_line;
  }
  at.seek_from = seek_from;
  if (odd != 0) at.line_by_line_until = base + static_cast<std::size_t>(std::countr_zero(odd)) + 1;
  // Every line that ends before base has been tested: it is passed over.
  // The one that holds base is left to be read.
  at.tested = false;
  found = {};
  in.next = line_start_before(block, in.next, base);
  return bulk_next::read_line;
}

// pass_counted for the plan's count of fixed bytes.
template <typename Width>
bulk_next pass(byte_stream& in, bulk_state& state) {
  static_assert(bulk_state::test_plan::MAX_BYTES == 4);
  switch (state.plan.count) {
    case 0:
      return pass_counted<Width, 0>(in, state);
    case 1:
      return pass_counted<Width, 1>(in, state);
    case 2:
      return pass_counted<Width, 2>(in, state);
    case 3:
      return pass_counted<Width, 3>(in, state);
    default:
      return pass_counted<Width, 4>(in, state);
  }
}

}  // namespace
