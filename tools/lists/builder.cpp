#include "builder.hpp"

#include <algorithm>

list_builder::list_builder(const ascii_folder& folder, std::optional<long long> min_score,
                           std::optional<order> sort, bool keep_possessives)
    : folder_(folder),
      min_score_(min_score),
      keep_possessives_(keep_possessives),
      keep_scores_(!sort || *sort == order::score),
      keep_positions_(!sort || *sort == order::input) {
  for (std::size_t n = 0; n < lengths_.size(); ++n) lengths_[n].words = word_set(n);
}

drop_reason list_builder::add(std::string_view line, bool cut, text_encoding encoding,
                              std::optional<std::size_t> position,
                              std::optional<long long> file_score) {
  const std::size_t at = position.value_or(tally_.entries);
  ++tally_.entries;
  entry e;
  if (cut) {
    e.reason = drop_reason::too_long;
  } else {
    e = read_entry(line, folder_, MAX_TEMPLATE_LENGTH, encoding, keep_possessives_);
  }
  if (is_score_fault(e.reason)) {
    ++tally_.score_faults;
    return e.reason;
  }
  if (e.reason != drop_reason::none) {
    ++tally_.dropped[e.reason];
    return e.reason;
  }
  if (!e.score) e.score = file_score;
  if (min_score_ && e.score && *e.score < *min_score_) {
    ++tally_.below_min_score;
    return drop_reason::none;
  }
  const long long score = e.score.value_or(0);
  length_set& set = lengths_[e.word.size()];
  const auto [index, fresh] = set.words.insert(e.word);
  if (fresh) {
    if (keep_scores_) set.score.push_back(score);
    if (keep_positions_) set.first_seen.push_back(at);
  } else {
    ++tally_.duplicates;
    if (keep_scores_) set.score[index] = std::max(set.score[index], score);
    if (keep_positions_) set.first_seen[index] = std::min(set.first_seen[index], at);
  }
  return drop_reason::none;
}

std::vector<std::uint32_t> list_builder::ordered_indices(int n, order sort) const {
  const length_set& set = lengths_[static_cast<std::size_t>(n)];
  std::vector<std::uint32_t> all(set.words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
  // Each order is total, words being distinct: the result never depends on
  // the order the set holds them in. Without positions kept, the words
  // stand as they were first added.
  if (sort == order::input && !keep_positions_) return all;
  if (sort == order::score && !keep_scores_) sort = order::alpha;
  std::sort(all.begin(), all.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (sort == order::input) return set.first_seen[a] < set.first_seen[b];
    if (sort == order::score && set.score[a] != set.score[b]) return set.score[a] > set.score[b];
    return set.words.at(a) < set.words.at(b);
  });
  return all;
}

std::vector<std::string> list_builder::ordered(int n, order sort) const {
  std::vector<std::string> out;
  for (const std::uint32_t i : ordered_indices(n, sort)) out.emplace_back(word(n, i));
  return out;
}

std::size_t list_builder::kept() const {
  std::size_t kept = 0;
  for (const length_set& set : lengths_) kept += set.words.size();
  return kept;
}
