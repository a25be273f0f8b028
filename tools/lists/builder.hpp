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
  std::size_t latin1 = 0;        // entries read as Latin-1, not being UTF-8
};

// The words kept so far, one set for each length. Memory grows with the
// distinct words kept, not with the entries read: a word that comes again
// only raises its score.
class list_builder {
 public:
  // keep_possessives keeps the entries that read_entry drops as possessives.
  list_builder(const ascii_folder& folder, std::optional<long long> min_score,
               bool keep_possessives = false)
      : folder_(folder), min_score_(min_score), keep_possessives_(keep_possessives) {}

  // Takes one line of a dictionary; cut means it was too long to be kept
  // whole, and counts as an entry longer than 20. An entry without a score
  // of its own has file_score, when given (that of its whole file). Gives
  // what became of it.
  drop_reason add(std::string_view line, bool cut,
                  std::optional<long long> file_score = std::nullopt);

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
    std::size_t first_seen;
  };
  const ascii_folder& folder_;
  std::optional<long long> min_score_;
  bool keep_possessives_;
  std::array<std::unordered_map<std::string, word_info>, MAX_TEMPLATE_LENGTH + 1> words_;
  std::size_t seen_ = 0;
  tally tally_;
};
