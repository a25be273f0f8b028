// A whole lookup in-process, arbitrary template and list bytes: every byte
// written must be what the plain model of the rules says.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bulk/bulk_pass.hpp"
#include "lookup.hpp"
#include "memory_io.hpp"
#include "model.hpp"
#include "scratch_dir.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A list of near misses of tmpl, made from recipe: two bytes a line, the
// position where the line differs from tmpl and the byte it has there.
// The template's wildcards become letters, so that every line but those
// whose one byte breaks a fixed position fits; the low bit of the byte
// chooses CR LF for the line end. Faults that lose a single position of
// the template are found this way within moments.
std::string near_misses(const std::string& tmpl, const std::string& recipe) {
  std::string list;
  if (tmpl.empty()) return list;
  std::string word = tmpl;
  for (std::size_t i = 0; i + 1 < recipe.size(); i += 2) {
    for (std::size_t j = 0; j < word.size(); ++j) {
      if (tmpl[j] == '?') word[j] = static_cast<char>('A' + (i / 2 + j) % 26);
    }
    const auto at = static_cast<unsigned char>(recipe[i]) % tmpl.size();
    const char previous = word[at];
    word[at] = recipe[i + 1];
    list += word;
    list += (recipe[i + 1] & 1) ? "\r\n" : "\n";
    word[at] = previous;
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte: how many bytes of standard input follow, whether the
  // list exists, and whether the rest is the list or the recipe for a list
  // of near misses; the second, the list's block size.
  const std::size_t input_size = std::min<std::size_t>(data[0] & 0x3f, size - 2);
  const bool has_list = (data[0] & 0x40) == 0;
  const bool of_near_misses = (data[0] & 0x80) != 0;
  // Tiny blocks, blocks just large enough for the bulk pass, or the
  // program's own; and the pass at one of the vector widths, by the size.
  const std::size_t block = data[1] < 128   ? 1 + data[1] % 32
                            : data[1] < 192 ? 65 + std::size_t{data[1] - 128u} * 4
                                            : LIST_BLOCK_SIZE;
  const bulk_width width = ALL_BULK_WIDTHS[size % std::size(ALL_BULK_WIDTHS)];
  use_bulk_width(bulk_width_available(width) ? width : bulk_width::none);
  const std::string input(reinterpret_cast<const char*>(data + 2), input_size);
  const std::string rest(reinterpret_cast<const char*>(data + 2 + input_size),
                         size - 2 - input_size);

  // Each lookup runs in a directory of its own, holding at most the one
  // list, which goes with everything in it when the process ends.
  static const scratch_dir scratch;
  const auto& dir = scratch.path();
  std::filesystem::current_path(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  std::string tmpl;
  const bool accepted = model::make_template(input, tmpl);
  const std::string list = of_near_misses ? near_misses(tmpl, rest) : rest;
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
