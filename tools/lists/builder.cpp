/*
 * Merges dictionary lines into sets of distinct words by length and gives each set back sorted.
 * add passes a line through read_entry, the score limit and the merge in turn, and tallies where
 * it stops. ordered sorts pointers into the set for one length and copies the words out last.
 */
#include "builder.hpp"

#include <algorithm>

drop_reason list_builder::add(std::string_view line, bool cut,
                              std::optional<long long> file_score) {
  ++tally_.entries;
  entry e;
  if (cut) {
    e.reason = drop_reason::too_long;
  } else {
    e = read_entry(line, folder_, MAX_TEMPLATE_LENGTH, keep_possessives_);
    tally_.latin1 += e.read_as_latin1;
  }
  if (is_score_fault(e.reason)) {
    ++tally_.score_faults;
    return e.reason;
  }
  if (e.reason != drop_reason::none) {
    ++tally_.dropped[e.reason];
    return e.reason;
  }
  // The entry's own score wins over the file's. With neither, the limit below is not applied and
  // the word is stored with score 0.
  if (!e.score) e.score = file_score;
  if (min_score_ && e.score && *e.score < *min_score_) {
    ++tally_.below_min_score;
    return drop_reason::none;
  }
  const long long score = e.score.value_or(0);
  // read_entry has refused longer words, so the size is a valid index here.
  auto& words = words_[e.word.size()];
  const auto [it, fresh] = words.try_emplace(std::move(e.word), word_info{score, seen_});
  if (fresh) {
    ++seen_;
  } else {
    ++tally_.duplicates;
    // A word that comes with 30 and then 50 ends with 50, but keeps its first_seen.
    it->second.score = std::max(it->second.score, score);
  }
  return drop_reason::none;
}

std::vector<std::string> list_builder::ordered(int n, order sort) const {
  const auto& words = words_[static_cast<std::size_t>(n)];
  std::vector<std::pair<const std::string*, const word_info*>> all;
  all.reserve(words.size());
  for (const auto& [word, info] : words) all.emplace_back(&word, &info);
  // Each order is total, words being distinct: the result never depends on
  // the order the set holds them in.
  std::sort(all.begin(), all.end(), [sort](const auto& a, const auto& b) {
    if (sort == order::input) return a.second->first_seen < b.second->first_seen;
    if (sort == order::score && a.second->score != b.second->score)
      return a.second->score > b.second->score;
    return *a.first < *b.first;
  });
  std::vector<std::string> out;
  out.reserve(all.size());
  for (const auto& [word, info] : all) out.push_back(*word);
  return out;
}

std::size_t list_builder::kept() const {
  std::size_t kept = 0;
  for (const auto& words : words_) kept += words.size();
  return kept;
}
