#include "plan.hpp"

#include <bit>

namespace {

constexpr unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

constexpr bool is_vowel(unsigned char c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

// A set of bytes, as a position of the pattern takes them.
struct byte_set {
  bool has[256] = {};
  int count = 0;
  void add(unsigned c) {
    count += has[c] ? 0 : 1;
    has[c] = true;
  }
};

// Reads the set whose [ stands at text[open]; on success, end is the
// position of its ].
plan_error read_set(std::string_view text, std::size_t open, byte_set& set, std::size_t& end) {
  std::size_t i = open + 1;
  bool negated = false;
  if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
    negated = true;
    ++i;
  }
  byte_set listed;
  for (; i < text.size() && text[i] != ']'; ++i) {
    const unsigned char first = upper(static_cast<unsigned char>(text[i]));
    if (i + 2 < text.size() && text[i + 1] == '-' && text[i + 2] != ']') {
      const unsigned char last = upper(static_cast<unsigned char>(text[i + 2]));
      if (last < first) return {"a range in the pattern runs backwards", i};
      for (unsigned c = first; c <= last; ++c) listed.add(c);
      i += 2;
    } else {
      listed.add(first);
    }
  }
  if (i >= text.size()) return {"a [ in the pattern is not closed", open};
  if (listed.count == 0) return {"a set in the pattern is empty", open};
  for (unsigned c = 0; c < 256; ++c) {
    if (listed.has[c] != negated) set.add(c);
  }
  end = i;
  return {};
}

}  // namespace

plan_error add_pattern(find_plan& plan, std::string_view text) {
  plan.has_pattern = true;
  plan.has_condition = true;
  if (text.empty()) return {"the pattern is empty", 0};
  int t = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = upper(static_cast<unsigned char>(text[i]));
    if (c == '*') {
      // Runs in a row are one run.
      if (t == 0 || (plan.runs >> (t - 1) & 1) == 0) plan.runs |= std::uint64_t{1} << t++;
      continue;
    }
    if (plan.positions == MAX_TEMPLATE_LENGTH) {
      return {"the pattern has more than 20 positions", i};
    }
    byte_set set;
    std::uint8_t digit = find_plan::NO_DIGIT;
    if (c == '?' || c == '.' || (c >= '0' && c <= '9')) {
      for (unsigned b = 0; b < 256; ++b) set.add(b);
      if (c >= '0' && c <= '9') digit = static_cast<std::uint8_t>(c - '0');
    } else if (c == '@' || c == '#') {
      for (unsigned b = 'A'; b <= 'Z'; ++b) {
        const bool vowel = is_vowel(static_cast<unsigned char>(b));
        if ((c == '@') == vowel) set.add(b);
      }
    } else if (c == '[') {
      std::size_t end = 0;
      if (const plan_error e = read_set(text, i, set, end)) return e;
      i = end;
    } else {
      set.add(c);
    }
    for (unsigned b = 0; b < 256; ++b) {
      if (set.has[b]) plan.accept[b] |= std::uint64_t{1} << t;
    }
    plan.literal[t] = -1;
    if (set.count == 1 && digit == find_plan::NO_DIGIT) {
      for (unsigned b = 0; b < 256; ++b) {
        if (set.has[b]) plan.literal[t] = static_cast<std::int16_t>(b);
      }
    }
    plan.digit[t] = digit;
    plan.has_digits |= digit != find_plan::NO_DIGIT;
    if (digit != find_plan::NO_DIGIT) plan.digit_tokens |= std::uint64_t{1} << t;
    ++plan.positions;
    ++t;
  }
  plan.tokens = t;
  for (int k = t - 1; k >= 0; --k) {
    plan.positions_from[k] =
        static_cast<std::uint8_t>(plan.positions_from[k + 1] + ((plan.runs >> k & 1) == 0 ? 1 : 0));
    for (int d = 0; d < 10; ++d) plan.digits_from[k][d] = plan.digits_from[k + 1][d];
    if ((plan.digit_tokens >> k & 1) != 0) ++plan.digits_from[k][plan.digit[k]];
  }
  if (plan.runs == 0) {
    plan.before_first_run = plan.positions;
    plan.lengths &= std::uint32_t{1} << plan.positions;
  } else {
    plan.before_first_run = std::countr_zero(plan.runs);
    plan.after_last_run = t - 1 - (63 - std::countl_zero(plan.runs));
    plan.lengths &= ALL_LENGTHS & ~((std::uint32_t{1} << plan.positions) - 1);
  }
  return {};
}

