// The bulk pass: optional speed over the reader's rules. It moves a list's
// stream past lines that can't be a fitting word, many at a time, so that
// only the lines that may be one are read with read_text_line and tested;
// where LF is the only byte below 0x1B around them, such lines are words as
// they stand, and the scan tests them in the block without reading them.
// Nothing it does changes what is written: it passes over a line only where
// reading that line would give what the line holds, less the CRs before
// its LF, and where that is not a word of the template's length with the
// template's fixed bytes.
//
// Lines are tested 64 bytes at a time with vector compares; each width
// (SSE2, AVX2, AVX-512BW) has a file of its own, and the widest that the
// processor has is used. Without any, nothing is passed over and every line
// is read, which gives the same output more slowly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "limits.hpp"
#include "word_list.hpp"

// What a line must be for the scan to want it: a word of length bytes, 1 to
// 20, with byte[k] at position[k] for each of the count fixed bytes.
struct line_sieve {
  int length = 0;
  int count = 0;
  std::uint8_t position[MAX_TEMPLATE_LENGTH] = {};
  unsigned char byte[MAX_TEMPLATE_LENGTH] = {};
};

// Up to four of the sieve's fixed bytes, the ones that the lines at the
// start of the list hold least often: the pass tests these.
struct sieve_plan {
  static constexpr int MAX_BYTES = 4;
  int length = 0;
  int count = 0;
  std::uint8_t position[MAX_BYTES] = {};
  unsigned char byte[MAX_BYTES] = {};
};

// Where the pass stands in the list's block, kept from one call to the next
// so that the lines of 64 bytes are tested once however many of them the
// scan reads.
struct bulk_cursor {
  bool planned = false;
  sieve_plan plan;
  std::size_t fill = 0;  // the block's fill the rest is about
  bool valid = false;
  std::size_t base = 0;  // the next 64 bytes to test begin here
  bool line_starts_at_base = false;
  std::uint64_t wanted = 0;  // lines in the 64 bytes at wanted_base that may be words
  std::size_t wanted_base = 0;
  // The lines of wanted, and the one the reading was last moved to, lie in
  // 128 bytes whose only byte below 0x1B is LF, and each is n bytes and a
  // LF: every one of them is a word of the template's length, as it stands
  // in the block. So are the lines of more, the next more_groups groups of
  // 64 bytes, each with a word: more[k] for the 64 bytes at wanted_base +
  // 64 * (k + 1). All of them are taken at once, by whoever clears regular.
  bool regular = false;
  static constexpr int MORE_GROUPS = 7;
  int more_groups = 0;
  std::uint64_t more[MORE_GROUPS] = {};
  // A 0x1A, or a CR that no LF follows, stands before this: reading goes on
  // line by line until it is behind.
  std::size_t plain_until = 0;
};

// The vector widths the pass can use here, widest last; the one the
// processor has that is widest is used unless the tests choose another.
enum class bulk_width { none, sse2, avx2, avx512 };
bool bulk_width_available(bulk_width w);
bulk_width widest_bulk_width();
void use_bulk_width(bulk_width w);  // for the tests, which try each

// pass_to_candidate beyond the lines already found.
void pass_further(byte_stream& in, const line_sieve& sieve, bulk_cursor& cursor);

// Moves in forward, past whole lines that can't be words of sieve.length
// bytes holding sieve's fixed bytes, to the next line that may be one, or
// to where the pass must leave the reading to read_text_line (a 0x1A, a CR
// inside a line, the end of the buffered bytes). in must stand where a line
// begins; cursor is the pass's state for this stream, fresh for each scan.
// The next of the lines found 64 at a time is taken here, inline, so that
// a list whose every line is read pays no call for it.
inline void pass_to_candidate(byte_stream& in, const line_sieve& sieve, bulk_cursor& cursor) {
  while (cursor.wanted != 0 && cursor.fill == in.fills) {
    const std::size_t at =
        cursor.wanted_base + static_cast<std::size_t>(std::countr_zero(cursor.wanted));
    cursor.wanted &= cursor.wanted - 1;
    if (at >= in.next) {
      in.next = at;
      return;
    }
  }
  pass_further(in, sieve, cursor);
}
