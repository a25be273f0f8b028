#include "lists_folder.hpp"

#include <cstdlib>
#include <string_view>

#include "platform.hpp"
#include "word_list.hpp"

namespace {

#ifdef QUINTARO_FIND_OWN_LISTS
// The lists that came with the program, in a build that fixes them
// (WebAssembly).
std::string own_lists() { return QUINTARO_FIND_OWN_LISTS; }
#else
// Where the last folder separator stands in path, or npos.
std::size_t last_separator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_path_separator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// The lists that came with the program, found from its own path.
std::string own_lists() {
  char self[4096];
  if (!program_path(self, sizeof self)) return QUINTARO_FIND_INSTALLED_LISTS;
  const std::string_view path = self;
  const std::size_t slash = last_separator(path);
  if (slash == std::string_view::npos) return QUINTARO_FIND_INSTALLED_LISTS;
  const std::string_view dir = path.substr(0, slash);
  if (dir == QUINTARO_FIND_BUILD_DIR) return QUINTARO_FIND_BUILD_LISTS;
  const std::size_t up = last_separator(dir);
  // A program in a root (/quintaro-find, C:\quintaro-find.exe) has that
  // root for its prefix, never the current folder.
  const std::string_view prefix = up == std::string_view::npos ? dir : dir.substr(0, up);
  std::string lists(prefix);
  const char separator = path[slash];
  for (const char* part : {"share", "quintaro", "lists"}) {
    lists += separator;
    lists += part;
  }
  return lists;
}
#endif

}  // namespace

lists_folder find_lists_folder(const char* option) {
  if (option != nullptr) return {option, "-L"};
  const char* env = std::getenv("QUINTARO_LISTS");
  if (env != nullptr && *env != '\0') return {env, "QUINTARO_LISTS"};
  return {own_lists(), "the lists that came with the program"};
}

std::string list_path(const std::string& folder, int n) {
  std::string path = folder;
  if (!path.empty() && !is_path_separator(path.back())) path += '/';
  path += word_list_name(n).data();
  return path;
}
