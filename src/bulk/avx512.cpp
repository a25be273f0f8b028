// The bulk pass 64 bytes a compare, into a mask register; built with
// -mavx512bw and used only where the processor has AVX-512BW.
#include "bulk/vectors.hpp"

#if QUINTARO_VECTORS_X86
#include <immintrin.h>

#include "bulk/pass_over_groups.hpp"

namespace {

struct avx512 {
  static constexpr width_choices choices{.tests_letters = true};

  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8(static_cast<char>(c)));
  }
  // The mask of the bytes of p[0, 64) from lo to hi.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const __m512i v =
        _mm512_sub_epi8(_mm512_loadu_si512(p), _mm512_set1_epi8(static_cast<char>(lo)));
    return _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(hi - lo)));
  }
  // The mask of the bytes of p[0, 64) among the plan's letters: the row of
  // a byte's low half, looked up by a shuffle, has the bit of its high half
  // (1 for 0x4_, 2 for 0x5_, none for any other).
  static std::uint64_t letters64(const unsigned char* p, const bulk_state::test_plan& plan) {
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i low_half = _mm512_set1_epi8(0x0f);
    std::int64_t row_halves[2];
    std::memcpy(row_halves, plan.letter_rows, sizeof row_halves);
    const __m512i rows =
        _mm512_set4_epi64(row_halves[1], row_halves[0], row_halves[1], row_halves[0]);
    const __m512i halves = _mm512_set4_epi64(0, 0x0000020100000000, 0, 0x0000020100000000);
    const __m512i row = _mm512_shuffle_epi8(rows, _mm512_and_si512(v, low_half));
    const __m512i half =
        _mm512_shuffle_epi8(halves, _mm512_and_si512(_mm512_srli_epi16(v, 4), low_half));
    return _mm512_test_epi8_mask(row, half);
  }
};

}  // namespace

bulk_next pass_avx512(byte_stream& in, bulk_state& state) { return pass<avx512>(in, state); }
std::size_t find_text_avx512(const unsigned char* block, std::size_t at, std::size_t end,
                             std::size_t last, unsigned char first_byte, unsigned char last_byte) {
  return find_text<avx512>(block, at, end, last, first_byte, last_byte);
}
#endif
