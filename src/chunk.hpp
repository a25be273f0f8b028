// An 8-byte chunk: eight bytes of a block in a 64-bit integer, byte i of
// the chunk for p[i] whatever the machine's byte order; and the tricks on
// chunks that the line reader's portable path and the pass in plain words
// share.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace chunk {

inline constexpr std::uint64_t ONES = 0x0101010101010101;
inline constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7f;
inline constexpr std::uint64_t HIGH = 0x8080808080808080;

// The chunk at p: its 8 bytes as a number, p[0] lowest.
inline std::uint64_t load(const unsigned char* p) {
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
constexpr std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & LOW7) + LOW7) | w | LOW7); }

// The high bits of w's bytes, byte i's as bit i. The multiplier moves byte
// i's high bit to bit 56 + i, and no two of its products meet.
constexpr std::uint64_t gather(std::uint64_t high) { return (high * 0x0002040810204081) >> 56; }

}  // namespace chunk
