// The pass over records, a line at a time by a few of its bytes: where
// every line of a list is the template's length n, as every line of a list
// of one length is, each is a record of n bytes and a LF or CR LF, and only
// the byte at n and the plan's fixed bytes need a look. It is the whole
// pass on DOS, whose 16-bit code builds the groups' 64-bit masks from pairs
// of registers, and the first part of it for plain words everywhere else,
// ahead of the groups (pass_over_groups.hpp).
//
// A record holds no word of n bytes but the n bytes themselves, and those
// only when they hold neither a CR nor a LF: a LF among them ends a line of
// fewer bytes, and the lines behind it are shorter still; each CR among
// them is dropped, leaving fewer. (A 0x1A among them cuts a read, and
// leaves fewer bytes too.) So a record that lacks one of the fixed bytes at
// its position holds no candidate whatever it holds, and the next line
// begins behind it. Only the 0x1A that ends the list, one at a line start,
// may not be passed over: no record is tested from the next 0x1A on.
// Everything here is in an unnamed namespace, as in pass_over_groups.hpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bulk/words64.hpp"
#include "bulk_pass.hpp"

namespace {

// The first c in in's block from from on, in.end when there is none, by
// memchr, which each C library makes its platform's fastest search.
inline std::size_t first_in_block(const byte_stream& in, std::size_t from, unsigned char c) {
  if (from >= in.end) return in.end;
  const void* hit = std::memchr(in.block + from, c, in.end - from);
  return hit == nullptr
             ? in.end
             : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - in.block);
}

// Where the next 0x1A from from on is, sought afresh unless the one found
// last is still ahead.
inline std::size_t next_eot(const byte_stream& in, bulk_state::position& at, std::size_t from) {
  if (!at.eot_sought || at.next_eot < from) {
    at.next_eot = first_in_block(in, from, 0x1a);
    at.eot_sought = true;
  }
  return at.next_eot;
}

// Where the byte sought is common, searching ahead costs more than it
// saves, so a search that jumps less than SHORT_JUMP bytes pauses: for
// SEEK_PAUSE bytes after the first short jump, and twice as long after
// each one that follows in a row, up to LONGEST_PAUSE. A long jump ends
// the row.
inline constexpr std::size_t SHORT_JUMP = 128;
inline constexpr std::size_t SEEK_PAUSE = 1024;
inline constexpr std::size_t LONGEST_PAUSE = std::size_t{64} * 1024;

// Where a search that jumped from from to to searches again: behind to, or
// after a pause. pause is the length of the search's last pause, 0 after a
// long jump, kept from fill to fill.
inline std::size_t search_again_from(std::size_t& pause, std::size_t from, std::size_t to) {
  if (to - from >= SHORT_JUMP) {
    pause = 0;
    return to + 1;
  }
  pause = pause == 0 ? SEEK_PAUSE : std::min(2 * pause, LONGEST_PAUSE);
  return from + pause;
}

// The start of the line that holds block[to - 1], or from if that line
// begins before from: behind the last LF in [from, to). Most lines are
// short, and a look at the bytes before to finds it; a line can also be as
// long as the block (an endless one, in a sparse or binary file), and then
// memchr says at its pace whether any LF stands before those bytes.
[[gnu::noinline]] inline std::size_t line_start_before(const unsigned char* block, std::size_t from,
                                                       std::size_t to) {
  constexpr std::size_t LOOK = 64;
  const std::size_t near = to - from > LOOK ? to - LOOK : from;
  while (to > near && block[to - 1] != '\n') --to;
  if (to > near || near == from) return to;
  if (std::memchr(block + from, '\n', near - from) == nullptr) return from;
  // Short lines, then a long one: back 8 bytes at a time to the last LF.
  using namespace words64;
  while (to - from >= 8 && zero_bytes(load(block + to - 8) ^ (ONES * '\n')) == 0) to -= 8;
  while (to > from && block[to - 1] != '\n') --to;
  return to;
}

