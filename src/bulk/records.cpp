// The pass a line at a time, by a few of its bytes: where every line of a
// list is the template's length n, as every line of a list of one length
// is, each is a record of n bytes and a LF or CR LF, and only the byte at n
// and the plan's fixed bytes need a look. It runs wherever the groups'
// masks cost more than the loads of single bytes, which on DOS, whose
// 16-bit code builds 64-bit words from pairs of registers, is everywhere.
//
// A record, n bytes from a line start and a LF or CR LF behind them,
// holds no word of n bytes but the n bytes themselves, and those only when
// they hold neither a CR nor a LF: a LF among them ends a line of fewer
// bytes, and the lines behind it are shorter still; each CR among them is
// dropped, leaving fewer. So a record that lacks one of the fixed bytes at
// its position holds no candidate whatever it holds, and the next line
// begins behind it. (A 0x1A among them cuts a read, and leaves fewer bytes
// too.) Only the 0x1A that ends the list, one at a line start, may not be
// passed over: no record is tested from the next 0x1A on. A record with all
// of the fixed bytes, and any line that is no record, the reader reads.
#include <cstring>

#include "widths.hpp"

namespace {

// pass_records for a plan of Count fixed bytes, so that their tests unroll.
template <int Count>
bulk_next pass_records_counted(byte_stream& in, bulk_state& state) {
  bulk_state::position& at = state.at;
  if (at.fills != in.fills) {
    at = {};
    at.fills = in.fills;
  }
  const unsigned char* const block = in.block;
  if (!at.sought || at.next_eot < in.next) {
    const void* eot = std::memchr(block + in.next, 0x1a, in.end - in.next);
    at.next_eot = eot == nullptr
                      ? in.end
                      : static_cast<std::size_t>(static_cast<const unsigned char*>(eot) - block);
    at.sought = true;
  }
  const bulk_state::test_plan plan = state.plan;
  const auto n = static_cast<std::size_t>(plan.length);
  // Each record tested lies before the next 0x1A, with the byte behind it.
  const std::size_t end = at.next_eot;
  std::size_t line = in.next;
  while (line + n + 2 <= end) {
    const unsigned char* const r = block + line;
    std::size_t next = line + n + 1;
    if (r[n] != '\n') {
      if (r[n] != '\r' || r[n + 1] != '\n') break;
      ++next;
    }
    int k = 0;
    while (k < Count && r[plan.position[k]] == plan.byte[k]) ++k;
    if (k == Count) break;
    line = next;
  }
  in.next = line;
  return bulk_next::read_line;
}

}  // namespace

bulk_next pass_records(byte_stream& in, bulk_state& state) {
  static_assert(bulk_state::test_plan::MAX_BYTES == 4);
  switch (state.plan.count) {
    case 0:  // every record would be read: nothing to pass over
      return bulk_next::read_line;
    case 1:
      return pass_records_counted<1>(in, state);
    case 2:
      return pass_records_counted<2>(in, state);
    case 3:
      return pass_records_counted<3>(in, state);
    default:
      return pass_records_counted<4>(in, state);
  }
}
