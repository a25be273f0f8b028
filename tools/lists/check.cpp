#include "check.hpp"

#include <string_view>
#include <unordered_map>

std::vector<list_problem> check_list(const std::string& bytes, int n) {
  std::vector<list_problem> problems;
  std::unordered_map<std::string_view, int> first_line;
  std::string_view rest(bytes);
  // A single 0x1A as the very last byte is the end-of-text mark.
  if (!rest.empty() && rest.back() == '\x1a') rest.remove_suffix(1);
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto report = [&](std::string reason) { problems.push_back({number, std::move(reason)}); };
    if (lf == std::string_view::npos) {
      report("last line without line end");
    } else if (line.find('\r') != std::string_view::npos) {
      report("CR alone as line end");
    } else if (line.find('\x1a') != std::string_view::npos) {
      report("0x1A that is not the last byte");
    } else if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      report("blank at the end");
    } else if (line.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos) {
      report("lower case");
    } else if (line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos) {
      report("a byte other than A to Z");
    } else if (line.size() != static_cast<std::size_t>(n)) {
      report("wrong length " + std::to_string(line.size()));
    } else if (const auto [it, fresh] = first_line.try_emplace(line, number); !fresh) {
      report("duplicate of line " + std::to_string(it->second));
    }
  }
  return problems;
}
