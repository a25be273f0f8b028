// quintaro-find's search plan: the pattern and the conditions of the
// command line, compiled once into tables, and the test of one word
// against them, a few table look-ups a byte and nothing allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "limits.hpp"

// What is wrong with a text of the command line, and at which of its bytes:
// the caret goes under text[at]. No fault while message is nullptr.
struct plan_error {
  const char* message = nullptr;
  std::size_t at = 0;
  explicit operator bool() const { return message != nullptr; }
};

// Which option a LETTERS text is given to.
enum class letters_use { anagram, from, with, without };

// Every length a word can have, bit n for n bytes (1 to 20).
inline constexpr std::uint32_t ALL_LENGTHS =
    ((std::uint32_t{1} << (MAX_TEMPLATE_LENGTH + 1)) - 1) & ~1u;

// The packed counts' fields (find_plan::add): 6 bits each, ten in a word.
inline constexpr int FIELD_BITS = 6;
inline constexpr int FIELDS = 10;
// The top bit of each field: with it set, a field of at most 20 less a
// value of at most 20 borrows nothing from the next.
inline constexpr std::uint64_t FIELD_TOPS = 0x0820820820820820;
inline constexpr std::uint64_t FIELD_ONES = 0x0041041041041041;
static_assert(FIELD_TOPS == FIELD_ONES << (FIELD_BITS - 1));

struct find_plan {
  // A pattern has at most 20 positions, and between them, and before and
  // after, runs (*), one for any run of *s in a row: at most 41 tokens.
  static constexpr int MAX_TOKENS = 2 * MAX_TEMPLATE_LENGTH + 1;
  static constexpr std::uint8_t NO_DIGIT = 0xff;

  // The lengths a fitting word can have: bit n for n bytes.
  std::uint32_t lengths = ALL_LENGTHS;
  // Whether a pattern, and whether any condition at all, was given.
  bool has_pattern = false;
  bool has_condition = false;

  // The pattern as tokens in order, each a position (one byte) or a run.
  int tokens = 0;
  int positions = 0;         // tokens that are positions
  int before_first_run = 0;  // positions ahead of the first run (all, without one)
  int after_last_run = 0;    // positions behind the last run (0 without one)
  std::uint64_t runs = 0;    // bit t: token t is a run
  // Bit t of accept[b]: position token t takes byte b. Never a run's bit.
  std::uint64_t accept[256] = {};
  // The one byte a position takes where it takes one alone (a letter, or
  // any byte written as itself), else -1: the bulk pass looks for these.
  std::int16_t literal[MAX_TOKENS] = {};
  // The digit (0 to 9) a position token stands for, else NO_DIGIT.
  std::uint8_t digit[MAX_TOKENS] = {};
  bool has_digits = false;
  // Bit t: token t is a digit; of tokens_of_digit[d]: token t is digit d.
  // How many positions stand from token t on.
  std::uint64_t digit_tokens = 0;
  std::uint64_t tokens_of_digit[10] = {};
  std::uint8_t positions_from[MAX_TOKENS + 1] = {};
  // How many tokens from token t on stand for digit d.
  std::uint8_t digits_from[MAX_TOKENS + 1][10] = {};

  // The letter counts: every byte b at least at_least[b] times (-a, -w),
  // and, with a rack (-f), at most at_most[b] times but for `blanks`
  // bytes in all; none of the bytes that `forbidden` marks (-x).
  bool counts = false;
  bool rack = false;
  int blanks = 0;
  std::uint8_t at_least[256] = {};
  std::uint8_t at_most[256] = {};
  bool forbidden[256] = {};
  // The first letter -w names, or 0: a text every fitting word holds.
  unsigned char with_letter = 0;
  // The bytes with at_least above 0, which the test goes through.
  unsigned char needed[256] = {};
  int needed_count = 0;

  // The same counts as 6-bit fields of one word, where they fit: each
  // letter of interest a field, the bytes -x bars one, every other byte
  // one. add[b] is 1 in b's field; a word's counts are the sum of its
  // bytes' add. need and allow hold at_least and at_most by field.
  bool packed = false;
  std::uint64_t add[256] = {};
  std::uint64_t need = 0;
  std::uint64_t allow = 0;
  int barred_field = 0;
  int packed_blanks = 0;  // blanks with a rack, else more than any word holds

  // Scratch for the counts of one word: all 0 between tests.
  std::uint8_t seen[256] = {};

