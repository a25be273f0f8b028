// The list builder's rules past the single entry: which entries are kept,
// how duplicates merge, and the order of each list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry.hpp"
#include "limits.hpp"
#include "word_set.hpp"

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
// only raises its score. Each word takes its letters and a few bytes of
// the set's table, and 8 bytes for its score and 8 for its first position
// only where the order that needs them may be asked for.
class list_builder {
 public:
  // For every order; or, with sort, for that one alone. keep_possessives
  // keeps the entries that read_entry drops as possessives.
  list_builder(const ascii_folder& folder, std::optional<long long> min_score,
               std::optional<order> sort = std::nullopt, bool keep_possessives = false);

  // Takes one line of a dictionary, read in the given encoding; cut means
  // it was too long to be kept whole, and counts as an entry longer than
  // 20. position orders the entries for order::input, and is the count of
  // entries taken before unless given: a line whose file had to be read
  // further before its encoding was known comes later than those behind
  // it. An entry without a score of its own has file_score, when given
  // (that of its whole file). Gives what became of it.
  drop_reason add(std::string_view line, bool cut, text_encoding encoding = text_encoding::utf8,
                  std::optional<std::size_t> position = std::nullopt,
                  std::optional<long long> file_score = std::nullopt);
  // Counts a line that is left out for not being UTF-8 in a UTF-8 file.
  void add_not_utf8() {
    ++tally_.entries;
    ++tally_.not_utf8;
  }

  // Frees what only adding needs, once the last line is added.
  void done_adding() {
    for (length_set& set : lengths_) set.words.release_table();
  }

  // The words of n letters, 1 <= n <= 20, in the order asked for:
  //  - alpha: A to Z;
  //  - score: the highest score first, and A to Z among equal scores;
  //  - input: as their first entries came.
  // A word's score is the highest of its entries', 0 for an entry without.
  // The words are those of word(n, i) for each i given, in order.
  std::vector<std::uint32_t> ordered_indices(int n, order sort) const;
  std::string_view word(int n, std::uint32_t i) const {
    return lengths_[static_cast<std::size_t>(n)].words.at(i);
  }
  // The same as words, for tests and small lists.
  std::vector<std::string> ordered(int n, order sort) const;

  const tally& counts() const { return tally_; }
  std::size_t kept() const;
  std::size_t kept(int n) const { return lengths_[static_cast<std::size_t>(n)].words.size(); }

 private:
  // The words of one length; score[i] and first_seen[i] (the position of
  // its first entry) belong to word i where they are kept.
  struct length_set {
    word_set words;
    std::deque<long long> score;
    std::deque<std::size_t> first_seen;
  };
  const ascii_folder& folder_;
  std::optional<long long> min_score_;
  bool keep_possessives_;
  bool keep_scores_;
  bool keep_positions_;
  std::array<length_set, MAX_TEMPLATE_LENGTH + 1> lengths_;
  tally tally_;
};
