// A dictionary's encoding, decided for the whole file as its lines come
// (text_encoding in entry.hpp). Each line goes on to take with the
// encoding it is to be read in, in the order of the file, but for the
// lines that are not UTF-8 while the file has not yet shown what it is:
// they wait, and so take their memory, until the first valid UTF-8
// sequence of two or more bytes makes it UTF-8, and they are then faults
// (as is every such line after it), or until its end makes it Latin-1, and
// they are then read as Latin-1. Lines of ASCII alone read the same either
// way and go on at once.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry.hpp"

class file_encoding {
 public:
  // number: the line's in the file, from 1. encoding: how to read it, or
  // nothing for a line that is not UTF-8 in a file that is.
  using take_fn = std::function<void(std::size_t number, std::string_view line, bool cut,
                                     std::optional<text_encoding> encoding)>;
  explicit file_encoding(take_fn take) : take_(std::move(take)) {}

  // The next line, without its line end; cut as line_splitter gives it.
  void take(std::string_view line, bool cut);
  // The end of the file: the lines that wait are read as Latin-1.
  void finish();
  // After finish: whether the file was read as Latin-1, having bytes from
  // 0x80 up but no UTF-8 sequence.
  bool latin1() const { return latin1_; }

 private:
  struct waiting_line {
    std::size_t number;
    std::string line;
  };
  void decide_utf8();

  take_fn take_;
  std::size_t number_ = 0;
  bool utf8_ = false;
  bool latin1_ = false;
  std::vector<waiting_line> waiting_;
};
