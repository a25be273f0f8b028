// The line reader over arbitrary bytes, read size and block size: each read
// keeps the reader's contract and gives what the plain model gives.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "memory_io.hpp"
#include "model.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the read size, the second the block size.
  const std::size_t read_size =
      data[0] < 200 ? 1 + data[0] % 40 : (data[0] == 255 ? 512 : LINE_READ_SIZE);
  const std::size_t block = data[1] < 128 ? 1 + data[1] % 64 : LIST_BLOCK_SIZE;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  memory_stream m(bytes, block);
  std::vector<char> buf(read_size + 1, '#');
  const auto want = model::reads(bytes, read_size);
  std::size_t i = 0;
  for (;; ++i) {
    buf[read_size] = '#';  // a canary: the reader must never reach it
    const std::size_t got = read_text_line(m.stream, buf.data(), read_size);
    require(buf[read_size] == '#');
    require(got < read_size && buf[got] == '\0');
    if (got == 0) break;
    const std::string line(buf.data(), got);
    require(line.find('\r') == std::string::npos);
    const std::size_t lf = line.find('\n');
    require(lf == std::string::npos || lf == got - 1);
    require(i < want.size() && want[i].bytes == line);
  }
  require(i == want.size());
  return 0;
}