// The first line from line on, a line start, that may hold the plan's
// rarest fixed byte at its position, before end: the line that holds the
// position of its next such byte, which memchr finds, or the last line
// before end. Every line before it lacks that byte at its position, as
// read: a read begins at a line start or behind a 0x1A, and the CRs it
// drops only move bytes nearer its start.
inline std::size_t seek_line(const byte_stream& in, const bulk_state::test_plan& plan,
                             std::size_t line, std::size_t end) {
  const std::size_t hit = first_in_block(in, line + plan.position[0], plan.byte[0]);
  return line_start_before(in.block, line, std::min(hit - plan.position[0], end));
}

// The word of a record of the plan's n bytes and a line end of End bytes
// (1 for LF, 2 for CR LF): the 8 bytes from the first fixed byte or from
// 8 bytes before the record's end, whichever is later. Usable where they
// hold every one of the count fixed bytes tested.
template <std::size_t End>
bulk_state::record_word word_of(const bulk_state::test_plan& plan, int count) {
  const auto n = static_cast<std::size_t>(plan.length);
  const auto lane = [](std::size_t i) { return 8 * static_cast<unsigned>(i); };
  const auto byte_at = [&](std::size_t i) { return std::uint64_t{0xff} << lane(i); };
  std::size_t first = n;
  for (int k = 0; k < count; ++k) first = std::min<std::size_t>(first, plan.position[k]);
  bulk_state::record_word w;
  w.at = std::max(first, n + End > 8 ? n + End - 8 : 0);
  w.usable = first >= w.at;
  for (std::size_t i = n; i < n + End; ++i) {
    const std::uint64_t c = i + 1 < n + End ? 0x0d : 0x0a;  // CR before the LF
    w.want |= c << lane(i - w.at);
    w.end |= byte_at(i - w.at);
  }
  for (int k = 0; k < count && w.usable; ++k) {
    const std::size_t i = plan.position[k];
    w.want |= std::uint64_t{plan.byte[k]} << lane(i - w.at);
    w.fixed |= byte_at(i - w.at);
  }
  return w;
}

// As pass_run_bytes, for records whose fixed bytes and line end all lie in
// their word w: a load a record. Its words lie before readable.
template <int AtOnce>
std::size_t pass_run_words(const unsigned char* block, const bulk_state::record_word& w,
                           std::size_t stride, std::size_t line, std::size_t stop,
                           std::size_t readable) {
  if (readable < w.at + 8) return line;
  stop = std::min(stop, readable - w.at - 8);
  while (line + (AtOnce - 1) * stride <= stop) {
    std::uint64_t odd = 0;  // not 0 when one of them doesn't pass
    for (int j = 0; j < AtOnce; ++j) {
      const std::uint64_t x =
          words64::load(block + line + static_cast<std::size_t>(j) * stride + w.at) ^ w.want;
      odd |= (x & w.end) | std::uint64_t{(x & w.fixed) == 0};
    }
    if (odd != 0) break;
    line += AtOnce * stride;
  }
  return line;
}

// Passes over the records from line on, AtOnce at a time with no branch
// between them, while each begins at or before stop, ends in the line end
// of End bytes (1 for LF, 2 for CR LF) and lacks one of the plan's Count
// fixed bytes; gives where it stopped, at the first of AtOnce records
// that one of them doesn't pass.
template <int Count, int AtOnce, std::size_t End>
std::size_t pass_run_bytes(const unsigned char* block, const bulk_state::test_plan& plan,
                           std::size_t line, std::size_t stop) {
  constexpr unsigned LF = '\n';
  constexpr unsigned CR = '\r';
  const auto n = static_cast<std::size_t>(plan.length);
  const std::size_t stride = n + End;
  std::size_t position[Count];
  unsigned byte[Count];
  for (int k = 0; k < Count; ++k) {
    position[k] = plan.position[k];
    byte[k] = plan.byte[k];
  }
  while (line + (AtOnce - 1) * stride <= stop) {
    unsigned odd = 0;  // not 0 when one of them doesn't pass
    for (int j = 0; j < AtOnce; ++j) {
      const unsigned char* const r = block + line + static_cast<std::size_t>(j) * stride;
      unsigned differ = 0;
      for (int k = 0; k < Count; ++k) differ |= r[position[k]] ^ byte[k];
      odd |= static_cast<unsigned>(differ == 0);
      if constexpr (End == 1) {
        odd |= r[n] ^ LF;
      } else {
        odd |= (r[n] ^ CR) | (r[n + 1] ^ LF);
      }
    }
    if (odd != 0) break;
    line += AtOnce * stride;
  }
  return line;
}

