// In-memory sources and sinks for the program's streams, so that unit tests
// can choose the block size, see every byte written and make a read fail.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "output.hpp"
#include "platform.hpp"
#include "word_list.hpp"

// Bytes handed out at most `chunk` at a time; after `fail_after` bytes the
// source reports a failed read (never, by default).
struct memory_source {
  std::string bytes;
  std::size_t chunk = static_cast<std::size_t>(-1);
  std::size_t fail_after = static_cast<std::size_t>(-1);
  std::size_t taken = 0;
  int reads_after_end = 0;  // how often it was asked again after its end

  static std::ptrdiff_t read(byte_stream& s, unsigned char* dst, std::size_t cap) {
    auto& self = *static_cast<memory_source*>(s.source);
    if (self.taken >= self.bytes.size() || self.taken >= self.fail_after) {
      ++self.reads_after_end;
      return self.taken >= self.fail_after ? -1 : 0;
    }
    std::size_t n =
        std::min({cap, self.chunk, self.bytes.size() - self.taken, self.fail_after - self.taken});
    self.bytes.copy(reinterpret_cast<char*>(dst), n, self.taken);
    self.taken += n;
    return static_cast<std::ptrdiff_t>(n);
  }
};

// A stream over src, buffered in a block of the given size.
struct memory_stream {
  memory_source src;
  std::vector<unsigned char> block;
  byte_stream stream;

  explicit memory_stream(std::string bytes, std::size_t block_size = LIST_BLOCK_SIZE)
      : src{std::move(bytes)}, block(block_size) {
    stream.read = memory_source::read;
    stream.source = &src;
    stream.block = block.data();
    stream.capacity = block.size();
  }
  memory_stream(const memory_stream&) = delete;
  memory_stream& operator=(const memory_stream&) = delete;
};

// A writer that collects what is flushed; it refuses writes once `refuse` is set.
struct memory_writer {
  std::string flushed;
  std::vector<std::size_t> writes;  // the size of each write the sink saw
  bool refuse = false;
  std::vector<unsigned char> block;
  line_writer writer;

  explicit memory_writer(std::size_t block_size = OUTPUT_BLOCK_SIZE) : block(block_size) {
    writer.write = [](line_writer& w, const unsigned char* src, std::size_t len) {
      auto& self = *static_cast<memory_writer*>(w.sink);
      if (self.refuse) return false;
      self.flushed.append(reinterpret_cast<const char*>(src), len);
      self.writes.push_back(len);
      return true;
    };
    writer.sink = this;
    writer.block = block.data();
    writer.capacity = block.size();
  }
  memory_writer(const memory_writer&) = delete;
  memory_writer& operator=(const memory_writer&) = delete;
};
