// quintaro-find's pass over one list: the lookup's reader and bulk pass,
// and the plan's test for each word.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bulk/bulk_pass.hpp"
#include "limits.hpp"
#include "output.hpp"
#include "plan.hpp"
#include "platform.hpp"
#include "word_list.hpp"

// The bits set in m, by adding them up in ever wider fields: the processors
// every build runs on need not count them in one instruction.
constexpr std::uint64_t count_of(std::uint64_t m) {
  m -= m >> 1 & 0x5555555555555555;
  m = (m & 0x3333333333333333) + (m >> 2 & 0x3333333333333333);
  m = (m + (m >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return m * 0x0101010101010101 >> 56;
}

// Where the words that fit go: written one a line with the system's line
// end, or only counted.
struct word_sink {
  line_writer* out = nullptr;  // nullptr: count only
  std::uint64_t found = 0;
  // The bulk width's copy of a group's words, where it has one.
  group_copy_fn copy_group = nullptr;
  // What take_lines_in_block may write: a group's words and their LFs,
  // the 24-byte move of the last, or the width's copy.
  static constexpr std::size_t GROUP_ROOM =
      std::max(64 + MAX_TEMPLATE_LENGTH + WORD_COPY_SIZE, GROUP_COPY_ROOM);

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

  // As take for each word of n bytes at words + i, bit i of lines, in
  // order: the words of one group of 64 bytes in the list's block, each
  // with a LF behind it and readable for WORD_COPY_SIZE bytes, up to the
  // next end_words. every_line has a bit at each multiple of n + 1. Where
  // the system's line end is LF, words that stand one behind the other go
  // out as the bytes they are, in one move with those of the groups
  // before, and any others each in one move of fixed size.
  void take_lines_in_block(const char* words, std::uint64_t lines, std::size_t n,
                           std::uint64_t every_line) {
    if (out == nullptr) {
      found += count_of(lines);
      return;
    }
    if (NATIVE_LINE_END != std::string_view("\n") || out->flush_each_line) {
      for (; lines != 0; lines &= lines - 1) take(words + std::countr_zero(lines), n);
      return;
    }
    const auto first = static_cast<unsigned>(std::countr_zero(lines));
    const auto last = static_cast<unsigned>(63 - std::countl_zero(lines));
    if (lines == (every_line << first & ~std::uint64_t{0} >> (63 - last))) {
      found += count_of(lines);
      if (words + first != pending_end) {
        end_words();
        pending = words + first;
      }
      pending_end = words + last + n + 1;
      return;
    }
    end_words();
    // The words and their LFs lie in the group's 64 bytes and the 20 behind.
    if (out->capacity - out->used < GROUP_ROOM) flush(*out);
    if (copy_group != nullptr) {
      found += count_of(lines);
      out->used += copy_group(reinterpret_cast<const unsigned char*>(words), lines, n,
                              out->block + out->used);
      return;
    }
    unsigned char* const from = out->block + out->used;
    unsigned char* to = from;
    for (std::uint64_t m = lines; m != 0; m &= m - 1) {
      std::memcpy(to, words + std::countr_zero(m), WORD_COPY_SIZE);
      to += n + 1;
    }
    found += count_of(lines);
    out->used += static_cast<std::size_t>(to - from);
  }
  // Writes the stretch that take_lines_in_block holds, before the block
  // changes.
  void end_words() {
    const auto size = static_cast<std::size_t>(pending_end - pending);
    if (size == 0) return;
    if (out->capacity - out->used < size) flush(*out);
    std::memcpy(out->block + out->used, pending, size);
    out->used += size;
    pending = pending_end = nullptr;
  }

 private:
  const char* pending = nullptr;
  const char* pending_end = nullptr;
};

// Reads list, the list of words of n bytes (1 to 20), to its end and hands
// sink every word that fits plan, in list order. A line is a word of the
// list exactly when the lookup would take it as one.
void search_list(byte_stream& list, int n, find_plan& plan, word_sink& sink);
