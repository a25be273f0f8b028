// The matching scan: one forward pass over a word list, writing each word
// that fits the template as soon as its line has been read.
#pragma once

#include <cstdint>
#include <cstring>

#include "output.hpp"
#include "word_list.hpp"

// The template prepared for tests 8 bytes at a time. In each 8-byte lane of
// a candidate, the bytes under care's 0xff bytes must equal those of want;
// care is 0 under each wildcard and beyond the template's length.
struct word_template {
  std::uint64_t want[3] = {};
  std::uint64_t care[3] = {};
  int lanes = 0;   // 8-byte lanes that hold a byte of the template
  int length = 0;  // n
};

// Prepares the n bytes of text, 0 <= n <= 20. "?" is the wildcard; every
// other byte stands for itself, compared by value alone.
word_template prepare_template(const char* text, int n);

// Whether candidate fits t: at every position below t.length the template
// holds "?" or the same byte. candidate must be readable for 24 bytes; the
// bytes behind the length are not looked at. The test ends at the first
// 8-byte lane that does not fit.
inline bool fits_template(const char* candidate, const word_template& t) {
  for (int k = 0; k < t.lanes; ++k) {
    std::uint64_t c = 0;
    std::memcpy(&c, candidate + std::ptrdiff_t{8} * k, 8);
    if (((c ^ t.want[k]) & t.care[k]) != 0) return false;
  }
  return true;
}

// How a list's lines are read as words of n bytes, by scan_word_list and
// by every other search over a list.

// Whether the read of m bytes in line is a word of n bytes. A read that
// stopped full without reaching a LF began a line longer than any word: it
// and the rest of that line are passed over, and in_long_line carries that
// from one read to the next. Otherwise the word is what the read stored,
// less its LF, and one of another length is passed over, so that no byte of
// one line is ever shown as part of another's word.
bool is_word_of_length(const char* line, std::size_t m, std::size_t n, bool& in_long_line);

// Where the reads of the rest of an over-long line leave the scan.
enum class long_line_end { line_start, inside_line, list_end };

// Moves list over the rest of a line whose last read stopped full without
// reaching a LF, as the reads of that rest would, none of which gives a
// word: up to behind its LF (a line start); or behind a 0x1A that ends a
// read with bytes stored (the next read begins afresh, inside the line);
// or to the end of the list, at the end of the input or at a 0x1A that a
// read meets before storing a byte. Which read meets a 0x1A depends only
// on the bytes other than CR before it, LINE_READ_SIZE - 1 a read, so the
// rest is searched with memchr, a block at a time, and its CRs are
// counted only in a block without a LF.
long_line_end pass_over_long_line(byte_stream& list);

// Reads list to its end and writes every line whose word has exactly n bytes
// and fits the template, in list order, then "No match found!" if none did.
// Gives whether any word was written.
bool scan_word_list(byte_stream& list, const word_template& t, line_writer& out);