plan_error add_letters(find_plan& plan, letters_use use, std::string_view letters) {
  plan.has_condition = true;
  const bool blanks_allowed = use == letters_use::anagram || use == letters_use::from;
  if (letters.empty()) return {"no letters given", 0};
  std::uint8_t count[256] = {};
  int blanks = 0;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const unsigned char c = upper(static_cast<unsigned char>(letters[i]));
    if (c == '?' && blanks_allowed) {
      ++blanks;
    } else if (c >= 'A' && c <= 'Z') {
      if (count[c] < 255) ++count[c];
    } else {
      return {blanks_allowed ? "only letters and ? are taken here" : "only letters are taken here",
              i};
    }
    if ((use == letters_use::anagram || use == letters_use::with) && i == MAX_TEMPLATE_LENGTH) {
      return {"no word has more than 20 letters", i};
    }
  }
  plan.counts = true;
  const auto n = static_cast<int>(letters.size());
  switch (use) {
    case letters_use::anagram:
    case letters_use::with:
      if (use == letters_use::with)
        plan.with_letter = upper(static_cast<unsigned char>(letters[0]));
      for (unsigned c = 0; c < 256; ++c) {
        if (count[c] > plan.at_least[c]) plan.at_least[c] = count[c];
      }
      if (use == letters_use::anagram) plan.lengths &= std::uint32_t{1} << n;
      break;
    case letters_use::from:
      plan.rack = true;
      plan.blanks = blanks;
      for (unsigned c = 0; c < 256; ++c) plan.at_most[c] = count[c];
      if (n < MAX_TEMPLATE_LENGTH) plan.lengths &= (std::uint32_t{1} << (n + 1)) - 1;
      break;
    case letters_use::without:
      for (unsigned c = 0; c < 256; ++c) plan.forbidden[c] |= count[c] > 0;
      break;
  }
  plan.needed_count = 0;
  for (unsigned c = 0; c < 256; ++c) {
    if (plan.at_least[c] > 0) plan.needed[plan.needed_count++] = static_cast<unsigned char>(c);
    // A letter both asked for and barred: no word fits.
    if (plan.at_least[c] > 0 && plan.forbidden[c]) plan.lengths = 0;
  }
  plan.pack_counts();
  return {};
}

void find_plan::pack_counts() {
  packed = false;
  int fields = 0;
  int field_of[256];
  for (unsigned c = 0; c < 256; ++c) {
    field_of[c] = -1;
    if (!forbidden[c] && (at_least[c] > 0 || (rack && at_most[c] > 0))) field_of[c] = fields++;
  }
  // Those, the barred bytes and every other byte.
  if (fields + 2 > FIELDS) return;
  barred_field = fields;
  packed_blanks = rack ? blanks : MAX_TEMPLATE_LENGTH;
  const int other_field = fields + 1;
  need = 0;
  allow = 0;
  for (unsigned c = 0; c < 256; ++c) {
    const int f = forbidden[c] ? barred_field : field_of[c] >= 0 ? field_of[c] : other_field;
    add[c] = std::uint64_t{1} << (FIELD_BITS * f);
    if (field_of[c] >= 0) {
      need |= std::uint64_t{at_least[c]} << (FIELD_BITS * f);
      // No word holds more than 20 of a letter: a rack's more allow no more.
      const unsigned most = at_most[c] < MAX_TEMPLATE_LENGTH ? at_most[c] : MAX_TEMPLATE_LENGTH;
      if (rack) allow |= std::uint64_t{most} << (FIELD_BITS * f);
    }
  }
  packed = true;
}

plan_error add_lengths(find_plan& plan, std::string_view text) {
  plan.has_condition = true;
  // Each bound: digits giving 1 to 20.
  std::size_t i = 0;
  auto bound = [&](int& value) -> plan_error {
    const std::size_t start = i;
    value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (value <= MAX_TEMPLATE_LENGTH) value = value * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) return {"a length is a number from 1 to 20, or two joined by -", i};
    if (value < 1 || value > MAX_TEMPLATE_LENGTH) return {"a length is from 1 to 20", start};
    return {};
  };
  int low = 0;
  if (const plan_error e = bound(low)) return e;
  int high = low;
  if (i < text.size() && text[i] == '-') {
    ++i;
    const std::size_t start = i;
    if (const plan_error e = bound(high)) return e;
    if (high < low) return {"the lengths run backwards", start};
  }
  if (i != text.size()) return {"a length is a number from 1 to 20, or two joined by -", i};
  plan.lengths &= ((std::uint32_t{1} << (high + 1)) - 1) & ~((std::uint32_t{1} << low) - 1);
  return {};
}

int fixed_bytes_at_length(const find_plan& plan, int n, std::uint8_t* position,
                          unsigned char* byte) {
  int count = 0;
  auto add = [&](int token, int at) {
    if (plan.literal[token] < 0) return;
    position[count] = static_cast<std::uint8_t>(at);
    byte[count] = static_cast<unsigned char>(plan.literal[token]);
    ++count;
  };
  if (!plan.has_pattern) return 0;
  for (int t = 0; t < plan.before_first_run; ++t) add(t, t);
  for (int k = 0; k < plan.after_last_run; ++k) {
    add(plan.tokens - plan.after_last_run + k, n - plan.after_last_run + k);
  }
  return count;
}

int letters_outside_at_length(const find_plan& plan, int n, std::uint32_t& letters) {
  letters = 0;
  if (!plan.counts) return -1;
  int needed = 0;
  for (unsigned c = 'A'; c <= 'Z'; ++c) {
    const bool in_rack = plan.at_most[c] > 0 && !plan.forbidden[c];
    if (plan.rack ? in_rack : plan.at_least[c] > 0) letters |= std::uint32_t{1} << (c - 0x40);
    needed += plan.at_least[c];
  }
  if (plan.rack) return plan.blanks;
  if (needed == 0 || needed > n) return -1;
  return n - needed;
}

