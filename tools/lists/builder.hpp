// The list builder's rules past the single entry: which entries are kept,
// how duplicates merge, and the order of each list.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "entry.hpp"
#include "limits.hpp"

enum class order { alpha, score, input };

// What became of the entries read, for the summary.
struct tally {
  std::size_t entries = 0;
  std::map<drop_reason, std::size_t> dropped;
  std::size_t below_min_score = 0;
  std::size_t duplicates = 0;    // entries whose word was kept already
  std::size_t score_faults = 0;  // entries left out for a malformed score
  std::size_t not_utf8 = 0;      // lines left out, not UTF-8 in a UTF-8 file
};

// The words kept so far, one set for each length. Memory grows with the
// distinct words kept, not with the entries read: a word that comes again
// only raises its score.
class list_builder {
 public:
  list_builder(const ascii_folder& folder, std::optional<long long> min_score)
      : folder_(folder), min_score_(min_score) {}

  // Takes one line of a dictionary, read in the given encoding; cut means
  // it was too long to be kept whole, and counts as an entry longer than
  // 20. position orders the entries for order::input, and is the count of
  // entries taken before unless given: a line whose file had to be read
  // further before its encoding was known comes later than those behind
  // it. Gives what became of it.
  drop_reason add(std::string_view line, bool cut, text_encoding encoding = text_encoding::utf8,
                  std::optional<std::size_t> position = std::nullopt);
  // Counts a line that is left out for not being UTF-8 in a UTF-8 file.
  void add_not_utf8() {
    ++tally_.entries;
    ++tally_.not_utf8;
  }

  // The words of n letters, 1 <= n <= 20, in the order asked for:
  //  - alpha: A to Z;
  //  - score: the highest score first, and A to Z among equal scores;
  //  - input: as their first entries came.
  // A word's score is the highest of its entries', 0 for an entry without.
  std::vector<std::string> ordered(int n, order sort) const;

  const tally& counts() const { return tally_; }
  std::size_t kept() const;
  std::size_t kept(int n) const { return words_[static_cast<std::size_t>(n)].size(); }

 private:
  struct word_info {
    long long score;
    std::size_t first_seen;  // the position of the word's first entry
  };
  const ascii_folder& folder_;
  std::optional<long long> min_score_;
  std::array<std::unordered_map<std::string, word_info>, MAX_TEMPLATE_LENGTH + 1> words_;
  tally tally_;
};
