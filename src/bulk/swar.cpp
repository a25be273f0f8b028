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
