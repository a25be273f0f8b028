// The pass over groups, written once for every vector width (the terms are
// those of bulk_pass.hpp). Each width's file includes this with a Width, a
// group_width (below), and instantiates pass<Width> under its own compile
// flags. Everything here is in an unnamed namespace, so that each width's
// file has its own copy built with its own flags, and the linker never
// lends the AVX-512 build of a helper to the SSE2 pass.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bulk/bulk_pass.hpp"
#include "bulk/pass_over_records.hpp"
#include "bulk/seek.hpp"
#include "platform.hpp"
#include "text_format.hpp"

namespace {

// What a width chooses beyond its two primitives, each a value with its
// default here: a width declares its choices, naming only those it makes
// (false means false).
struct width_choices {
  // Whether the pass finds the next group worth testing with the C
  // library's memchr (seek_group), and so knows where the next CR and 0x1A
  // are: for a width whose tests of a group cost more than the search.
  bool seeks = false;
  // How many records each pass tests at once ahead of the groups
  // (pass_over_records.hpp); 0 for none.
  int records_at_once = 0;
  // Whether the width gives clear_at_first_sight<Count, Clean>(p, plan):
  // true only when p[0, 64) holds no odd byte and no line that begins in it
  // behind a LF (from p[-1] on) has the plan's Count fixed bytes; with
  // Clean, the pass knows that p[0, 64) holds no CR or 0x1A. For a width
  // whose exact masks are dear.
  bool clears_at_first_sight = false;
  // Whether the width gives letters64(p, plan): the bytes of p[0, 64) that
  // are among the plan's letters (its letter_rows). Only then does the pass
  // test the plan's bound on the bytes outside them. For a width with a
  // byte shuffle, which looks the 64 bytes up in a few operations.
  bool tests_letters = false;
};

// A width of the pass over groups: two primitives, each over the 64 bytes
// p[0, 64), bit i of the result for p[i]:
//  - eq64(p, c): the bytes that equal c;
//  - range64(p, lo, hi): the bytes from lo to hi, hi below 0x80;
// its choices, as static constexpr width_choices choices, and
// clear_at_first_sight where they say it clears at first sight.
template <typename W>
concept group_width = requires(const unsigned char* p, unsigned char c) {
  { W::eq64(p, c) } -> std::same_as<std::uint64_t>;
  { W::range64(p, c, c) } -> std::same_as<std::uint64_t>;
  { W::choices } -> std::convertible_to<width_choices>;
}
&&(!W::choices.clears_at_first_sight ||
   requires(const unsigned char* p, const bulk_state::test_plan& plan) {
     { W::template clear_at_first_sight<1, false>(p, plan) } -> std::same_as<bool>;
   }) &&
    (!W::choices.tests_letters ||
     requires(const unsigned char* p, const bulk_state::test_plan& plan) {
       { W::letters64(p, plan) } -> std::same_as<std::uint64_t>;
     });

// The CRs of the 64 bytes at p that neither a CR nor a LF follows, from
// their masks of CRs and LFs: a CR that the line reader drops from inside
// a line. The byte behind the 64 must be buffered.
inline std::uint64_t lone_crs(const unsigned char* p, std::uint64_t cr, std::uint64_t lf) {
  const bool next_is_cr_or_lf = p[64] == CR || p[64] == LF;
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

template <group_width Width>
[[gnu::always_inline]] inline group_marks marks_of(const unsigned char* p) {
  // The bytes up to END_OF_TEXT are those that end or shape a line
  // (text_format.hpp) and the few below LF.
  return {Width::eq64(p, LF), Width::range64(p, 0, END_OF_TEXT)};
}

// What the test of a group finds.
struct group {
  group_marks behind;            // those of the 64 bytes behind the group
  std::uint64_t candidates = 0;  // bit i: the line at p + i is a candidate line
  std::uint64_t odd = 0;         // the odd bytes: a 0x1A, or a lone CR
  bool lf_only = false;          // LF is the only byte below 0x1B in the 128 bytes
};

// Bit i, for i from 0 to 63, set where the line that begins at i, if it is
// a word of n bytes (from 1 to 20) ended by a LF or CR, holds fewer than
// Cap bytes outside the letters; in the 128 bytes from the group's start,
// whose letters are marked in letters, their LFs in lf and LFs and CRs in
// ends (bit i for byte i, lo then hi). Each line is walked from its start
// (behind a LF, and at 0) to the next byte outside the letters, Cap times
// at most: one addition moves every walk at once, its carry running
// through the letters to the next byte that is none. Where a walk stops
// at a LF or CR, n bytes from a word's start, the word holds fewer than
// Cap. A walk from any other start stops in its line, behind no LF, which
// is no word of n bytes ended n bytes from a line start but its own.
// A Cap of 0 is the run's, cap.
template <int Cap>
[[gnu::always_inline]] inline std::uint64_t within_outside(
    std::uint64_t letters_lo, std::uint64_t letters_hi, std::uint64_t lf_lo, std::uint64_t lf_hi,
    std::uint64_t ends_lo, std::uint64_t ends_hi, unsigned n, int cap = Cap) {
  std::uint64_t at_lo = lf_lo << 1 | 1;
  std::uint64_t at_hi = lf_hi << 1 | lf_lo >> 63;
  std::uint64_t good_lo = 0;
  std::uint64_t good_hi = 0;
  for (int k = 0; k < (Cap > 0 ? Cap : cap); ++k) {
    // The first byte at or behind each walk that is not a letter.
    const std::uint64_t sum_lo = letters_lo + at_lo;
    const std::uint64_t sum_hi = letters_hi + at_hi + std::uint64_t{sum_lo < letters_lo};
    const std::uint64_t stop_lo = sum_lo & ~letters_lo;
    const std::uint64_t stop_hi = sum_hi & ~letters_hi;
    good_lo |= stop_lo & ends_lo;
    good_hi |= stop_hi & ends_hi;
    // Behind those outside the letters, the walks go on.
    const std::uint64_t on_lo = stop_lo & ~ends_lo;
    const std::uint64_t on_hi = stop_hi & ~ends_hi;
    at_lo = on_lo << 1;
    at_hi = on_hi << 1 | on_lo >> 63;
  }
  // Back from each word's end to its start.
  return good_lo >> n | good_hi << (64 - n);
}

// Count and Outside, as the pass over groups' template arguments, where
// the plan gives them as it runs (FROM_PLAN for both): one pass for every
// count, where the code is to be small (COMPACT_CODE), in place of one
// unrolled for each. Only for a width whose choices don't unroll by the
// count themselves (compact_pass).
inline constexpr int FROM_PLAN = -2;

template <group_width Width>
constexpr bool compact_pass() {
  return COMPACT_CODE && !Width::choices.seeks && Width::choices.records_at_once == 0 &&
         !Width::choices.clears_at_first_sight;
}

// Whether the bound on the bytes outside the letters is tested (with no
// fixed bytes only).
template <group_width Width, int Count, int Outside>
[[gnu::always_inline]] inline bool bounded(const bulk_state::test_plan& plan) {
  if constexpr (Outside == FROM_PLAN) {
    return Width::choices.tests_letters && plan.count == 0 && plan.outside >= 0;
  } else {
    return Outside >= 0;
  }
}

// What within_outside needs of 64 bytes: their letters, their LFs, and
// their LFs and CRs.
struct letter_marks {
  std::uint64_t letters = 0;
  std::uint64_t lf = 0;
  std::uint64_t ends = 0;
};

template <group_width Width>
[[gnu::always_inline]] inline letter_marks letter_marks_of(const unsigned char* p,
                                                           const bulk_state::test_plan& plan) {
  const std::uint64_t lf = Width::eq64(p, LF);
  return {Width::letters64(p, plan), lf, lf | Width::eq64(p, CR)};
}

// The letter marks of the 64 bytes at base, found with the group before;
// at no base before any is.
struct carried_letters {
  std::size_t base = SIZE_MAX;
  letter_marks marks;
};

// Bit i set when the plan's fixed bytes stand at their positions from
// p + i: a line that begins there, with no CR among its bytes, has them.
// With Outside 0 or more (and no fixed bytes), bit i set when at most
// Outside of the n bytes from p + i on are not among the plan's letters:
// a line of n bytes that begins there, with no CR among its bytes, is
// within the bound. Needs the 64 bytes behind p, which is base bytes into
// the block; their letter marks go on in carried.
template <group_width Width, int Count, int Outside>
[[gnu::always_inline]] inline std::uint64_t fixed_bytes(const unsigned char* p,
                                                        const bulk_state::test_plan& plan,
                                                        std::size_t base,
                                                        carried_letters& carried) {
  std::uint64_t fixed = ~std::uint64_t{0};
  if constexpr (Count == FROM_PLAN) {
    // Each of the plan's bytes at a constant index, so that the compiler
    // holds the plan in registers as where the count is constant.
    for (int k = 0; k < bulk_state::test_plan::MAX_BYTES; ++k) {
      if (k < plan.count) fixed &= Width::eq64(p + plan.position[k], plan.byte[k]);
    }
  } else {
    for (int k = 0; k < Count; ++k) fixed &= Width::eq64(p + plan.position[k], plan.byte[k]);
  }
  if constexpr (Outside >= 0 || (Outside == FROM_PLAN && Width::choices.tests_letters)) {
    static_assert((Count == 0 || Count == FROM_PLAN) && Width::choices.tests_letters);
    if (Outside != FROM_PLAN || bounded<Width, Count, Outside>(plan)) {
      const letter_marks here =
          carried.base == base ? carried.marks : letter_marks_of<Width>(p, plan);
      const letter_marks behind = letter_marks_of<Width>(p + 64, plan);
      carried = {base + 64, behind};
      constexpr int cap = Outside == FROM_PLAN ? 0 : Outside + 1;  // 0: the plan's
      fixed =
          within_outside<cap>(here.letters, behind.letters, here.lf, behind.lf, here.ends,
                              behind.ends, static_cast<unsigned>(plan.length), plan.outside + 1);
    }
  }
  return fixed;
}

// Tests the 64 bytes at p, whose marks are here, with the 64 behind them
// buffered, for lines of n bytes that have the fixed bytes; a line begins
// at p when starts_at_p.
template <group_width Width>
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
    const std::uint64_t cr = Width::eq64(p, CR);
    g.odd = Width::eq64(p, END_OF_TEXT) | lone_crs(p, cr, lf);
    if (g.odd != 0) return g;
    const std::uint64_t cr_next = Width::eq64(p + 64, CR);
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

// The stages of pass_counted, each inlined into it, so that the state it
// holds in locals stays in registers.

// Before any group is tested: gives true where the scan is to read the
// line in.next stands at: an odd byte ahead, or (for a width that takes
// records first) a record that has the plan's fixed bytes. Otherwise in
// stands where testing groups begins, a line that is no record.
template <group_width Width, int Count>
[[gnu::always_inline]] inline bool read_before_groups(byte_stream& in, bulk_state& state) {
  state.keep_to_fill(in.fills);
  if (in.next < state.at.line_by_line_until) return true;
  if constexpr (Count > 0 && Width::choices.records_at_once > 0) {
    return pass_over_records<Count, Width::choices.records_at_once>(in, state);
  }
  return false;
}

// Where testing groups goes on: every candidate line found before has been
// handed out, so afresh from where the reading stands, a line start,
// unless the groups tested end there or further on.
inline void resume_testing(const byte_stream& in, bulk_state::position& at) {
  if (!at.tested || at.tested_to < in.next) {
    at.tested_to = in.next;
    at.line_starts_at_tested_to = true;
    at.tested = true;
  }
}

// Whether the group at p, base bytes into the block (not the first group
// tested, first), is passed over before its test: it holds no candidate
// line and no odd byte. fixed is then set to the lines that have the
// plan's fixed bytes, unless the width cleared the group at first sight.
template <group_width Width, int Count, int Outside>
[[gnu::always_inline]] inline bool passed_over_at_sight(
    const unsigned char* p, const bulk_state::test_plan& plan, const bulk_state::position& at,
    std::size_t base, std::size_t first, carried_letters& letters, std::uint64_t& fixed) {
  // Where exact masks are dear, the fixed bytes and the CRs and 0x1A
  // bytes are only looked for first: most groups lack one fixed byte.
  // (Behind the first group, a line begins at p where p[-1] is a LF.)
  if constexpr (Count > 0 && Width::choices.clears_at_first_sight) {
    if (base != first) {
      const bool clean =
          at.cr_sought && at.eot_sought && base + 64 <= std::min(at.next_cr, at.next_eot);
      // The two calls differ in their template argument, which the check
      // for equal branches does not see.
      // NOLINTBEGIN(misc-redundant-expression)
      if (clean ? Width::template clear_at_first_sight<Count, true>(p, plan)
                : Width::template clear_at_first_sight<Count, false>(p, plan)) {
        return true;
      }
      // NOLINTEND(misc-redundant-expression)
    }
  }
  fixed = fixed_bytes<Width, Count, Outside>(p, plan, base, letters);
  // (Where Count and Outside are constants, as the constants decide.)
  if constexpr (Count == FROM_PLAN || Count > 0 || Outside >= 0) {
    if (Count != FROM_PLAN || plan.count > 0 || bounded<Width, Count, Outside>(plan)) {
      // Most groups of a list hold no line that has the fixed bytes and
      // neither a CR nor a 0x1A (the bytes from ABOVE_LF to END_OF_TEXT hold
      // both and no LF, text_format.hpp): none of their lines is a candidate,
      // whatever their lengths. (So with the bound on the bytes outside the
      // letters, which most lines of an anagram's length exceed.)
      // Without either, every group is tested in full.
      const std::uint64_t cr_or_eot = Width::range64(p, ABOVE_LF, END_OF_TEXT);
      if ((fixed | cr_or_eot) == 0) return true;
      if (fixed == 0) {
        // So do most of the rest in a list of CR LF lines: their only byte
        // from 0x0B to 0x1A is CR, and none of their CRs is lone.
        const std::uint64_t cr = Width::eq64(p, CR);
        if (((cr_or_eot & ~cr) | lone_crs(p, cr, Width::eq64(p, LF))) == 0) return true;
      }
    }
  }
  return false;
}

// Behind the LF-only group g, the first of found, adds the groups of its
// run: those from base on, up to MAX_RUN_GROUPS in all, that are LF-only
// too and hold candidate lines (with the bound, or none). Moves base
// behind the last. So a list whose every line is written goes to the scan
// hundreds of bytes a call.
template <group_width Width, int Count, int Outside>
[[gnu::always_inline]] inline void take_lf_only_run(const byte_stream& in,
                                                    const bulk_state::test_plan& plan,
                                                    const group& g, std::size_t& base,
                                                    carried_letters& letters,
                                                    bulk_state::found_lines& found) {
  const unsigned char* const block = in.block;
  const auto n = static_cast<unsigned>(plan.length);
  group_marks here = g.behind;
  while (found.groups < bulk_state::MAX_RUN_GROUPS && base + 128 <= in.end) {
    const unsigned char* const q = block + base;
    const group h = test_group<Width>(
        q, here, fixed_bytes<Width, Count, Outside>(q, plan, base, letters), q[-1] == LF, n);
    // With the bound, most groups hold a word within it, and a run goes on
    // through those that hold none.
    if (!h.lf_only ||
        (h.candidates == 0 &&
         (Outside == FROM_PLAN ? !bounded<Width, Count, Outside>(plan) : Outside < 0)))
      break;
    found.lines[found.groups++] = h.candidates;
    here = h.behind;
    base += 64;
  }
}

// Hands out what the group g at base found, with the groups of its run
// where it is LF-only: the run whole, from its first word, to
// for_each_word; the lines of any other group one by one, the first now.
// Every candidate begins at or behind in.next.
template <group_width Width, int Count, int Outside>
[[gnu::always_inline]] inline bulk_next hand_out(byte_stream& in, bulk_state& state, const group& g,
                                                 std::size_t base, std::size_t seek_from,
                                                 carried_letters& letters) {
  bulk_state::found_lines& found = state.found;
  bulk_state::position& at = state.at;
  found = {};
  found.base = base;
  found.within_outside =
      Outside == FROM_PLAN ? bounded<Width, Count, Outside>(state.plan) : Outside >= 0;
  found.groups = 1;
  found.lines[0] = g.candidates;
  base += 64;
  if (g.lf_only) take_lf_only_run<Width, Count, Outside>(in, state.plan, g, base, letters, found);
  at.line_starts_at_tested_to = in.block[base - 1] == LF;
  at.tested_to = base;
  at.seek_from = seek_from;
  if (g.lf_only) {
    in.next = found.base + static_cast<std::size_t>(std::countr_zero(found.lines[0]));
    return bulk_next::words;
  }
  found.next(in.next);
  return bulk_next::read_line;
}

// Where the groups end, at base, without a candidate: at an odd byte (odd,
// its mask in the group at base), near the block's end, or where the seek
// found nothing more. Every line that ends before base has been tested: it
// is passed over. The one that holds base is left to be read, line by line
// up to behind the odd byte.
inline bulk_next leave_to_reader(byte_stream& in, bulk_state& state, std::size_t base,
                                 std::uint64_t odd, std::size_t seek_from) {
  bulk_state::position& at = state.at;
  at.seek_from = seek_from;
  if (odd != 0) at.line_by_line_until = base + static_cast<std::size_t>(std::countr_zero(odd)) + 1;
  at.tested = false;
  state.found = {};
  in.next = line_start_before(in.block, in.next, base);
  return bulk_next::read_line;
}

// See bulk_pass::advance. Candidate lines are found a group at a time and
// handed out one by one, or, in an LF-only run, as words that the scan
// takes at once. A line is passed over only when every byte from where the
// reading stood to where it is moved lies in groups found to hold no odd
// byte. The last 128 bytes of a block are left to read_text_line, since a
// group is tested only with the 64 bytes behind it buffered.
// Count is the plan's count of fixed bytes, so that their tests unroll;
// Outside its bound on the bytes outside its letters, where tested, or -1;
// or both FROM_PLAN.
template <group_width Width, int Count, int Outside = -1>
bulk_next pass_counted(byte_stream& in, bulk_state& state) {
  if (read_before_groups<Width, Count>(in, state)) return bulk_next::read_line;
  bulk_state::position& at = state.at;
  resume_testing(in, at);
  const bulk_state::test_plan plan = state.plan;
  const auto n = static_cast<unsigned>(plan.length);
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
  carried_letters letters;
  for (; base + 128 <= in.end; base += 64) {
    if constexpr (Count > 0 && Width::choices.seeks) {
      if (base >= seek_from) {
        base = seek_group(in, state, base, seek_from);
        if (base + 128 > in.end) break;
      }
    }
    // Bit i of each mask stands for block[base + i].
    const unsigned char* const p = block + base;
    // The bytes 1 KiB on are asked for early, so that the compares wait
    // less for the block the read has just filled (3 to 5% faster on a
    // sparse lookup here).
    __builtin_prefetch(block + std::min(base + 1024, in.end));
    std::uint64_t fixed = 0;
    if (passed_over_at_sight<Width, Count, Outside>(p, plan, at, base, first, letters, fixed))
      continue;
    const bool starts = base == first ? at.line_starts_at_tested_to : p[-1] == LF;
    const group g =
        test_group<Width>(p, base == carried_for ? carried : marks_of<Width>(p), fixed, starts, n);
    carried = g.behind;
    carried_for = base + 64;
    odd = g.odd;
    if (odd != 0) break;
    if (g.candidates != 0)
      return hand_out<Width, Count, Outside>(in, state, g, base, seek_from, letters);
  }
  return leave_to_reader(in, state, base, odd, seek_from);
}

// The look for the marks of a text, for quintaro-find's pass over lines
// without it (text_find_fn in bulk_pass.hpp), 64 bytes a step: a CR is
// looked at closer only where one stands among them.
template <group_width Width>
std::size_t find_text(const unsigned char* block, std::size_t at, std::size_t end, std::size_t last,
                      unsigned char first_byte, unsigned char last_byte) {
  // A step reads the 64 bytes from at + last, and the byte behind the 64
  // for a lone CR.
  const std::size_t reach = 64 + std::max(last, std::size_t{1});
  for (; at + reach <= end; at += 64) {
    const unsigned char* const p = block + at;
    std::uint64_t marks = (Width::eq64(p, first_byte) & Width::eq64(p + last, last_byte)) |
                          Width::eq64(p, END_OF_TEXT);
    const std::uint64_t cr = Width::eq64(p, CR);
    if ((marks | cr) == 0) continue;
    marks |= lone_crs(p, cr, Width::eq64(p, LF));
    if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks));
  }
  return at;
}

// pass_counted for the plan's count of fixed bytes.
template <group_width Width>
bulk_next pass(byte_stream& in, bulk_state& state) {
  static_assert(bulk_state::test_plan::MAX_BYTES == 4);
  static_assert(bulk_state::test_plan::MAX_OUTSIDE == 3);
  // Where the code is to be small, one pass for every count and bound.
  if constexpr (compact_pass<Width>()) {
    return pass_counted<Width, FROM_PLAN, FROM_PLAN>(in, state);
  }
  switch (state.plan.count) {
    case 0:
      if constexpr (Width::choices.tests_letters) {
        switch (state.plan.outside) {
          case 0:
            return pass_counted<Width, 0, 0>(in, state);
          case 1:
            return pass_counted<Width, 0, 1>(in, state);
          case 2:
            return pass_counted<Width, 0, 2>(in, state);
          case 3:
            return pass_counted<Width, 0, 3>(in, state);
          default:
            break;
        }
      }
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
