// The list builder over arbitrary bytes: split into lines in blocks of any
// size and built into lists, every list holds only distinct words of its
// length in A to Z, passes the list check, and is what the same bytes give
// fed whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder.hpp"
#include "check.hpp"
#include "encoding.hpp"
#include "lines.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The lists that bytes make, fed chunk bytes at a time.
std::vector<std::vector<std::string>> build(std::string_view bytes, std::size_t chunk, order sort) {
  static const ascii_folder folder;
  list_builder builder(folder, std::nullopt);
  // Read as the builder reads a file: its encoding decided for the whole.
  file_encoding encoding(
      [&](std::size_t number, std::string_view line, bool cut, std::optional<text_encoding> as) {
        if (as) builder.add(line, cut, *as, number);
      });
  line_splitter lines([&](std::string_view line, bool cut) {
    require(!cut || line.empty());
    require(line.size() <= MAX_ENTRY_BYTES);
    encoding.take(line, cut);
  });
  for (std::size_t at = 0; at < bytes.size(); at += chunk) lines.feed(bytes.substr(at, chunk));
  lines.finish();
  encoding.finish();
  std::vector<std::vector<std::string>> lists;
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) lists.push_back(builder.ordered(n, sort));
  return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte: the block size and the order.
  const std::size_t chunk = 1 + data[0] % 64;
  const auto sort = static_cast<order>(data[0] / 64 % 3);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto lists = build(bytes, chunk, sort);
  require(lists == build(bytes, bytes.size() + 1, sort));
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
    std::string text;
    for (const auto& word : lists[static_cast<std::size_t>(n - 1)]) {
      require(word.size() == static_cast<std::size_t>(n));
      for (const char c : word) require(c >= 'A' && c <= 'Z');
      (text += word) += "\r\n";
    }
    // Distinct words of the right length: the check finds nothing.
    require(check_list(text, n).empty());
  }
  return 0;
}
