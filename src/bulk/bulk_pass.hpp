// The bulk pass: optional speed over the reader's rules. It moves a list's
// stream past lines that can't be a fitting word, many at a time, so that
// only the lines that may be one are read with read_text_line; where LF is
// the only byte below 0x1B around them, it hands them to the scan as words
// as they stand in the block, not read at all. Nothing it does changes what
// is written: it passes over a line only where reading that line would give
// what the line holds, less the CRs before its LF, and where that is not a
// word of the template's length with the template's fixed bytes. Without
// it (bulk_width::none) every line is read, with the same output. Groups
// are tested in 8-byte chunks (chunk.hpp) on every processor but DOS, and
// with vector compares where the build has a vector width for it; the
// chunks, and DOS alone, first test lines of the template's length as
// records, a few bytes a line (bulk/pass_over_records.hpp).
//
// Words used here:
//  - group: 64 bytes of the list's block, tested at once, always with the
//    64 bytes behind them buffered too (block[base, base + 128) within
//    [0, end)), so that a line that begins near the group's end is there
//    whole;
//  - candidate line: a line that begins in a group and may be a word of
//    the template's length n with the tested fixed bytes: n bytes on
//    there stands a LF, or the first of the CRs before one;
//  - lone CR: a CR that neither a CR nor a LF follows, which the reader
//    drops from inside a line; with a 0x1A, the odd bytes: a group that
//    holds one is read line by line up to behind it;
//  - LF-only run: up to MAX_RUN_GROUPS groups in a row, each with candidate
//    lines (with a bound on the bytes outside letters, the first), in
//    which (with the 64 bytes behind each) no byte below 0x1B but LF
//    stands; each of their candidate lines that ends at its n-th byte, and
//    at no LF before, is a word of n bytes exactly as the block holds it;
//  - reading line by line: read_text_line from where the stream stands.
//
// The scan calls advance at every line start and does what it gives:
//  - read_line: the stream stands at a candidate line, or where the pass
//    leaves the reading to read_text_line (an odd byte ahead, or the last
//    128 bytes of the block); the scan reads one line;
//  - words: the stream stands at the first word of an LF-only run; the
//    scan takes the run with for_each_word, which moves the stream behind
//    its last word, before it calls advance again.
// Every word for_each_word hands out lies within a group tested with 128
// bytes buffered, so 24 bytes from its start (the most fits_template and
// write_word read) are in [0, end) of the block.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "bulk/widths.hpp"
#include "limits.hpp"
#include "word_list.hpp"

// What a line must be for the scan to want it: a word of length bytes, 1 to
// 20, with byte[k] at position[k] for each of the count fixed bytes.
struct line_sieve {
  int length = 0;
  int count = 0;
  std::uint8_t position[MAX_TEMPLATE_LENGTH] = {};
  unsigned char byte[MAX_TEMPLATE_LENGTH] = {};
  // And, where outside is 0 or more: with at most outside of its bytes
  // outside the letters, bit k of letters for the byte 0x40 + k (a word
  // made from a rack, or an anagram's). -1: no such bound.
  std::uint32_t letters = 0;
  int outside = -1;
};

// The widths the pass can use, as the table in widths.hpp lists them,
// widest last.
#define QUINTARO_WIDTH_VALUE(name, built, available, pass, copy, find) name,
enum class bulk_width { QUINTARO_BULK_WIDTHS(QUINTARO_WIDTH_VALUE) };
#undef QUINTARO_WIDTH_VALUE
#define QUINTARO_WIDTH_ITEM(name, built, available, pass, copy, find) bulk_width::name,
inline constexpr bulk_width ALL_BULK_WIDTHS[] = {QUINTARO_BULK_WIDTHS(QUINTARO_WIDTH_ITEM)};
#undef QUINTARO_WIDTH_ITEM
// The width's name, as "avx2", for traces.
const char* bulk_width_name(bulk_width w);
bool bulk_width_available(bulk_width w);
bulk_width widest_bulk_width();
void use_bulk_width(bulk_width w);  // for the tests, which try each

// A width's copy of the words of a group: the words of n bytes (1 to 20)
// at words + i, bit i of lines, each with the LF behind it, copied one
// behind the other to to; gives the bytes copied. words is readable for 64
// bytes and up to the last word's LF; to is writable for GROUP_COPY_ROOM.
using group_copy_fn = std::size_t (*)(const unsigned char* words, std::uint64_t lines,
                                      std::size_t n, unsigned char* to);
inline constexpr std::size_t GROUP_COPY_ROOM = 128;
// The copy of the width the pass uses, or nullptr where it has none.
group_copy_fn chosen_group_copy();

