// The bulk pass sixteen bytes a compare with WebAssembly's SIMD128, which
// the module built with -msimd128 has and current engines validate.
#include "bulk/vectors.hpp"

#if QUINTARO_BULK_SIMD128
#include <wasm_simd128.h>

#include "bulk/pass_over_groups.hpp"

namespace {

struct simd128 {
  static constexpr width_choices choices{.tests_letters = true};

  static std::uint64_t mask_of(v128_t a, v128_t b, v128_t c, v128_t d) {
    return std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(a))} |
           std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(b))} << 16 |
           std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(c))} << 32 |
           std::uint64_t{static_cast<std::uint16_t>(wasm_i8x16_bitmask(d))} << 48;
  }
  static v128_t at(const unsigned char* p) { return wasm_v128_load(p); }
  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    const v128_t k = wasm_i8x16_splat(static_cast<std::int8_t>(c));
    return mask_of(wasm_i8x16_eq(at(p), k), wasm_i8x16_eq(at(p + 16), k),
                   wasm_i8x16_eq(at(p + 32), k), wasm_i8x16_eq(at(p + 48), k));
  }
  // The mask of the bytes of p[0, 64) from lo to hi: b - lo at most
  // hi - lo, unsigned.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const v128_t from = wasm_i8x16_splat(static_cast<std::int8_t>(lo));
    const v128_t span = wasm_i8x16_splat(static_cast<std::int8_t>(hi - lo));
    const auto in = [&](const unsigned char* q) {
      return wasm_u8x16_le(wasm_i8x16_sub(at(q), from), span);
    };
    return mask_of(in(p), in(p + 16), in(p + 32), in(p + 48));
  }
  // The mask of the bytes of p[0, 64) among the plan's letters: the row of
  // a byte's low half, looked up by a swizzle, has the bit of its high half
  // (1 for 0x4_, 2 for 0x5_, none for any other).
  static std::uint64_t letters64(const unsigned char* p, const bulk_state::test_plan& plan) {
    const v128_t rows = wasm_v128_load(plan.letter_rows);
    const v128_t halves = wasm_i8x16_make(0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const v128_t low_half = wasm_i8x16_splat(0x0f);
    const v128_t none = wasm_i8x16_splat(0);
    const auto in = [&](const unsigned char* q) {
      const v128_t v = at(q);
      const v128_t row = wasm_i8x16_swizzle(rows, wasm_v128_and(v, low_half));
      const v128_t half = wasm_i8x16_swizzle(halves, wasm_u8x16_shr(v, 4));
      return wasm_i8x16_ne(wasm_v128_and(row, half), none);
    };
    return mask_of(in(p), in(p + 16), in(p + 32), in(p + 48));
  }
};

}  // namespace

bulk_next pass_simd128(byte_stream& in, bulk_state& state) { return pass<simd128>(in, state); }
std::size_t find_text_simd128(const unsigned char* block, std::size_t at, std::size_t end,
                              std::size_t last, unsigned char first_byte, unsigned char last_byte) {
  return find_text<simd128>(block, at, end, last, first_byte, last_byte);
}
#endif
