// The bulk pass sixteen bytes a compare with NEON, which every AArch64
// processor has.
#include "bulk/vectors.hpp"

#if QUINTARO_BULK_NEON
#include <arm_neon.h>

#include "bulk/pass_over_groups.hpp"

namespace {

struct neon {
  static constexpr width_choices choices{.tests_letters = true};

  // The 64-bit mask of four compares' results, bit i for byte i: each
  // result byte (0xff or 0) keeps its bit of 1, 2, ... 128, and three rounds
  // of pairwise adds sum each 8 bytes into one.
  static std::uint64_t mask_of(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    static constexpr std::uint8_t BITS[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                              1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(BITS);
    const uint8x16_t ab = vpaddq_u8(vandq_u8(a, bits), vandq_u8(b, bits));
    const uint8x16_t cd = vpaddq_u8(vandq_u8(c, bits), vandq_u8(d, bits));
    const uint8x16_t abcd = vpaddq_u8(ab, cd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
  }
  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    const uint8x16_t k = vdupq_n_u8(c);
    return mask_of(vceqq_u8(vld1q_u8(p), k), vceqq_u8(vld1q_u8(p + 16), k),
                   vceqq_u8(vld1q_u8(p + 32), k), vceqq_u8(vld1q_u8(p + 48), k));
  }
  // The mask of the bytes of p[0, 64) from lo to hi: b - lo at most
  // hi - lo, unsigned.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const uint8x16_t from = vdupq_n_u8(lo);
    const uint8x16_t span = vdupq_n_u8(static_cast<std::uint8_t>(hi - lo));
    const auto in = [&](const unsigned char* at) {
      return vcleq_u8(vsubq_u8(vld1q_u8(at), from), span);
    };
    return mask_of(in(p), in(p + 16), in(p + 32), in(p + 48));
  }
  // The mask of the bytes of p[0, 64) among the plan's letters: the row of
  // a byte's low half, looked up in a table, has the bit of its high half
  // (1 for 0x4_, 2 for 0x5_, none for any other).
  static std::uint64_t letters64(const unsigned char* p, const bulk_state::test_plan& plan) {
    static constexpr std::uint8_t HALVES[16] = {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8x16_t rows = vld1q_u8(plan.letter_rows);
    const uint8x16_t halves = vld1q_u8(HALVES);
    const uint8x16_t low_half = vdupq_n_u8(0x0f);
    const auto in = [&](const unsigned char* at) {
      const uint8x16_t v = vld1q_u8(at);
      return vtstq_u8(vqtbl1q_u8(rows, vandq_u8(v, low_half)),
                      vqtbl1q_u8(halves, vshrq_n_u8(v, 4)));
    };
    return mask_of(in(p), in(p + 16), in(p + 32), in(p + 48));
  }
};

}  // namespace

bulk_next pass_neon(byte_stream& in, bulk_state& state) { return pass<neon>(in, state); }
std::size_t find_text_neon(const unsigned char* block, std::size_t at, std::size_t end,
                           std::size_t last, unsigned char first_byte, unsigned char last_byte) {
  return find_text<neon>(block, at, end, last, first_byte, last_byte);
}
#endif