// Tests the records from line on that begin at or before stop, and gives
// where it stopped: behind stop, or at a line that is no record, or at a
// record that has the plan's Count fixed bytes (then has_all is set).
// Behind each record it tests alone, it passes over the records of the
// same line end that pass_run_words passes over where the record's word
// (words, for LF and for CR LF) is usable, and pass_run_bytes elsewhere;
// the block is readable before readable.
template <int Count, int AtOnce>
std::size_t test_records(const unsigned char* block, const bulk_state::test_plan& plan,
                         const bulk_state::record_word (&words)[2], std::size_t line,
                         std::size_t stop, std::size_t readable, bool& has_all) {
  const auto n = static_cast<std::size_t>(plan.length);
  while (line <= stop) {
    const unsigned char* const r = block + line;
    std::size_t stride = n + 1;
    if (r[n] != '\n') {
      if (r[n] != '\r' || r[n + 1] != '\n') return line;
      ++stride;
    }
    int k = 0;
    while (k < Count && r[plan.position[k]] == plan.byte[k]) ++k;
    if (k == Count) {
      has_all = true;
      return line;
    }
    line += stride;
    if constexpr (AtOnce > 1) {
      const bulk_state::record_word& w = words[stride - n - 1];
      if (w.usable) {
        line = pass_run_words<AtOnce>(block, w, stride, line, stop, readable);
      } else {
        line = stride == n + 1 ? pass_run_bytes<Count, AtOnce, 1>(block, plan, line, stop)
                               : pass_run_bytes<Count, AtOnce, 2>(block, plan, line, stop);
      }
    }
  }
  return line;
}

// Moves in past the records from where it stands, a line start, that lack
// one of the plan's Count fixed bytes at its position, and past the lines
// that seek_line finds to lack the first. Gives true where it stops at a
// record that has them all, which the reader then reads; false at a line
// that is no record, at the next 0x1A, or where no record fits the block.
template <int Count, int AtOnce>
bool pass_over_records(byte_stream& in, bulk_state& state) {
  static_assert(Count > 0);  // with none, every record is a candidate
  bulk_state::position& at = state.at;
  const bulk_state::test_plan plan = state.plan;
  const auto n = static_cast<std::size_t>(plan.length);
  // Each record tested lies before the next 0x1A, with the byte behind it:
  // it begins at or before last.
  const std::size_t end = next_eot(in, at, in.next);
  if (end < n + 2) return false;
  const std::size_t last = end - n - 2;
  if (AtOnce > 1 && !state.words_made) {
    state.words[0] = word_of<1>(plan, Count);
    state.words[1] = word_of<2>(plan, Count);
    state.words_made = true;
  }
  std::size_t line = in.next;
  std::size_t seek_from = at.record_seek_from;
  bool has_all = false;
  while (line <= last) {
    if (line >= seek_from) {
      const std::size_t to = seek_line(in, plan, line, end);
      seek_from = search_again_from(state.record_pause, line, to);
      line = to;
      if (line > last) break;
    }
    const std::size_t stop = std::min(last, seek_from - 1);
    line = test_records<Count, AtOnce>(in.block, plan, state.words, line, stop, in.end, has_all);
    if (line <= stop) break;
  }
  in.next = line;
  at.record_seek_from = seek_from;
  return has_all;
}

}  // namespace
