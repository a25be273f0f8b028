// read_text_line's definition, included by word_list.hpp: a list's line,
// buffered whole and ended by LF or CR LF, is found by its marks 32 bytes at
// a time and copied in a few fixed-size moves; every other case goes to
// read_text_line_slowly, which follows the rules byte by byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bulk/vectors.hpp"
#include "chunk.hpp"
#include "text_format.hpp"

#if QUINTARO_VECTORS_X86
#include <emmintrin.h>
#endif

namespace line_reader_detail {

// Bit i set when byte i of w is a LF, CR or 0x1A.
constexpr std::uint64_t line_byte_bits(std::uint64_t w) {
  using namespace chunk;
  // LF and 0x1A differ only in bit 4 (text_format.hpp): with it cleared,
  // one compare finds both.
  return gather(zero_bytes((w & ~(ONES * LF_OR_END_OF_TEXT_BIT)) ^ (ONES * LF)) |
                zero_bytes(w ^ (ONES * CR)));
}

// The marks of the 32 bytes at p, the LFs, CRs and 0x1A bytes, bit i for
// p[i].
inline std::uint64_t marks_of_32(const unsigned char* p) {
#if QUINTARO_VECTORS_X86
  // Sixteen bytes a compare where the processor has it (every x86-64 does).
  const auto marks_of_16 = [](const unsigned char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(LF)), _mm_cmpeq_epi8(v, _mm_set1_epi8(CR))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8(END_OF_TEXT)));
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))};
  };
  return marks_of_16(p) | marks_of_16(p + 16) << 16;
#else
  std::uint64_t m = 0;
  for (int i = 0; i < 32; i += 8) m |= line_byte_bits(chunk::load(p + i)) << i;
  return m;
#endif
}

// Copies the len bytes at src, len <= 24, to dst in three 8-byte moves or
// fewer, which may overlap. dst[0, max(8, len)) is written; src must be
// readable for 24 bytes.
inline void copy_short(char* dst, const unsigned char* src, std::size_t len) {
  std::memcpy(dst, src, 8);
  if (len > 16) std::memcpy(dst + 8, src + 8, 8);
  if (len > 8) std::memcpy(dst + len - 8, src + len - 8, 8);
}

}  // namespace line_reader_detail

inline std::size_t read_text_line(byte_stream& in, char* buf, std::size_t size) {
  using namespace line_reader_detail;
  // The common case in one pass: a list's line, buffered whole and ended by
  // LF or CR LF. Its end is the next mark, so its bytes are copied without
  // being looked at one by one. The stream's fields are taken into locals
  // before anything is stored through buf, which may alias them.
  const std::size_t room = size - 1;
  const std::size_t next = in.next;
  const unsigned char* const block = in.block;
  // Lines of up to 23 bytes before their line end, with 32 bytes buffered:
  // enough for the marks, the 8-byte moves and the LF behind a CR.
  if (room >= 8 && room <= 24 && in.end - next >= 32) {
    // Bit 32 stands in for "no line end within reach", which also spares
    // countr_zero its test for 0.
    const auto len = static_cast<std::size_t>(
        std::countr_zero(marks_of_32(block + next) | std::uint64_t{1} << 32));
    const unsigned char* line = block + next;
    if (len < room) {
      // Branches, not arithmetic, tell LF from CR LF: the position of the
      // next line then does not wait for the byte at the line end to load.
      if (line[len] == LF) {
        in.next = next + len + 1;
      } else if (line[len] == CR && line[len + 1] == LF) {
        in.next = next + len + 2;
      } else {
        return read_text_line_slowly(in, buf, size);
      }
      copy_short(buf, line, len);
      buf[len] = LF;
      buf[len + 1] = '\0';
      return len + 1;
    }
  }
  return read_text_line_slowly(in, buf, size);
}
