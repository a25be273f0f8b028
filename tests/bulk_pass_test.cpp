// The contract between the pass over groups and its widths: what a width
// must give, and that each of its choices is read by its value.
#include <gtest/gtest.h>

#include <string>

#include "bulk/pass_over_groups.hpp"

namespace {

// The two primitives byte by byte.
struct byte_by_byte {
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= std::uint64_t{p[i] == c} << i;
    return m;
  }
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= std::uint64_t{p[i] >= lo && p[i] <= hi} << i;
    return m;
  }
};

struct defaults_only : byte_by_byte {
  static constexpr width_choices choices{};
};

template <bool Seeks, int RecordsAtOnce>
struct choosing : byte_by_byte {
  static constexpr width_choices choices{.seeks = Seeks, .records_at_once = RecordsAtOnce};
};

// Says it clears groups at first sight, and gives no test for it.
struct no_first_sight : byte_by_byte {
  static constexpr width_choices choices{.clears_at_first_sight = true};
};

// Gives one primitive of two.
struct only_eq64 {
  [[maybe_unused]] static constexpr width_choices choices{};
  static std::uint64_t eq64(const unsigned char*, unsigned char) { return 0; }
};

// Makes no choices, not even the defaults.
struct no_values : byte_by_byte {};

static_assert(group_width<defaults_only>);
static_assert(group_width<choosing<false, 0>>);
static_assert(group_width<choosing<true, 4>>);
static_assert(!group_width<no_first_sight>);
static_assert(!group_width<only_eq64>);
static_assert(!group_width<no_values>);

// What one pass over a list of 8-byte words that all lack the fixed byte
// leaves in the state: whether the groups were sought with memchr
// (cr_sought), and whether records were compared a window each
// (windows_made).
template <typename Width>
bulk_state after_one_pass() {
  std::string list;
  for (int i = 0; i < 100; ++i) list += "ABCDEFGH\n";
  byte_stream in;
  in.block = reinterpret_cast<unsigned char*>(list.data());
  in.end = list.size();
  in.fills = 1;
  bulk_state state;
  state.plan.length = 8;
  state.plan.count = 1;
  state.plan.position[0] = 3;
  state.plan.byte[0] = 'X';
  state.planned = true;
  EXPECT_EQ(pass<Width>(in, state), bulk_next::read_line);
  // Every line but those the last 128 bytes hold was passed over.
  EXPECT_GE(in.next, list.size() - 128);
  return state;
}

TEST(BulkWidth, EachChoiceIsReadByItsValue) {
  EXPECT_FALSE(after_one_pass<defaults_only>().at.cr_sought);
  EXPECT_FALSE(after_one_pass<defaults_only>().windows_made);
  // false means false
  EXPECT_FALSE((after_one_pass<choosing<false, 0>>().at.cr_sought));
  EXPECT_TRUE((after_one_pass<choosing<true, 0>>().at.cr_sought));
  // 0 takes no records; 1 takes them one at a time, each by its bytes;
  // more, a window each
  EXPECT_FALSE((after_one_pass<choosing<false, 1>>().windows_made));
  EXPECT_TRUE((after_one_pass<choosing<false, 4>>().windows_made));
}

}  // namespace
