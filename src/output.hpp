// Standard output: every line the program writes passes through one buffer
// of its own and ends in CR LF, on every platform and whatever the output is.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

struct line_writer {
  // Writes all len bytes to the sink; false when it refused them.
  bool (*write)(line_writer& self, const unsigned char* src, std::size_t len) = nullptr;
  int fd = -1;           // the sink, for writers to a descriptor
  void* sink = nullptr;  // the sink, for any other kind of writer
  unsigned char* block = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;  // block[0, used) is written but not yet flushed
  // Flush at every line end, so that a person at a terminal sees each line
  // as it is written; otherwise the block goes out when it is full.
  bool flush_each_line = false;
  // Set by the first write the sink refused. Output from then on is dropped:
  // the program goes on and ends as it would, with nothing more to show.
  bool failed = false;
};

// A writer to descriptor fd, buffered in block[0, capacity).
line_writer descriptor_writer(int fd, unsigned char* block, std::size_t capacity);

// Hands everything buffered to the sink.
void flush(line_writer& out);

// Writes text and the line end CR LF. text must be shorter than the block.
void write_line(line_writer& out, std::string_view text);

// The longest word write_word takes, and how much of its source it reads.
inline constexpr std::size_t WORD_COPY_SIZE = 24;

// Ends a line whose bytes fill the block up to used: CR LF behind them, and
// the flush a terminal wants. The block has room for both bytes.
inline void end_line(line_writer& out, std::size_t used) {
  std::memcpy(out.block + used, "\r\n", 2);
  out.used = used + 2;
  if (out.flush_each_line) flush(out);
}

// write_line for a word of len <= 20 bytes at word, which must be readable
// for WORD_COPY_SIZE bytes: the scan's line buffer, or a list's block. It
// is copied in one move of fixed size, whatever len is; the bytes behind
// the word that come with it are overwritten by the line end or the next
// line. Inline: the scan writes every word through it.
inline void write_word(line_writer& out, const char* word, std::size_t len) {
  if (out.capacity - out.used < WORD_COPY_SIZE + 2) flush(out);
  const std::size_t used = out.used;
  std::memcpy(out.block + used, word, WORD_COPY_SIZE);
  end_line(out, used + len);
}
