/*
 * Turns one dictionary line into a word of capitals with an optional score, or into the reason it
 * is dropped. read_entry trims the line, splits off and parses the score, folds the rest to ASCII,
 * and only then removes punctuation and checks letters and length. The possessive test stands
 * between folding and removal because it needs the apostrophe.
 */
#include "entry.hpp"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <stdexcept>

const char* describe(drop_reason reason) {
  switch (reason) {
    case drop_reason::none:
      return "kept";
    case drop_reason::bad_score:
      return "score is not a whole number";
    case drop_reason::empty_score:
      return "empty score";
    case drop_reason::score_too_large:
      return "score is too large";
    case drop_reason::score_too_small:
      return "score is too small";
    case drop_reason::not_a_to_z:
      return "not A to Z";
    case drop_reason::empty:
      return "empty";
    case drop_reason::too_long:
      return "longer than 20";
    case drop_reason::possessive:
      return "possessive ('s)";
  }
  return "?";
}

// Throws when the transliterator can't be made, so fold uses the pointer without a test.
ascii_folder::ascii_folder() {
  UErrorCode status = U_ZERO_ERROR;
  latin_ascii_.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !latin_ascii_) {
    throw std::runtime_error(std::string("ICU has no Latin-ASCII transliterator: ") +
                             u_errorName(status));
  }
}

ascii_folder::~ascii_folder() = default;

namespace {

bool is_ascii(std::string_view s) {
  for (const unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool is_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    // U8_NEXT moves i past the sequence it reads and makes c negative when that is ill-formed.
    U8_NEXT(p, i, len, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::string ascii_folder::fold(std::string_view line, bool* as_latin1) const {
  if (as_latin1) *as_latin1 = false;
  if (is_ascii(line)) return std::string(line);  // most entries: nothing to fold
  icu::UnicodeString text;
  if (is_utf8(line)) {
    text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
  } else {
    // Each byte is a code point of its own, 0xE9 being é, so this reading can't fail.
    for (const unsigned char c : line) text.append(static_cast<UChar32>(c));  // Latin-1
    if (as_latin1) *as_latin1 = true;
  }
  // One letter may become two, as ß becomes ss, so a length is only meaningful after this.
  latin_ascii_->transliterate(text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// +5 gives 5, but +-5 keeps its plus sign and fails, as does a plus sign alone.
std::optional<long long> parse_whole_number(std::string_view text, bool* out_of_range) {
  // A plus sign as people write it; from_chars takes only a minus.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars passes over all the digits even when the value overflows: 99999999999999999999 is
  // whole but out of range, while 12a stops at the a and is no number.
  const bool whole = !text.empty() && end == text.data() + text.size();
  if (out_of_range) *out_of_range = whole && ec == std::errc::result_out_of_range;
  if (!whole || ec != std::errc()) return std::nullopt;
  return value;
}

namespace {

std::string_view trim_blanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  // For blanks alone, substr would be given npos as its start and throw.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

entry read_entry(std::string_view line, const ascii_folder& folder, int max_length,
                 bool keep_possessives) {
  entry e;
  line = trim_blanks(line);  // so that a blank or tab at the end splits off no empty score
  // The last separator counts: A;B;50 has the score 50 and leaves A;B, whose semicolon then makes
  // it not A to Z.
  const std::size_t split = line.find_last_of(";\t");
  if (split != std::string_view::npos) {
    const std::string_view score = trim_blanks(line.substr(split + 1));
    bool out_of_range = false;
    e.score = parse_whole_number(score, &out_of_range);
    if (!e.score) {
      // The empty test comes first, so that score[0] exists where the sign is read.
      e.reason = score.empty()     ? drop_reason::empty_score
                 : !out_of_range   ? drop_reason::bad_score
                 : score[0] == '-' ? drop_reason::score_too_small
                                   : drop_reason::score_too_large;
      return e;
    }
    line = trim_blanks(line.substr(0, split));
  }
  const std::string folded = folder.fold(line, &e.read_as_latin1);
  // A dictionary lists a word's possessive beside the word: ACTS'S would
  // only give the junk word ACTSS. An apostrophe elsewhere (o'clock, don't)
  // is a word's own.
  if (!keep_possessives && folded.size() > 2 && folded[folded.size() - 2] == '\'' &&
      (folded.back() == 's' || folded.back() == 'S')) {
    e.reason = drop_reason::possessive;
    return e;
  }
  // co-op becomes COOP. A digit, or a byte that folding left outside ASCII, is copied as it is and
  // refused by the next loop.
  for (const char c : folded) {
    if (c == ' ' || c == '-' || c == '\'' || c == '.') continue;
    e.word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const char c : e.word) {
    if (c < 'A' || c > 'Z') {
      e.reason = drop_reason::not_a_to_z;
      return e;
    }
  }
  if (e.word.empty()) {
    e.reason = drop_reason::empty;
  } else if (e.word.size() > static_cast<std::size_t>(max_length)) {
    // The limit applies to the letters left, not to the bytes of the line. An overlong entry with
    // a digit in it has already gone out as not A to Z.
    e.reason = drop_reason::too_long;
  }
  return e;
}
