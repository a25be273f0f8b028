// A whole lookup in-process, arbitrary template and list bytes: every byte
// written must be what the plain model of the rules says.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lookup.hpp"
#include "memory_io.hpp"
#include "model.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Each lookup runs in a directory of its own, holding at most the one list.
std::filesystem::path work_dir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quintaro-fuzz-XXXXXX").string();
    require(mkdtemp(tmpl.data()) != nullptr);
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte: how many bytes of standard input follow, whether the
  // list exists, and the list's block size; the rest is the list.
  const std::size_t input_size = std::min<std::size_t>(data[0] & 0x3f, size - 2);
  const bool has_list = (data[0] & 0x40) == 0;
  const std::size_t block = data[1] < 128 ? 1 + data[1] % 32 : LIST_BLOCK_SIZE;
  const std::string input(reinterpret_cast<const char*>(data + 2), input_size);
  const std::string list(reinterpret_cast<const char*>(data + 2 + input_size),
                         size - 2 - input_size);

  const auto dir = work_dir();
  std::filesystem::current_path(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  std::string tmpl;
  const bool accepted = model::make_template(input, tmpl);
  if (has_list && accepted) {
    std::ofstream(dir / std::string("X").append(std::to_string(tmpl.size())), std::ios::binary)
        << list;
  }

  memory_stream in(input, 1 + data[1] % 7);
  memory_writer out(100);  // small, so that output crosses many flushes
  std::vector<unsigned char> list_block(block);
  byte_stream list_stream;
  list_stream.block = list_block.data();
  list_stream.capacity = list_block.size();
  lookup(in.stream, out.writer, list_stream);
  flush(out.writer);
  if (list_stream.fd >= 0) close(list_stream.fd);

  require(out.flushed == model::lookup(input, has_list ? &list : nullptr));
  return 0;
}