// A width's look for the marks of a text, for quintaro-find's pass over
// lines without it: from at, the first byte of block[at, end) from which
// the text's first byte and, last bytes on, its last byte stand, or that
// is a 0x1A or a CR that neither a CR nor a LF follows; or, where there
// is none, the first byte it couldn't test, fewer than 64 + last bytes
// (65 for a text of one byte) before end, which may be at itself.
using text_find_fn = std::size_t (*)(const unsigned char* block, std::size_t at, std::size_t end,
                                     std::size_t last, unsigned char first_byte,
                                     unsigned char last_byte);
// The look of the width the pass uses, or nullptr where it has none.
text_find_fn chosen_text_find();

// What the scan does next: see the top of this file.
enum class bulk_next { read_line, words };

// The pass's state for one scan of one stream. Only the pass writes it.
struct bulk_state {
  static constexpr int MAX_RUN_GROUPS = 8;

  // Up to four of the sieve's fixed bytes, the ones that the lines at the
  // start of the list hold least often: the pass tests these. Made once,
  // from the first block.
  struct test_plan {
    static constexpr int MAX_BYTES = 4;
    int length = 0;  // n
    int count = 0;
    std::uint8_t position[MAX_BYTES] = {};
    unsigned char byte[MAX_BYTES] = {};
    // The sieve's bound on the bytes outside its letters, where the pass
    // tests it: only without fixed bytes, and only for a bound below
    // MAX_OUTSIDE + 1 that a word of n bytes can exceed; else -1.
    static constexpr int MAX_OUTSIDE = 3;
    int outside = -1;
    // The letters, as a byte shuffle looks them up by the low half of a
    // byte: bit 0 of letter_rows[j] for the byte 0x40 + j, bit 1 for 0x50 + j.
    unsigned char letter_rows[16] = {};
  };

  // Where the pass stands in the block. Everything here describes the fill
  // of the block that fills names, and holds for no other.
  struct position {
    std::size_t fills = 0;
    // The groups before tested_to have been tested; a line begins at
    // tested_to when line_starts_at_tested_to. Only while tested is set;
    // otherwise testing starts afresh where the stream stands.
    bool tested = false;
    std::size_t tested_to = 0;
    bool line_starts_at_tested_to = false;
    // An odd byte stands before this: the scan reads line by line until
    // the stream is behind it.
    std::size_t line_by_line_until = 0;
    // For a width that seeks (pass_over_groups.hpp), and the records: once
    // its flag is set, the first CR and the first 0x1A from where each was
    // last sought on, end when there is none. Each is sought afresh once
    // the pass is behind it.
    bool cr_sought = false;
    bool eot_sought = false;
    std::size_t next_cr = 0;
    std::size_t next_eot = 0;
    // Where the rarest fixed byte is common, seeking it costs more than it
    // saves: after a short jump the pass tests groups one by one up to here,
    // and records up to record_seek_from.
    std::size_t seek_from = 0;
    std::size_t record_seek_from = 0;
  };

  // The candidate lines found and not yet handed out: bit i of lines[k]
  // for the line at base + 64 * k + i, groups [group, groups) still to go.
  // The lines of an LF-only run, or of one group to be read.
  struct found_lines {
    std::size_t base = 0;
    int group = 0;
    int groups = 0;
    std::uint64_t lines[MAX_RUN_GROUPS] = {};
    // Whether each line found has at most the plan's outside bytes outside
    // its letters, as tested.
    bool within_outside = false;

    // Takes the next line, the first still found; false when none is left.
    bool next(std::size_t& at) {
      for (; group < groups; ++group) {
        std::uint64_t& m = lines[group];
        if (m != 0) {
          at = base + std::size_t{64} * static_cast<std::size_t>(group) +
               static_cast<std::size_t>(std::countr_zero(m));
          m &= m - 1;
          return true;
        }
      }
      return false;
    }
  };

  // Where a batch of records is compared a chunk a record, the window of a
  // record r: the chunk at r + at, with the bytes the record
  // should have in want, and 0xff under its line end in end and under its
  // fixed bytes in fixed. Usable only where it holds every fixed byte.
  struct record_window {
    std::size_t at = 0;
    bool usable = false;
    std::uint64_t want = 0;
    std::uint64_t end = 0;
    std::uint64_t fixed = 0;
  };

