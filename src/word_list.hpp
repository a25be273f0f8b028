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

// The size given to read_text_line for every line of a list: room for a
// word of 20 bytes, its LF and the terminating NUL.
inline constexpr std::size_t LINE_READ_SIZE = 22;

// Bytes of input a stream takes from its source in one refill.
inline constexpr std::size_t STREAM_BLOCK_SIZE = 128 * 1024;

// A buffered byte stream over a source that is read in large blocks. It
// passes every byte through unchanged: only read_text_line gives CR, LF and
// 0x1A a meaning.
struct byte_stream {
  // Fills dst with up to cap bytes from the source: the count, 0 at the end
  // of the input, -1 when the read failed.
  std::ptrdiff_t (*read)(byte_stream& self, unsigned char* dst, std::size_t cap) = nullptr;
  int fd = -1;              // the source, for streams over a descriptor
  void* source = nullptr;   // the source, for any other kind of stream
  unsigned char* block = nullptr;
  std::size_t capacity = 0;
  // block[next, end) has been read from the source and not yet taken.
  std::size_t next = 0;
  std::size_t end = 0;
  // Set once the source has reported its end or a failure; it is not asked
  // again, so both count as the end of the input from then on.
  bool exhausted = false;
};

// A stream over descriptor fd, buffered in block[0, capacity).
byte_stream descriptor_stream(int fd, unsigned char* block, std::size_t capacity);

// Refills an empty stream from its source. False at the end of the input.
bool refill(byte_stream& in);

// Gives the list's name for words of n bytes, 0 <= n <= 20: "X" and n in
// decimal, as "X0" ... "X20". The result is NUL-terminated.
std::array<char, 4> word_list_name(int n);

// Opens the list for words of n bytes, read-only, as a stream buffered in
// list's block. False, with nothing written and no file created, when there
// is no regular file of that name in the current directory.
bool open_word_list(int n, byte_stream& list);

namespace line_reader_detail {

// One bit set, the high one of its byte, for each LF, CR or 0x1A in w.
constexpr std::uint64_t line_bytes(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7f;
  // Exact zero-byte test (no false hits from borrows, so any byte order works).
  auto zero_bytes = [](std::uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
  return zero_bytes(w ^ (ones * '\n')) | zero_bytes(w ^ (ones * '\r')) |
         zero_bytes(w ^ (ones * 0x1a));
}

// Copies the bytes of src[0, len) that stand before its first LF, CR or
// 0x1A to dst and gives their count. Eight bytes are tested and copied at a
// time; a word is written whole, so dst may receive bytes up to
// dst[len - 1] that the count does not cover.
inline std::size_t copy_plain(char* dst, const unsigned char* src, std::size_t len) {
  std::size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, src + i, 8);
    std::memcpy(dst + i, &w, 8);
    if (const std::uint64_t hits = line_bytes(w)) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits)
                                                                 : std::countl_zero(hits);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  for (; i < len; ++i) {
    const unsigned char c = src[i];
    if (c == '\n' || c == '\r' || c == 0x1a) break;
    dst[i] = static_cast<char>(c);
  }
  return i;
}

}  // namespace line_reader_detail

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
  const std::size_t room = size - 1;
  std::size_t stored = 0;
  while (stored < room) {
    if (in.next == in.end && !refill(in)) break;
    const std::size_t span =
        in.end - in.next < room - stored ? in.end - in.next : room - stored;
    const std::size_t plain = line_reader_detail::copy_plain(buf + stored, in.block + in.next, span);
    stored += plain;
    in.next += plain;
    if (plain == span) continue;
    const unsigned char c = in.block[in.next++];
    if (c == '\n') {
      buf[stored++] = '\n';
      break;
    }
    if (c == 0x1a) break;
    // A CR: dropped.
  }
  buf[stored] = '\0';
  return stored;
}