  // Whether the n bytes at word fit the pattern and every condition. n is
  // one of lengths; word is readable for n bytes.
  // Inline, with the packed counts: the pass calls it for every word.
  bool fits(const char* word, int n) {
    const auto* w = reinterpret_cast<const unsigned char*>(word);
    if (has_pattern && !fits_pattern(w, n)) return false;
    if (!counts) return true;
    return packed ? fits_packed_counts(w, n) : fits_counts_by_byte(w, n);
  }

  // Makes the packed counts from the counts above, where they fit.
  void pack_counts();

  // Whether the n bytes at w fit the tokens from t on, digits aside.
  bool fits_tokens_from(int t, const unsigned char* w, int n) const;

  // Whether the n bytes at w fit the packed counts: for a plan of those
  // alone, whether they fit the plan.
  bool fits_packed_counts(const unsigned char* w, int n) const;
  // The packed counts of the n bytes at w: the sum of their add.
  std::uint64_t packed_sum(const unsigned char* w, int n) const;
  // Whether a word whose packed counts are sum fits them.
  bool counts_fit(std::uint64_t sum) const;

  // counts_fit's test alone, a value to hold in locals where stores
  // through a byte pointer would make the plan's fields be read again.
  struct packed_test {
    std::uint64_t need = 0;
    std::uint64_t allow = 0;
    int barred_field = 0;
    int packed_blanks = 0;
    bool fits(std::uint64_t sum) const;
  };
  packed_test packed_test_of() const { return {need, allow, barred_field, packed_blanks}; }

 private:
  bool fits_pattern(const unsigned char* w, int n) const;
  bool fits_with_digits(const unsigned char* w, int n) const;
  bool fits_counts_by_byte(const unsigned char* w, int n);
};

// The parts of a plan, each from its text on the command line; a fault
// leaves the plan unfit for use. Letters are taken as upper case.
plan_error add_pattern(find_plan& plan, std::string_view pattern);
plan_error add_letters(find_plan& plan, letters_use use, std::string_view letters);
plan_error add_lengths(find_plan& plan, std::string_view lengths);

// For the bulk pass: the positions of the bytes that every fitting word of
// n bytes has there, as literal says, with the bytes themselves.
int fixed_bytes_at_length(const find_plan& plan, int n, std::uint8_t* position,
                          unsigned char* byte);

// Whether every word of a length the plan takes fits it once it has the
// bytes that fixed_bytes_at_length gives at their places: a pattern whose
// other positions take any byte (?, a digit aside), with or without runs,
// and no condition on the letters. (Its runs leave the positions between
// them room in every such word: the plan takes no shorter one.)
bool fixed_bytes_decide(const find_plan& plan);

// For the bulk pass: at most how many bytes of a fitting word of n bytes
// stand outside letters (bit k for the byte 0x40 + k), or -1 where the plan
// bounds none: the bytes beyond a rack's letters, each taking a blank; or
// those beyond the letters a word must hold, which take the rest.
int letters_outside_at_length(const find_plan& plan, int n, std::uint32_t& letters);

// Whether every word of n bytes within that bound fits the plan: a rack
// alone, and n at most one more than its blanks (a word that holds one of
// the rack's letters takes it from the rack, and blanks for the rest). With
// n at most the blanks, every word of n bytes fits.
bool within_outside_fits(const find_plan& plan, int n);

inline bool find_plan::fits_packed_counts(const unsigned char* w, int n) const {
  return counts_fit(packed_sum(w, n));
}

inline std::uint64_t find_plan::packed_sum(const unsigned char* w, int n) const {
  std::uint64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += add[w[i]];
  return sum;
}

inline bool find_plan::counts_fit(std::uint64_t sum) const { return packed_test_of().fits(sum); }

inline bool find_plan::packed_test::fits(std::uint64_t sum) const {
  // Without a branch between the tests: which way a word goes is as good
  // as random in a list.
  const bool none_barred = (sum >> (FIELD_BITS * barred_field) & 63) == 0;
  // Each field, its top bit set, less what it needs: the top bit stays
  // where the word holds enough.
  const bool enough = (((sum | FIELD_TOPS) - need) & FIELD_TOPS) == FIELD_TOPS;
  // Less what the rack allows: where the top bit stays, the rest is how
  // many the word holds over it; their sum is in the top field. (Without a
  // rack, allow is 0 and blanks the most a word can hold.)
  const std::uint64_t left = (sum | FIELD_TOPS) - allow;
  const std::uint64_t over = left & ((left & FIELD_TOPS) >> (FIELD_BITS - 1)) * 31;
  const bool within =
      static_cast<int>((over * FIELD_ONES) >> (FIELD_BITS * (FIELDS - 1)) & 63) <= packed_blanks;
  return none_barred & enough & within;
}