  bool planned = false;
  test_plan plan;
  // Made from the plan when first needed (pass_over_records.hpp): for
  // records that end in LF, and in CR LF.
  bool windows_made = false;
  record_window windows[2];
  position at;
  found_lines found;
  // The length of the last pause of the groups' search ahead and of the
  // records', which grows with each short jump in a row
  // (pass_over_records.hpp); 0 after a long jump.
  std::size_t group_pause = 0;
  std::size_t record_pause = 0;

  // Forgets the position and the lines found in any fill but this one.
  void keep_to_fill(std::size_t fills) {
    if (at.fills != fills) {
      at = {};
      at.fills = fills;
      found = {};
    }
  }
};

// The part of advance past the candidate lines already found.
bulk_next advance_further(byte_stream& in, const line_sieve& sieve, bulk_state& state);

// The pass over one stream, from a line start, for lines that sieve wants.
class bulk_pass {
 public:
  explicit bulk_pass(const line_sieve& sieve) : sieve_(sieve) {}

  // Moves in forward, past whole lines that can't be words of the sieve's
  // length holding its fixed bytes, and says what the scan does next. in
  // must stand where a line begins. The next of the candidate lines found
  // in a group is handed out here, inline, so that a list whose every line
  // is read pays no call for it.
  bulk_next advance(byte_stream& in) {
    std::size_t at = 0;
    while (state_.at.fills == in.fills && state_.found.next(at)) {
      if (at >= in.next) {
        in.next = at;
        return bulk_next::read_line;
      }
    }
    return advance_further(in, sieve_, state_);
  }

  // After advance gave words: whether each of them is within the sieve's
  // bound on the bytes outside its letters, tested by the pass (which the
  // pass does only where its width can).
  bool words_within_outside() const { return state_.found.within_outside; }
  // After advance gave words: whether the pass tested every one of the
  // sieve's fixed bytes, so that each of them has them all.
  bool words_have_every_fixed_byte() const { return state_.plan.count == sieve_.count; }

  // After advance gave words: calls take(word) for each word of the run, in
  // list order, word being its first byte in the block, readable for 24
  // bytes; then moves in behind the last. Every one is a word of the
  // sieve's length; whether it fits is take's to test.
  template <typename Take>
  void for_each_word(byte_stream& in, Take take) {
    // A copy in locals, which take's stores can't be taken to change.
    bulk_state::found_lines run = state_.found;
    state_.found = {};
    const unsigned char* const block = in.block;
    std::size_t at = 0;
    while (run.next(at)) take(reinterpret_cast<const char*>(block + at));
    in.next = at + static_cast<std::size_t>(sieve_.length) + 1;
  }

  // As for_each_word, a group of the run at a time: take(words, lines)
  // for each group, bit i of lines for the word at words + i.
  template <typename Take>
  void for_each_group_of_words(byte_stream& in, Take take) {
    const bulk_state::found_lines run = state_.found;
    state_.found = {};
    const unsigned char* const block = in.block;
    std::size_t last = 0;
    for (int g = run.group; g < run.groups; ++g) {
      const std::uint64_t lines = run.lines[g];
      if (lines == 0) continue;
      const std::size_t at = run.base + std::size_t{64} * static_cast<std::size_t>(g);
      take(reinterpret_cast<const char*>(block + at), lines);
      last = at + 63 - static_cast<std::size_t>(std::countl_zero(lines));
    }
    in.next = last + static_cast<std::size_t>(sieve_.length) + 1;
  }

 private:
  line_sieve sieve_;
  bulk_state state_;
};

// The pass of each width in the table, defined in the width's own file
// where the build has it, and called only by bulk_pass.cpp, only for a
// width that bulk_width_available gives.
#define QUINTARO_WIDTH_PASS(name, built, available, pass, copy, find) \
  bulk_next pass(byte_stream& in, bulk_state& state);
QUINTARO_BULK_WIDTHS(QUINTARO_WIDTH_PASS)
#undef QUINTARO_WIDTH_PASS
// The copy of each width that has one, defined as its pass is; and the
// look for a text's marks of each that has one.
std::size_t copy_group_avx512vbmi2(const unsigned char* words, std::uint64_t lines, std::size_t n,
                                   unsigned char* to);
#define QUINTARO_FIND_TEXT(name)                                                                  \
  std::size_t name(const unsigned char* block, std::size_t at, std::size_t end, std::size_t last, \
                   unsigned char first_byte, unsigned char last_byte);
QUINTARO_FIND_TEXT(find_text_neon)
QUINTARO_FIND_TEXT(find_text_simd128)
QUINTARO_FIND_TEXT(find_text_sse2)
QUINTARO_FIND_TEXT(find_text_avx2)
QUINTARO_FIND_TEXT(find_text_avx512)
#undef QUINTARO_FIND_TEXT
