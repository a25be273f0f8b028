/*
 * Inserting probes the table linearly from the word's hash, and a miss copies the letters into the
 * last chunk. Growing rehashes the stored words, so the chunks alone are enough to rebuild the
 * table.
 */
#include "word_set.hpp"

#include <cstring>
#include <functional>
#include <stdexcept>

std::pair<std::uint32_t, bool> word_set::insert(std::string_view word) {
  // Runs before the mask is taken, since growing changes it, and leaves empty slots so that the
  // probe below ends. With 1024 slots, the insert made at 768 words doubles them.
  if ((size_ + 1) * 4 > table_.size() * 3) grow_table();
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(word)&mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = table_[slot];
    if (held == 0) {
      if (size_ == UINT32_MAX) throw std::length_error("more than 4294967295 words of one length");
      const std::size_t per_chunk = words_per_chunk();
      // With length 5 a chunk holds 13107 words, so index 13107 opens the second at offset 0.
      if (size_ % per_chunk == 0) chunks_.push_back(std::make_unique<char[]>(per_chunk * length_));
      std::memcpy(chunks_.back().get() + size_ % per_chunk * length_, word.data(), length_);
      const auto index = static_cast<std::uint32_t>(size_++);
      table_[slot] = index + 1;
      return {index, true};
    }
    if (at(held - 1) == word) return {held - 1, false};
  }
}

void word_set::grow_table() {
  // Built afresh from the words, which also serves after release_table.
  std::size_t slots = table_.empty() ? 1024 : table_.size() * 2;
  while ((size_ + 1) * 4 > slots * 3) slots *= 2;
  // Frees the old table before the larger one is allocated, so the two never take memory together.
  std::vector<std::uint32_t>().swap(table_);
  table_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < size_; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    // The stored words are distinct, so a free slot is sought without comparing letters.
    std::size_t slot = std::hash<std::string_view>{}(at(index)) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = index + 1;
  }
}
