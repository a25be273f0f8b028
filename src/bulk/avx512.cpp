// The bulk pass 64 bytes a compare, into a mask register; built with
// -mavx512bw and used only where the processor has AVX-512BW.
#include "bulk/vectors.hpp"

#if QUINTARO_VECTORS_X86
#include <immintrin.h>

#include "bulk/pass_over_groups.hpp"

namespace {

struct avx512 {
  static constexpr width_choices choices{};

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
};

}  // namespace

bulk_next pass_avx512(byte_stream& in, bulk_state& state) { return pass<avx512>(in, state); }
#endif
