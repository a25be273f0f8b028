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
// position of its ]. A ] first in the set (behind ! or ^ too) is one of
// its bytes, as in grep and the shells: []] and [!]] are sets of one.
plan_error read_set(std::string_view text, std::size_t open, byte_set& set, std::size_t& end) {
  std::size_t i = open + 1;
  bool negated = false;
  if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
    negated = true;
    ++i;
  }
  const std::size_t first_member = i;
  byte_set listed;
  for (; i < text.size() && (text[i] != ']' || i == first_member); ++i) {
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
  // A set whose first ] no other closes, as [] or [!] alone: one meant
  // empty, more likely than one meant to hold a ].
  if (i >= text.size() && first_member < text.size() && text[first_member] == ']') {
    return {"a set in the pattern is empty", open};
  }
  if (i >= text.size()) return {"a [ in the pattern is not closed", open};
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
    if (digit != find_plan::NO_DIGIT) {
      plan.digit_tokens |= std::uint64_t{1} << t;
      plan.tokens_of_digit[digit] |= std::uint64_t{1} << t;
    }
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

bool fixed_bytes_decide(const find_plan& plan) {
  if (plan.counts || plan.has_digits) return false;
  const int after_from = plan.tokens - plan.after_last_run;
  for (int t = 0; t < plan.tokens; ++t) {
    if ((plan.runs >> t & 1) != 0) continue;
    const bool at_its_place = t < plan.before_first_run || t >= after_from;
    if (plan.literal[t] >= 0 && at_its_place) continue;
    for (unsigned b = 0; b < 256; ++b) {
      if ((plan.accept[b] >> t & 1) == 0) return false;
    }
  }
  return true;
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

// The digits' test, where runs move the positions. The plain search
// first, each way of matching tried in turn, for a few steps: most words
// are decided in them. Then the careful one, for a word made to have
// many ways: each digit of two tokens or more is bound first, to each
// byte of the word in turn, and then the ways are tried. Before the ways
// of a run, the rest of the word must fit what is bound so far: the
// states once more, a bound digit's tokens taking its byte alone and an
// unbound digit's any byte no digit has, each only where the bytes beside
// it agree with the digits' tokens beside it between the same runs (a
// word fails *9647* where no four bytes in a row differ); and each
// unbound digit needs a byte of its own, standing where its tokens may
// stand as often as they need it (a matching). With every digit ahead bound, that test is exact.
// The runs whose ways all failed are remembered by what decides the rest
// (the token, the place, the bytes of the digits ahead and those of the
// others that stand ahead), so that no state is tried twice. The worst
// words found take a few thousand steps (bench/README.md).
class digit_search {
 public:
  // memo_ is left unset: a slot is read only once filled_ marks it.
  // cppcheck-suppress uninitMemberVar
  digit_search(const find_plan& p, const unsigned char* w, int n) : p_(p), w_(w), n_(n) {}

  // Whether the word fits: the plain search first, then the careful one.
  bool fits() {
    int byte[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const int fit = plain(0, 0, byte);
    if (fit >= 0) return fit == 1;
    return prepare() && bind_repeated(0);
  }

 private:
  static constexpr int PLAIN_STEPS = 100;

  // Makes the kinds and what each byte may stand for; false where the
  // word holds fewer kinds than the pattern has digits, each of which
  // needs one of its own.
  bool prepare() {
    // Each byte by the place where it first stands: at most 20 kinds.
    int kinds = 0;
    for (int k = 0; k < n_; ++k) {
      kind_[k] = static_cast<std::uint8_t>(k);
      for (int j = 0; j < k; ++j) {
        if (w_[j] == w_[k]) {
          kind_[k] = kind_[j];
          break;
        }
      }
    }
    for (int k = n_ - 1; k >= 0; --k) {
      kinds_from_[k] = kinds_from_[k + 1] | std::uint32_t{1} << kind_[k];
      kinds += kind_[k] == k;
    }
    int digits = 0;
    for (int d = 0; d < 10; ++d) digits += p_.tokens_of_digit[d] != 0;
    if (kinds < digits) return false;
    // Between two runs the tokens stand side by side: a digit's token at
    // k puts each digit's token j before it at k - j, so the byte at k
    // may stand for it only where it is the same kind as those of the same
    // digit and another kind than those of the others.
    for (int k = 0; k < n_; ++k) accepts_[k] = p_.accept[w_[k]];
    for (std::uint64_t left = p_.digit_tokens; left != 0; left &= left - 1) {
      const int t = std::countr_zero(left);
      for (int j = 1; j <= t && (p_.runs >> (t - j) & 1) == 0; ++j) {
        if ((p_.digit_tokens >> (t - j) & 1) == 0) continue;
        const bool same = p_.digit[t - j] == p_.digit[t];
        for (int k = j; k < n_; ++k) {
          if ((kind_[k - j] == kind_[k]) != same) accepts_[k] &= ~(std::uint64_t{1} << t);
        }
      }
    }
    return true;
  }

  // The plain search, each way tried in turn, for at most PLAIN_STEPS
  // steps: most words are decided in a few. 1 where the word fits, 0
  // where it doesn't, -1 where the steps ran out. byte[d] is the byte
  // digit d is bound to, or -1.
  int plain(int t, int i, int* byte) {
    if (--steps_ < 0) return -1;
    if (t == p_.tokens) return i == n_ ? 1 : 0;
    if (n_ - i < p_.positions_from[t]) return 0;
    if ((p_.digit_tokens >> t) == 0) return p_.fits_tokens_from(t, w_ + i, n_ - i) ? 1 : 0;
    if ((p_.runs >> t & 1) != 0) {
      for (int k = i; k <= n_; ++k) {
        const int fit = plain(t + 1, k, byte);
        if (fit != 0) return fit;
      }
      return 0;
    }
    if (i == n_ || (p_.accept[w_[i]] >> t & 1) == 0) return 0;
    const int d = p_.digit[t];
    if (d == find_plan::NO_DIGIT) return plain(t + 1, i + 1, byte);
    if (byte[d] >= 0) return byte[d] == w_[i] ? plain(t + 1, i + 1, byte) : 0;
    for (int e = 0; e < 10; ++e) {
      if (byte[e] == w_[i]) return 0;
    }
    byte[d] = w_[i];
    const int fit = plain(t + 1, i + 1, byte);
    byte[d] = -1;
    return fit;
  }

  // Binds the digits of two tokens or more, from digit d on, to each
  // kind in turn that may fit, and then matches the rest: a fault of such
  // a digit is then found once, before the ways of the others.
  bool bind_repeated(int d) {
    while (d < 10 && p_.digits_from[0][d] < 2) ++d;
    int unbound = 0;
    if (!may_fit(0, 0, unbound)) return false;
    if (d == 10) return unbound == 0 || from(0, 0);
    for (int k = 0; k < n_; ++k) {
      if (kind_[k] != k || owner_of(k) >= 0) continue;
      bound_[d] = k;
      const bool fit = bind_repeated(d + 1);
      bound_[d] = -1;
      if (fit) return true;
    }
    return false;
  }

  bool from(int t, int i) {
    if (t == p_.tokens) return i == n_;
    if (n_ - i < p_.positions_from[t]) return false;
    if ((p_.runs >> t & 1) != 0) {
      int unbound = 0;
      std::uint32_t starts = 0;
      if (!may_fit(t, i, unbound, &starts)) return false;
      if (unbound == 0) return true;
      const state_key key = key_of(t, i);
      if (failed_before(key)) return false;
      for (; starts != 0; starts &= starts - 1) {
        if (from(t + 1, std::countr_zero(starts))) return true;
      }
      remember_failed(key);
      return false;
    }
    if (i == n_ || (p_.accept[w_[i]] >> t & 1) == 0) return false;
    const int d = p_.digit[t];
    if (d == find_plan::NO_DIGIT) return from(t + 1, i + 1);
    if (bound_[d] >= 0) return bound_[d] == kind_[i] && from(t + 1, i + 1);
    for (int e = 0; e < 10; ++e) {
      if (bound_[e] == kind_[i]) return false;
    }
    bound_[d] = kind_[i];
    const bool fit = from(t + 1, i + 1);
    bound_[d] = -1;
    return fit;
  }

  int owner_of(int kind) const {
    for (int d = 0; d < 10; ++d) {
      if (bound_[d] == kind) return d;
    }
    return -1;
  }

  struct state_key {
    std::uint64_t digits;  // 5 bits a digit: 1 + the kind it is bound to, 0 unbound
    std::uint64_t rest;    // the kinds other digits hold, the token and the place
  };
  static constexpr int MEMO_SIZE = 1024;

  // Whether w[i, n) may fit the tokens from t on, with the digits bound
  // so far; unbound is how many digits among those tokens are not. Where
  // some are, and t is a run, starts gets bit k for each place k where
  // the token behind the run may stand.
  bool may_fit(int t, int i, int& unbound, std::uint32_t* starts = nullptr) const {
    std::uint64_t unbound_tokens = 0;
    int unbound_digit[10];
    unbound = 0;
    for (int d = 0; d < 10; ++d) {
      if (p_.digits_from[t][d] == 0 || bound_[d] >= 0) continue;
      unbound_tokens |= p_.tokens_of_digit[d];
      unbound_digit[unbound++] = d;
    }
    int owner[MAX_TEMPLATE_LENGTH];
    for (int k = 0; k < n_; ++k) owner[k] = -1;
    for (int d = 0; d < 10; ++d) {
      if (bound_[d] >= 0) owner[bound_[d]] = d;
    }
    // The tokens each byte may stand for, and the states before it.
    std::uint64_t takes[MAX_TEMPLATE_LENGTH];
    std::uint64_t before[MAX_TEMPLATE_LENGTH + 1];
    std::uint64_t next = std::uint64_t{1} << t;
    next |= (next & p_.runs) << 1;
    for (int k = i; k < n_; ++k) {
      const int d = owner[kind_[k]];
      takes[k] =
          accepts_[k] & (~p_.digit_tokens | (d >= 0 ? p_.tokens_of_digit[d] : unbound_tokens));
      before[k] = next;
      next = ((next & takes[k]) << 1) | (next & p_.runs);
      next |= (next & p_.runs) << 1;
    }
    if ((next >> p_.tokens & 1) == 0) return false;
    if (unbound == 0) return true;
    // Where an unbound digit's tokens may stand on some way to the end:
    // the kinds it may take, each as often as its tokens ahead need.
    int u_of_digit[10] = {};
    for (int u = 0; u < unbound; ++u) u_of_digit[unbound_digit[u]] = u;
    std::uint32_t kinds[10] = {};
    std::uint8_t count[10][MAX_TEMPLATE_LENGTH];
    bool repeated = false;
    for (int u = 0; u < unbound; ++u) {
      if (p_.digits_from[t][unbound_digit[u]] < 2) continue;
      repeated = true;
      for (int k = 0; k < n_; ++k) count[u][k] = 0;
    }
    std::uint64_t after = std::uint64_t{1} << p_.tokens;  // states from which the end is reached
    after |= (after >> 1) & p_.runs;
    for (int k = n_ - 1; k >= i; --k) {
      const std::uint64_t here = before[k] & takes[k] & (after >> 1);
      if (starts != nullptr && (here >> (t + 1) & 1) != 0) *starts |= std::uint32_t{1} << k;
      for (std::uint64_t left = here & unbound_tokens; left != 0; left &= left - 1) {
        const int d = p_.digit[std::countr_zero(left)];
        const int u = u_of_digit[d];
        if (p_.digits_from[t][d] < 2) {
          kinds[u] |= std::uint32_t{1} << kind_[k];
        } else {
          ++count[u][kind_[k]];
        }
      }
      after = ((after >> 1) & takes[k]) | (after & p_.runs);
      after |= (after >> 1) & p_.runs;
    }
    for (int u = 0; u < unbound && repeated; ++u) {
      const int d = unbound_digit[u];
      const int need = p_.digits_from[t][d];
      if (need < 2) continue;
      for (int k = 0; k < n_; ++k) {
        // The kind tried as the digit's byte.
        if (count[u][k] >= need && fits_with(t, i, d, k, takes)) kinds[u] |= std::uint32_t{1} << k;
      }
    }
    // Each unbound digit a kind of its own: a matching of them all.
    int digit_of_kind[MAX_TEMPLATE_LENGTH];
    for (int k = 0; k < n_; ++k) digit_of_kind[k] = -1;
    for (int u = 0; u < unbound; ++u) {
      std::uint32_t tried = 0;
      if (!match_kind(u, kinds, digit_of_kind, tried)) return false;
    }
    return true;
  }

  // Whether w[i, n) may fit the tokens from t on as takes says, with the
  // tokens of digit d taking the bytes of kind alone.
  bool fits_with(int t, int i, int d, int kind, const std::uint64_t* takes) const {
    const std::uint64_t others = ~p_.tokens_of_digit[d];
    std::uint64_t next = std::uint64_t{1} << t;
    next |= (next & p_.runs) << 1;
    for (int k = i; k < n_ && next != 0; ++k) {
      next = ((next & takes[k] & (kind_[k] == kind ? ~std::uint64_t{0} : others)) << 1) |
             (next & p_.runs);
      next |= (next & p_.runs) << 1;
    }
    return (next >> p_.tokens & 1) != 0;
  }

  // Finds digit u a kind, moving those matched before where it must.
  static bool match_kind(int u, const std::uint32_t* kinds, int* digit_of_kind,
                         std::uint32_t& tried) {
    for (std::uint32_t left = kinds[u] & ~tried; left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      tried |= std::uint32_t{1} << k;
      if (digit_of_kind[k] < 0 || match_kind(digit_of_kind[k], kinds, digit_of_kind, tried)) {
        digit_of_kind[k] = u;
        return true;
      }
    }
    return false;
  }

  state_key key_of(int t, int i) const {
    state_key key{0, static_cast<std::uint64_t>(t) << 40 | static_cast<std::uint64_t>(i) << 32};
    for (int d = 0; d < 10; ++d) {
      if (bound_[d] < 0) continue;
      if (p_.digits_from[t][d] > 0) {
        key.digits |= static_cast<std::uint64_t>(bound_[d] + 1) << (5 * d);
      } else if ((kinds_from_[i] >> bound_[d] & 1) != 0) {
        key.rest |= std::uint64_t{1} << bound_[d];
      }
    }
    return key;
  }

  static std::size_t slot_of(const state_key& key) {
    const std::uint64_t h = (key.digits ^ key.rest * 0x9e3779b97f4a7c15) * 0xff51afd7ed558ccd;
    return static_cast<std::size_t>(h >> 54) % MEMO_SIZE;
  }

  bool failed_before(const state_key& key) const {
    const std::size_t s = slot_of(key);
    return (filled_[s / 64] >> (s % 64) & 1) != 0 && memo_[s].digits == key.digits &&
           memo_[s].rest == key.rest;
  }

  void remember_failed(const state_key& key) {
    const std::size_t s = slot_of(key);
    filled_[s / 64] |= std::uint64_t{1} << (s % 64);
    memo_[s] = key;
  }

  const find_plan& p_;
  const unsigned char* w_;
  int n_;
  // The kind of w[k]; the kind each digit is bound to, or -1.
  std::uint8_t kind_[MAX_TEMPLATE_LENGTH] = {};
  // The kinds that stand in w[k, n): a digit no token ahead stands for
  // matters only through those of them it holds.
  std::uint32_t kinds_from_[MAX_TEMPLATE_LENGTH + 1] = {};
  // The tokens w[k] may stand for: accept, less the digits' tokens that
  // their neighbours between runs rule out there.
  std::uint64_t accepts_[MAX_TEMPLATE_LENGTH] = {};
  int bound_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int steps_ = PLAIN_STEPS;
  // The failed states, by slot; a later one takes the slot of an earlier.
  std::uint64_t filled_[MEMO_SIZE / 64] = {};
  state_key memo_[MEMO_SIZE];
};

}  // namespace

bool find_plan::fits_with_digits(const unsigned char* w, int n) const {
  if (runs != 0) return digit_search(*this, w, n).fits();
  int bound[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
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
