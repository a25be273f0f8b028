// The bulk pass in plain 64-bit words, eight bytes at a time: the width
// every processor has, and the widest on those that have no vector width
// here (RISC-V, WebAssembly, and the portable build).
#include "bulk/words64.hpp"
#include "pass_over_groups.hpp"
#include "widths.hpp"

#if QUINTARO_BULK_SWAR
namespace {

using namespace words64;

struct swar {
  // Plain words test a group at about an operation a byte: the C library's
  // memchr finds the groups worth testing faster, on every platform.
  static constexpr bool seeks = true;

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
    for (std::size_t k = 0; k < 8; ++k) {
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
    for (std::size_t k = 0; k < 8; ++k) {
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
    for (std::size_t k = 0; k < 8; ++k) {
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
