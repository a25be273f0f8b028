// The pass over records, a line at a time by a few of its bytes: where
// every line of a list is the template's length n, as every line of a list
// of one length is, each is a record of n bytes and a LF or CR LF, and only
// the byte at n and the plan's fixed bytes need a look. It is the whole
// pass on DOS, whose 16-bit code builds the groups' 64-bit masks from pairs
// of registers, and the first part of it for the chunks everywhere else,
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

#include "bulk/bulk_pass.hpp"
#include "bulk/seek.hpp"
#include "chunk.hpp"
#include "text_format.hpp"

namespace {

// The window of a record of the plan's n bytes and a line end of End bytes
// (1 for LF, 2 for CR LF): the 8 bytes from the first fixed byte or from
// 8 bytes before the record's end, whichever is later. Usable where they
// hold every one of the count fixed bytes tested.
template <std::size_t End>
bulk_state::record_window window_of(const bulk_state::test_plan& plan, int count) {
  const auto n = static_cast<std::size_t>(plan.length);
  const auto lane = [](std::size_t i) { return 8 * static_cast<unsigned>(i); };
  const auto byte_at = [&](std::size_t i) { return std::uint64_t{0xff} << lane(i); };
  std::size_t first = n;
  for (int k = 0; k < count; ++k) first = std::min<std::size_t>(first, plan.position[k]);
  bulk_state::record_window w;
  w.at = std::max(first, n + End > 8 ? n + End - 8 : 0);
  w.usable = first >= w.at;
  for (std::size_t i = n; i < n + End; ++i) {
    const std::uint64_t c = i + 1 < n + End ? CR : LF;  // CR before the LF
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
// their window w: a load a record. Its windows lie before readable.
template <int AtOnce>
std::size_t pass_run_windows(const unsigned char* block, const bulk_state::record_window& w,
                             std::size_t stride, std::size_t line, std::size_t stop,
                             std::size_t readable) {
  if (readable < w.at + 8) return line;
  stop = std::min(stop, readable - w.at - 8);
  while (line + (AtOnce - 1) * stride <= stop) {
    std::uint64_t odd = 0;  // not 0 when one of them doesn't pass
    for (int j = 0; j < AtOnce; ++j) {
      const std::uint64_t x =
          chunk::load(block + line + static_cast<std::size_t>(j) * stride + w.at) ^ w.want;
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
// same line end that pass_run_windows passes over where the record's window
// (windows, for LF and for CR LF) is usable, and pass_run_bytes elsewhere;
// the block is readable before readable.
template <int Count, int AtOnce>
std::size_t test_records(const unsigned char* block, const bulk_state::test_plan& plan,
                         const bulk_state::record_window (&windows)[2], std::size_t line,
                         std::size_t stop, std::size_t readable, bool& has_all) {
  const auto n = static_cast<std::size_t>(plan.length);
  while (line <= stop) {
    const unsigned char* const r = block + line;
    std::size_t stride = n + 1;
    if (r[n] != LF) {
      if (r[n] != CR || r[n + 1] != LF) return line;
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
      const bulk_state::record_window& w = windows[stride - n - 1];
      if (w.usable) {
        line = pass_run_windows<AtOnce>(block, w, stride, line, stop, readable);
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
  if (AtOnce > 1 && !state.windows_made) {
    state.windows[0] = window_of<1>(plan, Count);
    state.windows[1] = window_of<2>(plan, Count);
    state.windows_made = true;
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
    line = test_records<Count, AtOnce>(in.block, plan, state.windows, line, stop, in.end, has_all);
    if (line <= stop) break;
  }
  in.next = line;
  at.record_seek_from = seek_from;
  return has_all;
}

}  // namespace
