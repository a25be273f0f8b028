/*
 * Each object owns one mkdtemp folder from constructor to destructor; files are written and read
 * in binary, so bytes stay unchanged.
 */
#include "scratch_dir.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
  // mkdtemp overwrites the X's in place, so this must be a writable string.
  std::string tmpl = (fs::temp_directory_path() / "quintaro-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

scratch_dir::~scratch_dir() {
  // Takes a removal error that would otherwise throw out of the destructor and end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void scratch_dir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
