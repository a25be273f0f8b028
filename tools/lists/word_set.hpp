// The distinct words of one length, each kept once in little more memory
// than its letters: the letters side by side in chunks that are never moved
// or copied, and an open-addressing table of 32-bit indices to find them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class word_set {
 public:
  word_set() = default;  // for words of no letters: one to be assigned
  explicit word_set(std::size_t length) : length_(length) {}

  // Adds word, of the set's length, unless it is there: gives its index,
  // from 0 in the order words were first added, and whether it is new.
  // Throws std::length_error past 2^32 - 1 words.
  std::pair<std::uint32_t, bool> insert(std::string_view word);

  std::string_view at(std::uint32_t index) const {
    const std::size_t per_chunk = words_per_chunk();
    return {chunks_[index / per_chunk].get() + index % per_chunk * length_, length_};
  }
  std::size_t size() const { return size_; }
  // Frees the table once no more words are to be added; an insert after it
  // builds it again.
  void release_table() { std::vector<std::uint32_t>().swap(table_); }

 private:
  static constexpr std::size_t CHUNK_BYTES = std::size_t{64} * 1024;
  std::size_t words_per_chunk() const { return length_ == 0 ? CHUNK_BYTES : CHUNK_BYTES / length_; }
  void grow_table();

  std::size_t length_ = 0;
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
  // index + 1 of the word whose hash leads here, 0 where none; a power of
  // two in size, at most 3/4 full.
  std::vector<std::uint32_t> table_;
};
