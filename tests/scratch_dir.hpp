// Temporary folders and whole files, for the tests and the fuzz targets.
#pragma once

#include <filesystem>
#include <string>

// A fresh, empty directory, removed with everything in it when it goes.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// The bytes of the file at p; empty when there is none.
std::string read_file(const std::filesystem::path& p);
