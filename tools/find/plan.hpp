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

  // The letter counts: every byte b at least at_least[b] times (-a, -w),
  // and, with a rack (-f), at most at_most[b] times but for `blanks`
  // bytes in all; none of the bytes that `forbidden` marks (-x).
  bool counts = false;
  bool rack = false;
  int blanks = 0;
  std::uint8_t at_least[256] = {};
  std::uint8_t at_most[256] = {};
  bool forbidden[256] = {};
  // The bytes with at_least above 0, which the test goes through.
  unsigned char needed[256] = {};
  int needed_count = 0;

  // Scratch for the counts of one word: all 0 between tests.
  std::uint8_t seen[256] = {};

  // Whether the n bytes at word fit the pattern and every condition. n is
  // one of lengths; word is readable for n bytes.
  bool fits(const char* word, int n);

 private:
  bool fits_pattern(const unsigned char* w, int n) const;
  bool fits_with_digits(const unsigned char* w, int n) const;
  bool fits_counts(const unsigned char* w, int n);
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
