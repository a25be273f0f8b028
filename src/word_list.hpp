// Word lists: their names, their opening, and the program's one line reader,
// which serves both the template on standard input and the lines of a list.
//
// A list for words of n bytes is the file "X<n>" in the current directory,
// one word a line, each line ended by LF or CR LF, optionally followed by a
// 0x1A end-of-text mark.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The size given to read_text_line for every line of a list: room for a
// word of 20 bytes, its LF and the terminating NUL.
inline constexpr std::size_t LINE_READ_SIZE = 22;

// A buffered byte stream over a source that is read in large blocks. It
// passes every byte through unchanged: only read_text_line gives CR, LF and
// 0x1A a meaning.
struct byte_stream {
  // Fills dst with up to cap bytes from the source: the count, 0 at the end
  // of the input, -1 when the read failed.
  std::ptrdiff_t (*read)(byte_stream& self, unsigned char* dst, std::size_t cap) = nullptr;
  int fd = -1;             // the source, for streams over a descriptor
  void* source = nullptr;  // the source, for any other kind of stream
  unsigned char* block = nullptr;
  std::size_t capacity = 0;
  // block[next, end) has been read from the source and not yet taken.
  std::size_t next = 0;
  std::size_t end = 0;
  // Set once the source has reported its end or a failure, or has given
  // limit bytes; it is not asked again, so each counts as the end of the
  // input from then on.
  bool exhausted = false;
  // The most bytes the source is asked for from here on. A list is read
  // only as far as its size when it was opened, so that what is appended
  // meanwhile (the program's own output, when it goes to its list) is not
  // read: the lookup ends, on the words the list held.
  std::uint64_t limit = UINT64_MAX;
  // How many times the block has been filled: what was learnt of its bytes
  // holds while this stays the same.
  std::size_t fills = 0;
};

// A stream over descriptor fd, buffered in block[0, capacity).
byte_stream descriptor_stream(int fd, unsigned char* block, std::size_t capacity);

// Refills an empty stream from its source. False at the end of the input.
bool refill(byte_stream& in);

// Gives the list's name for words of n bytes, 0 <= n <= 20: "X" and n in
// decimal, as "X0" ... "X20". The result is NUL-terminated.
std::array<char, 4> word_list_name(int n);

// Opens the list for words of n bytes, read-only, as a stream buffered in
// list's block and limited to the list's size at the open. False, with nothing written and no file created, when there
// is no regular file of that name in the current directory.
bool open_word_list(int n, byte_stream& list);

namespace line_reader_detail {

// The 8 bytes at p as a number, p[0] lowest, whatever the machine's order.
inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, 8);
  } else {
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  }
  return w;
}

// Bit i set when byte i of w is a LF, CR or 0x1A.
constexpr std::uint64_t line_byte_bits(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7f;
  // The high bit of each byte that is zero; exact, with no false hits.
  auto zero_bytes = [](std::uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
  // LF and 0x1A differ only in bit 4, so clearing it finds both at once.
  const std::uint64_t high =
      zero_bytes((w & ~(ones * 0x10)) ^ (ones * '\n')) | zero_bytes(w ^ (ones * '\r'));
  // Gathers the eight high bits into the top byte, byte i's as bit i.
  return (high * 0x0002040810204081) >> 56;
}

// The marks of the 32 bytes at p, the LFs, CRs and 0x1A bytes, bit i for
// p[i].
inline std::uint64_t marks_of_32(const unsigned char* p) {
#ifdef __SSE2__
  // Sixteen bytes a compare where the processor has it (every x86-64 does).
  const auto marks_of_16 = [](const unsigned char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1a)));
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))};
  };
  return marks_of_16(p) | marks_of_16(p + 16) << 16;
#else
  std::uint64_t m = 0;
  for (int i = 0; i < 32; i += 8) m |= line_byte_bits(load_le64(p + i)) << i;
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

// read_text_line for any position of the stream: near the end of the
// buffered bytes, across refills, past CRs and 0x1A bytes.
std::size_t read_text_line_slowly(byte_stream& in, char* buf, std::size_t size);

// Reads one line of in into buf, which holds at least size >= 1 bytes, and
// gives the number of bytes stored: at most size - 1, with a NUL behind them.
//  - A CR is dropped and does not count towards size - 1.
//  - A LF is stored and ends the line.
//  - A 0x1A is dropped and ends the line; the next read begins behind it.
//  - Every other byte, NUL included, is stored as it is.
//  - With size - 1 bytes stored the read stops; the next byte begins the
//    next read.
//  - The end of the input, or a failed read, ends the line.
// 0 means no line: nothing was stored.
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
      if (line[len] == '\n') {
        in.next = next + len + 1;
      } else if (line[len] == '\r' && line[len + 1] == '\n') {
        in.next = next + len + 2;
      } else {
        return read_text_line_slowly(in, buf, size);
      }
      copy_short(buf, line, len);
      buf[len] = '\n';
      buf[len + 1] = '\0';
      return len + 1;
    }
  }
  return read_text_line_slowly(in, buf, size);
}
