// The copy of a group's words by a byte compress; built with -mavx512bw
// -mavx512vbmi2 and used only where the processor has both. The pass is
// avx512's.
#include "bulk/vectors.hpp"

#if QUINTARO_VECTORS_X86
#include <immintrin.h>

#include <bit>

#include "bulk/bulk_pass.hpp"

// Every byte of the words and their LFs is kept: n + 1 bits from each
// word's start, by one product, since the words don't overlap. Of the
// last word, the bytes beyond the group's 64 are kept from the 64 behind,
// read no further than its LF. Each compress packs the bytes kept to the
// front of a register, which is stored whole.
std::size_t copy_group_avx512vbmi2(const unsigned char* words, std::uint64_t lines, std::size_t n,
                                   unsigned char* to) {
  const std::uint64_t word_and_lf = (std::uint64_t{2} << n) - 1;
  const std::uint64_t kept = lines * word_and_lf;
  const std::size_t end = 64 - static_cast<std::size_t>(std::countl_zero(lines)) + n;
  const std::uint64_t kept_behind = end > 64 ? (std::uint64_t{1} << (end - 64)) - 1 : 0;
  _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, _mm512_loadu_si512(words)));
  const auto size = static_cast<std::size_t>(std::popcount(kept));
  const __m512i behind = _mm512_maskz_loadu_epi8(kept_behind, words + 64);
  _mm512_storeu_si512(to + size, _mm512_maskz_compress_epi8(kept_behind, behind));
  return size + static_cast<std::size_t>(std::popcount(kept_behind));
}
#endif
