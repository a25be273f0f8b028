// The bulk pass in plain 64-bit words, eight bytes at a time: the width
// every processor has, and the one that all without a vector width of
// their own run (ARM without NEON's file, RISC-V, WebAssembly, the
// portable build).
#include <cstring>

#include "pass_over_groups.hpp"
#include "widths.hpp"

#if QUINTARO_BULK_SWAR
namespace {

struct swar {
  static constexpr std::uint64_t ONES = 0x0101010101010101;
  static constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7f;
  static constexpr std::uint64_t HIGH = 0x8080808080808080;

  // The 8 bytes at p as a number, p[0] lowest, whatever the machine's order.
  static std::uint64_t load(const unsigned char* p) {
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&w, p, 8);
    } else {
      for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    }
    return w;
  }
  // The high bit of each byte of w that is zero: exact, with no false hits
  // (no carry crosses a byte, since each byte's low seven bits are added to
  // 0x7f alone).
  static std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & LOW7) + LOW7) | w | LOW7); }
  // The high bits of w's bytes, byte i's as bit i. The multiplier moves
  // byte i's high bit to bit 56 + i, and no two of its products meet.
  static std::uint64_t gather(std::uint64_t high) { return (high * 0x0002040810204081) >> 56; }

  // Whether the group at p holds no CR or 0x1A, and one of the plan's
  // Count fixed bytes stands nowhere in the 64 bytes where its lines would
  // hold it: then no line of the group is a candidate and none is odd, and
  // the group is passed over without exact masks. A word holds a zero byte
  // when (x - ONES) & ~x has a high bit set, which is all this needs.
  template <int Count>
  static bool clear_at_first_sight(const unsigned char* p, const bulk_state::test_plan& plan) {
    const auto zero = [](std::uint64_t x) { return (x - ONES) & ~x; };
    std::uint64_t odd = 0;
    std::uint64_t fixed[Count] = {};
    for (int k = 0; k < 8; ++k) {
      const std::uint64_t w = load(p + 8 * k);
      odd |= zero(w ^ (ONES * '\r')) | zero(w ^ (ONES * 0x1a));
      for (int f = 0; f < Count; ++f) {
        fixed[f] |= zero(load(p + plan.position[f] + 8 * k) ^ (ONES * plan.byte[f]));
      }
    }
    if ((odd & HIGH) != 0) return false;
    for (int f = 0; f < Count; ++f) {
      if ((fixed[f] & HIGH) == 0) return true;
    }
    return false;
  }

  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    std::uint64_t m = 0;
    for (int k = 0; k < 8; ++k) {
      m |= gather(zero_bytes(load(p + 8 * k) ^ (ONES * c))) << (8 * k);
    }
    return m;
  }
  // The mask of the bytes of p[0, 64) from lo to hi, for hi below 0x80. A
  // byte b below 0x80 is at most hi when b + 0x7f - hi leaves its high bit
  // clear, and at least lo when b + 0x80 - lo sets it; neither sum carries
  // out of its byte.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const std::uint64_t to_hi = ONES * static_cast<unsigned char>(0x7f - hi);
    const std::uint64_t to_lo = ONES * static_cast<unsigned char>(0x80 - lo);
    std::uint64_t m = 0;
    for (int k = 0; k < 8; ++k) {
      const std::uint64_t w = load(p + 8 * k);
      const std::uint64_t low = w & LOW7;
      const std::uint64_t in = ~(low + to_hi) & ~w & (low + to_lo) & HIGH;
      m |= gather(in) << (8 * k);
    }
    return m;
  }
};

}  // namespace

bulk_next pass_swar(byte_stream& in, bulk_state& state) { return pass<swar>(in, state); }
#endif
