/*
 * Turns a descriptor into buffered blocks and hands out lines from them byte by byte. A reader
 * takes bytes until next meets end, then refill overwrites the block, so pointers into it do not
 * outlive a refill.
 */
#include "word_list.hpp"

#include "platform.hpp"
#include "text_format.hpp"

namespace {

std::ptrdiff_t read_descriptor(byte_stream& self, unsigned char* dst, std::size_t cap) {
  return read_some(self.fd, dst, cap);
}

}  // namespace

byte_stream descriptor_stream(int fd, unsigned char* block, std::size_t capacity) {
  byte_stream s;
  s.read = read_descriptor;
  s.fd = fd;
  s.block = block;
  s.capacity = capacity;
  return s;
}

bool refill(byte_stream& in) {
  // Emptied before any early return, so after a failure next still equals end and later reads come
  // back here to get false again.
  in.next = 0;
  in.end = 0;
  if (in.exhausted || in.limit == 0) {
    in.exhausted = true;
    return false;
  }
  // With limit 100 and capacity 64 the asks are 64, then 36 if the first is filled; at limit 0 the
  // source is left alone.
  const std::size_t ask = in.limit < in.capacity ? static_cast<std::size_t>(in.limit) : in.capacity;
  const std::ptrdiff_t got = in.read(in, in.block, ask);
  if (got <= 0) {
    in.exhausted = true;
    return false;
  }
  in.end = static_cast<std::size_t>(got);
  in.limit -= in.end;
  ++in.fills;
  return true;
}

std::size_t read_text_line_slowly(byte_stream& in, char* buf, std::size_t size) {
  const std::size_t room = size - 1;
  std::size_t stored = 0;
  // The position is kept in a local while bytes are stored, since a store
  // through buf could otherwise change in.next for all the compiler knows.
  std::size_t next = in.next;
  while (stored < room) {
    if (next == in.end) {
      in.next = next;
      const bool more = refill(in);
      next = in.next;
      if (!more) break;
    }
    const unsigned char c = in.block[next++];
    if (c == CR) continue;
    if (c == END_OF_TEXT) break;
    buf[stored++] = static_cast<char>(c);
    if (c == LF) break;
  }
  in.next = next;
  buf[stored] = '\0';
  return stored;
}

bool open_word_list(int n, byte_stream& list) {
  std::uint64_t size = 0;
  const int fd = open_regular_file(word_list_name(n).data(), size);
  if (fd < 0) return false;
  // The old block and capacity are passed on before the assignment resets every other field, limit
  // included, so limit is set afterwards.
  list = descriptor_stream(fd, list.block, list.capacity);
  list.limit = size;
  return true;
}
