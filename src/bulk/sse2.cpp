// The bulk pass sixteen bytes a compare, as every x86-64 processor can.
#include "bulk/vectors.hpp"

#if QUINTARO_VECTORS_X86
#include <emmintrin.h>

#include "bulk/pass_over_groups.hpp"

namespace {

struct sse2 {
  static constexpr width_choices choices{};

  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    const __m128i k = _mm_set1_epi8(static_cast<char>(c));
    std::uint64_t m = 0;
    for (int j = 0; j < 64; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k)))} << j;
    }
    return m;
  }
  // The mask of the bytes of p[0, 64) from lo to hi: b - lo at most
  // hi - lo, unsigned.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const __m128i from = _mm_set1_epi8(static_cast<char>(lo));
    const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
    std::uint64_t m = 0;
    for (int j = 0; j < 64; j += 16) {
      const __m128i v =
          _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)), from);
      const __m128i le = _mm_cmpeq_epi8(_mm_min_epu8(v, span), v);
      m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(le))} << j;
    }
    return m;
  }
};

}  // namespace

bulk_next pass_sse2(byte_stream& in, bulk_state& state) { return pass<sse2>(in, state); }
std::size_t find_text_sse2(const unsigned char* block, std::size_t at, std::size_t end,
                           std::size_t last, unsigned char first_byte, unsigned char last_byte) {
  return find_text<sse2>(block, at, end, last, first_byte, last_byte);
}
#endif
