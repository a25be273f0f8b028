// The bulk pass 32 bytes a compare; built with -mavx2 and used only where
// the processor has AVX2.
#include "bulk/vectors.hpp"

#if QUINTARO_VECTORS_X86
#include <immintrin.h>

#include "bulk/pass_over_groups.hpp"

namespace {

struct avx2 {
  static constexpr width_choices choices{.tests_letters = true};

  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    const __m256i k = _mm256_set1_epi8(static_cast<char>(c));
    const auto half = [&](const unsigned char* at) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      return std::uint64_t{
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, k)))};
    };
    return half(p) | half(p + 32) << 32;
  }
  // The mask of the bytes of p[0, 64) from lo to hi: b - lo at most
  // hi - lo, unsigned.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const __m256i from = _mm256_set1_epi8(static_cast<char>(lo));
    const __m256i span = _mm256_set1_epi8(static_cast<char>(hi - lo));
    const auto half = [&](const unsigned char* at) {
      const __m256i v =
          _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), from);
      const __m256i le = _mm256_cmpeq_epi8(_mm256_min_epu8(v, span), v);
      return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(le))};
    };
    return half(p) | half(p + 32) << 32;
  }
  // The mask of the bytes of p[0, 64) among the plan's letters: the row of
  // a byte's low half, looked up by a shuffle, has the bit of its high half
  // (1 for 0x4_, 2 for 0x5_, none for any other).
  static std::uint64_t letters64(const unsigned char* p, const bulk_state::test_plan& plan) {
    const __m256i low_half = _mm256_set1_epi8(0x0f);
    const __m256i rows = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.letter_rows)));
    const __m256i halves =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const auto half = [&](const unsigned char* at) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i row = _mm256_shuffle_epi8(rows, _mm256_and_si256(v, low_half));
      const __m256i high =
          _mm256_shuffle_epi8(halves, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_half));
      const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(row, high), _mm256_setzero_si256());
      return std::uint64_t{~static_cast<std::uint32_t>(_mm256_movemask_epi8(none))};
    };
    return half(p) | half(p + 32) << 32;
  }
};

}  // namespace

bulk_next pass_avx2(byte_stream& in, bulk_state& state) { return pass<avx2>(in, state); }
std::size_t find_text_avx2(const unsigned char* block, std::size_t at, std::size_t end,
                           std::size_t last, unsigned char first_byte, unsigned char last_byte) {
  return find_text<avx2>(block, at, end, last, first_byte, last_byte);
}
#endif
