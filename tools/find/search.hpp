// quintaro-find's pass over one list: the lookup's reader and bulk pass,
// and the plan's test for each word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output.hpp"
#include "plan.hpp"
#include "platform.hpp"
#include "word_list.hpp"

// Where the words that fit go: written one a line with the system's line
// end, or only counted.
struct word_sink {
  line_writer* out = nullptr;  // nullptr: count only
  std::uint64_t found = 0;

  // The n bytes at word, which is readable for WORD_COPY_SIZE bytes (the
  // line buffer, or the list's block behind a word the bulk pass gives).
  void take(const char* word, std::size_t n) {
    ++found;
    if (out == nullptr) return;
    constexpr std::size_t end_size = sizeof NATIVE_LINE_END - 1;
    if (out->capacity - out->used < WORD_COPY_SIZE + end_size) flush(*out);
    std::memcpy(out->block + out->used, word, WORD_COPY_SIZE);
    std::memcpy(out->block + out->used + n, NATIVE_LINE_END, end_size);
    out->used += n + end_size;
    if (out->flush_each_line) flush(*out);
  }
};

// Reads list, the list of words of n bytes (1 to 20), to its end and hands
// sink every word that fits plan, in list order. A line is a word of the
// list exactly when the lookup would take it as one.
void search_list(byte_stream& list, int n, find_plan& plan, word_sink& sink);
