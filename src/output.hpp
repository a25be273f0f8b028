// Standard output: every line the program writes passes through one buffer
// of its own and ends in CR LF, on every platform and whatever the output is.
#pragma once

#include <cstddef>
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

// Writes text and the line end CR LF. text must be shorter than the block.
void write_line(line_writer& out, std::string_view text);

// Hands everything buffered to the sink.
void flush(line_writer& out);
