// The pass over records alone (pass_over_records.hpp): the widest on DOS.
#include "bulk/pass_over_records.hpp"

bulk_next pass_records(byte_stream& in, bulk_state& state) {
  static_assert(bulk_state::test_plan::MAX_BYTES == 4);
  state.keep_to_fill(in.fills);
  switch (state.plan.count) {
    case 0:  // every record would be read: nothing to pass over
      break;
    case 1:
      pass_over_records<1, 1>(in, state);
      break;
    case 2:
      pass_over_records<2, 1>(in, state);
      break;
    case 3:
      pass_over_records<3, 1>(in, state);
      break;
    default:
      pass_over_records<4, 1>(in, state);
      break;
  }
  return bulk_next::read_line;
}
