// The search ahead that both passes share: the next CR, 0x1A or rarest
// fixed byte in the block, found with memchr, which each C library makes
// its platform's fastest search, and paused where what it seeks stands
// close together. The records seek the next line that may hold the rarest
// fixed byte (seek_line), the groups the next group that may hold a
// candidate line or an odd byte (seek_group).
// Everything here is in an unnamed namespace, as in pass_over_groups.hpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "bulk/bulk_pass.hpp"
#include "text_format.hpp"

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
    at.next_eot = first_in_block(in, from, END_OF_TEXT);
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

// The first line from line on, a line start, that may hold the plan's
// rarest fixed byte at its position, before end: the line that holds the
// position of its next such byte, which memchr finds, or the last line
// before end. Every line before it lacks that byte at its position, as
// read: a read begins at a line start or behind a 0x1A, and the CRs it
// drops only move bytes nearer its start.
inline std::size_t seek_line(const byte_stream& in, const bulk_state::test_plan& plan,
                             std::size_t line, std::size_t end) {
  const std::size_t hit = first_in_block(in, line + plan.position[0], plan.byte[0]);
  std::size_t to = std::min(hit - plan.position[0], end);
  while (to > line && in.block[to - 1] != LF) --to;
  return to;
}

// The first group from base on that may hold a candidate line or an odd
// byte, base itself if it may. Every group before the first CR, the first
// 0x1A, and the group where a line would hold the rarest fixed byte (the
// plan's first) at its position holds neither. All three are found with
// memchr, which each C library makes its platform's fastest search. Where
// they stand close together (a common fixed byte, CR LF lines), searching
// costs more than it saves: a short jump pauses it (search_again_from), and
// the groups' own tests cover the pause.
// seek_from is the position's, held by the caller in a local.
inline std::size_t seek_group(const byte_stream& in, bulk_state& state, std::size_t base,
                              std::size_t& seek_from) {
  const bulk_state::test_plan& plan = state.plan;
  bulk_state::position& at = state.at;
  if (!at.cr_sought || at.next_cr < base) at.next_cr = first_in_block(in, base, CR);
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

}  // namespace
