// How one entry of a dictionary becomes a word of a list, or why it does not.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/translit.h>

enum class drop_reason {
  none,
  bad_score,
  empty_score,
  score_too_large,
  score_too_small,
  not_a_to_z,
  empty,
  too_long,
  possessive  // a word's possessive, WORD's (see read_entry)
};

// Whether reason is a malformed score, which is reported line by line
// rather than only counted.
constexpr bool is_score_fault(drop_reason reason) {
  return reason == drop_reason::bad_score || reason == drop_reason::empty_score ||
         reason == drop_reason::score_too_large || reason == drop_reason::score_too_small;
}

// A short description of reason, for reports ("not A to Z").
const char* describe(drop_reason reason);

struct entry {
  std::string word;                // the word, when reason is none
  std::optional<long long> score;  // the entry's ";SCORE" or tab-separated score
  drop_reason reason = drop_reason::none;
  bool read_as_latin1 = false;  // the entry was not UTF-8
};

// Folds text to ASCII with ICU's Latin-ASCII transliterator.
class ascii_folder {
 public:
  ascii_folder();  // throws std::runtime_error when ICU lacks the transliterator
  ~ascii_folder();
  ascii_folder(const ascii_folder&) = delete;
  ascii_folder& operator=(const ascii_folder&) = delete;

  // Decodes line as UTF-8, or byte for byte as Latin-1 where it is not valid
  // UTF-8, and gives it folded to ASCII (characters with no ASCII form are
  // left as they are, so that the caller drops the entry). *as_latin1, when
  // given, tells whether the line was read as Latin-1.
  std::string fold(std::string_view line, bool* as_latin1 = nullptr) const;

 private:
  std::unique_ptr<icu::Transliterator> latin_ascii_;
};

// The whole number text spells ("-3", "50", "+70"), or nothing when it is
// not one; *out_of_range, when given, tells whether it was one beyond a long
// long.
std::optional<long long> parse_whole_number(std::string_view text, bool* out_of_range = nullptr);

// The steps every entry goes through, in order: the score split off at the
// last ';' or tab, blanks and tabs trimmed from both ends of the entry and
// of the score, the entry folded to ASCII, dropped as a possessive when it
// ends in 's or 'S after something else (’ folds to ') unless
// keep_possessives, upper-cased, and stripped of blanks, hyphens,
// apostrophes and periods. The word must then be 1 to max_length letters A
// to Z. line holds no line end.
entry read_entry(std::string_view line, const ascii_folder& folder, int max_length,
                 bool keep_possessives = false);
