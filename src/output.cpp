/*
 * Collects lines in the caller's block and hands them to the writer's own function at each flush.
 */
#include "output.hpp"

#include <cstring>

#include "platform.hpp"

namespace {

bool write_descriptor(line_writer& self, const unsigned char* src, std::size_t len) {
  return write_all(self.fd, src, len);
}

}  // namespace

line_writer descriptor_writer(int fd, unsigned char* block, std::size_t capacity) {
  line_writer w;
  w.write = write_descriptor;
  w.fd = fd;
  w.block = block;
  w.capacity = capacity;
  return w;
}

void flush(line_writer& out) {
  if (out.used > 0 && !out.failed && !out.write(out, out.block, out.used)) out.failed = true;
  // Emptied even after a refused write, so that later lines still find room.
  out.used = 0;
}

void write_line(line_writer& out, std::string_view text) {
  // The 2 keeps room for the CR LF that end_line adds unchecked.
  if (out.capacity - out.used < text.size() + 2) flush(out);
  std::memcpy(out.block + out.used, text.data(), text.size());
  end_line(out, out.used + text.size());
}