bool within_outside_fits(const find_plan& plan, int n) {
  if (plan.has_pattern || !plan.counts || !plan.rack || n > plan.blanks + 1) return false;
  for (unsigned c = 0; c < 256; ++c) {
    if (plan.at_least[c] > 0 || plan.forbidden[c]) return false;
  }
  return true;
}

bool find_plan::fits_tokens_from(int t, const unsigned char* w, int n) const {
  // The tokens as states: bit t set while token t may be the next to
  // match. A run stays where it is on any byte, and lets the next token be
  // next at once; runs never stand in a row.
  std::uint64_t next = std::uint64_t{1} << t;
  next |= (next & runs) << 1;
  for (int i = 0; i < n && next != 0; ++i) {
    next = ((next & accept[w[i]]) << 1) | (next & runs);
    next |= (next & runs) << 1;
  }
  return (next >> tokens & 1) != 0;
}

bool find_plan::fits_pattern(const unsigned char* w, int n) const {
  if (runs == 0) {
    // One position a byte.
    for (int i = 0; i < n; ++i) {
      if ((accept[w[i]] >> i & 1) == 0) return false;
    }
  } else if (!fits_tokens_from(0, w, n)) {
    return false;
  }
  return !has_digits || fits_with_digits(w, n);
}

namespace {

// Whether the bytes w[i, n) hold enough of each digit's byte for the
// digits of the tokens from t on: as many of a bound digit's byte, and of
// some one byte for a digit not yet bound. Where they don't, no way of
// matching the runs can fit, and trying each way costs a time that grows
// with the number of runs.
bool enough_for_digits(const find_plan& p, int t, int i, const unsigned char* w, int n,
                       const int* bound) {
  int most = -1;  // the most times one byte stands in w[i, n), once needed
  for (int d = 0; d < 10; ++d) {
    const int need = p.digits_from[t][d];
    if (need == 0) continue;
    if (bound[d] >= 0) {
      int have = 0;
      for (int k = i; k < n; ++k) have += w[k] == bound[d];
      if (have < need) return false;
    } else if (need > 1) {
      for (int k = i; k < n && most < need; ++k) {
        int have = 0;
        for (int j = k; j < n; ++j) have += w[j] == w[k];
        if (have > most) most = have;
      }
      if (most < need) return false;
    }
  }
  return true;
}

// The digits' test, where runs move the positions: each way of matching,
// tried in turn. bound[d] is the byte digit d stands for, or -1.
bool match_from(const find_plan& p, int t, int i, const unsigned char* w, int n, int* bound) {
  if (t == p.tokens) return i == n;
  // Too few bytes left for the positions; or no digit left, where the
  // states above decide at once.
  if (n - i < p.positions_from[t]) return false;
  if ((p.digit_tokens >> t) == 0) return p.fits_tokens_from(t, w + i, n - i);
  if ((p.runs >> t & 1) != 0) {
    if (!enough_for_digits(p, t + 1, i, w, n, bound)) return false;
    for (int k = i; k <= n; ++k) {
      if (match_from(p, t + 1, k, w, n, bound)) return true;
    }
    return false;
  }
  if (i == n || (p.accept[w[i]] >> t & 1) == 0) return false;
  const int d = p.digit[t];
  if (d == find_plan::NO_DIGIT) return match_from(p, t + 1, i + 1, w, n, bound);
  if (bound[d] >= 0) return bound[d] == w[i] && match_from(p, t + 1, i + 1, w, n, bound);
  for (int e = 0; e < 10; ++e) {
    if (bound[e] == w[i]) return false;
  }
  bound[d] = w[i];
  const bool fit = match_from(p, t + 1, i + 1, w, n, bound);
  bound[d] = -1;
  return fit;
}

}  // namespace

bool find_plan::fits_with_digits(const unsigned char* w, int n) const {
  int bound[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  if (runs != 0) return match_from(*this, 0, 0, w, n, bound);
  // Without runs, token i is position i.
  for (int i = 0; i < n; ++i) {
    const int d = digit[i];
    if (d == NO_DIGIT) continue;
    if (bound[d] < 0) {
      for (int e = 0; e < 10; ++e) {
        if (bound[e] == w[i]) return false;
      }
      bound[d] = w[i];
    } else if (bound[d] != w[i]) {
      return false;
    }
  }
  return true;
}

bool find_plan::fits_counts_by_byte(const unsigned char* w, int n) {
  int over = 0;
  bool barred = false;
  for (int i = 0; i < n; ++i) {
    const unsigned char b = w[i];
    ++seen[b];
    over += rack && seen[b] > at_most[b];
    barred |= forbidden[b];
  }
  bool fit = !barred && over <= blanks;
  for (int k = 0; k < needed_count && fit; ++k) fit = seen[needed[k]] >= at_least[needed[k]];
  for (int i = 0; i < n; ++i) seen[w[i]] = 0;
  return fit;
}
