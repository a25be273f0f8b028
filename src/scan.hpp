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

// Reads list to its end and writes every line whose word has exactly n bytes
// and fits the template, in list order, then "No match found!" if none did.
// Gives whether any word was written.
bool scan_word_list(byte_stream& list, const word_template& t, line_writer& out);
