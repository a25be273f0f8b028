// The list-format check. A list that quintaro-lists writes holds, for words
// of n letters, lines of exactly n letters A to Z, each ended by LF or CR
// LF, each word once, and at most a 0x1A as its last byte. The check
// reports every line that is not such a line, with the reason:
//  - the lookup never writes a line of another length, or one holding a CR
//    that no LF follows or a 0x1A (which cut the line short);
//  - it may write the others: a line in lower case or with other bytes
//    fits "?" at those places (`bet` for `???`), one with a blank at its
//    end is a word with that blank (`CA ` for `???`), and a duplicate is
//    written as often as it stands.
// A last line without a line end is a note only: the lookup reads it as a
// line. A list with a NUL byte or a line longer than MAX_TEXT_LINE is no
// text, such as a binary file or a sparse one: that is its one problem,
// reported where it shows, and the rest of it is not read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct list_problem {
  std::size_t line;  // 1-based
  std::string reason;
  bool note = false;  // said, but no fault of the list
};

// The most distinct words remembered for finding duplicates, so that a list
// of any size is checked in bounded memory; a note says when a list has more.
inline constexpr std::size_t MAX_REMEMBERED_WORDS = std::size_t{1} << 20;

// The longest line a list of text may hold, far more than any word.
inline constexpr std::size_t MAX_TEXT_LINE = 4096;

// Checks a list for words of n letters whose bytes are fed in blocks of any
// size, reporting each problem as its line ends.
class list_checker {
 public:
  using report_fn = std::function<void(const list_problem&)>;
  list_checker(int n, report_fn report)
      : n_(static_cast<std::size_t>(n)), report_(std::move(report)) {}

  void feed(std::string_view bytes);
  void finish();  // the end of the list
  // Whether the list was found to be no text: nothing more is to be fed.
  bool not_text() const { return not_text_; }

 private:
  void take(char c);
  void end_line(bool has_line_end);

  std::size_t n_;
  report_fn report_;
  std::size_t number_ = 1;  // of the line being read
  // What the line being read holds so far, less a CR at its end.
  std::size_t length_ = 0;
  std::string word_;          // its first n + 1 bytes
  bool pending_cr_ = false;   // the last byte was a CR: a line end if a LF follows
  bool pending_eot_ = false;  // a 0x1A that is the last byte, so far
  bool lone_cr_ = false;
  bool eot_ = false;
  bool lower_ = false;
  bool other_ = false;
  char last_ = '\0';
  std::unordered_map<std::string, std::size_t> first_line_;
  bool remembered_all_ = true;
  bool not_text_ = false;
};

// The problems of a list for words of length n whose bytes are `bytes`.
std::vector<list_problem> check_list(std::string_view bytes, int n);
