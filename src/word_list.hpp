// Word lists: their names, their opening, and the program's one line reader,
// which serves both the template on standard input and the lines of a list.
//
// A list for words of n bytes is the file "X<n>" in the current directory,
// one word a line, each line ended by LF or CR LF, optionally followed by a
// 0x1A end-of-text mark.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
// decimal, as "X0" ... "X20". The result is NUL-terminated. (The list
// builder names its lists with it too.)
constexpr std::array<char, 4> word_list_name(int n) {
  std::array<char, 4> name{'X'};
  if (n < 10) {
    name[1] = static_cast<char>('0' + n);
  } else {
    name[1] = static_cast<char>('0' + n / 10);
    name[2] = static_cast<char>('0' + n % 10);
  }
  return name;
}

// Opens the list for words of n bytes, read-only, as a stream buffered in
// list's block and limited to the list's size at the open. False, with nothing written and no file
// created, when there is no regular file of that name in the current directory.
bool open_word_list(int n, byte_stream& list);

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
inline std::size_t read_text_line(byte_stream& in, char* buf, std::size_t size);

// Its definition: the common case in one pass, the rest by
// read_text_line_slowly.
#include "read_line_fast.hpp"  // IWYU pragma: export
