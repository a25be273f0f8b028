// Where quintaro-find reads the lists: the folder -L names, else the one
// QUINTARO_LISTS names, else the lists that came with the program:
//  - a program in the folder it was built in (its build tree) reads the
//    build's own lists, QUINTARO_FIND_BUILD_LISTS;
//  - any other reads PREFIX/share/quintaro/lists, PREFIX being the folder
//    above its own (so /usr/bin/quintaro-find reads
//    /usr/share/quintaro/lists, as the package installs them, and
//    PREFIX/bin/quintaro-find those of `cmake --install --prefix PREFIX`);
//  - where the system doesn't tell the program's own path, the install
//    prefix it was built for, QUINTARO_FIND_INSTALLED_LISTS;
//  - the WebAssembly module reads its current folder, where its host
//    puts the lists.
// The program tells its build tree from its own path, never from the
// current folder.
#pragma once

#include <string>

struct lists_folder {
  std::string path;
  const char* from = "";  // how it was chosen, for --help
};

// option: the folder -L gave, or nullptr.
lists_folder find_lists_folder(const char* option);

// The path of the list of n-byte words in folder.
std::string list_path(const std::string& folder, int n);
