// A plain model of what quintaro-find writes, written apart from the
// program and as directly as its rules read: the pattern as a list of
// tokens matched by trying every way, the letters by taking them out of
// the word one by one, and the lists read as the lookup's model reads them.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model.hpp"

namespace find_model {

// Works out by plain trial which words of the lists fit a query, as the text a search should
// write. results parses the pattern once, cuts each list into reads, and hands the words of the
// list's own length to fits, which drops a word at the first test it fails. The pattern is tried
// by matches, a recursion over the tokens whose calls share one map from digits to letters.
struct token {
  bool run = false;
  // -1 marks a token that is no digit; equal digits must take equal bytes.
  int digit = -1;
  std::vector<bool> takes = std::vector<bool>(256, false);
};

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The pattern's tokens; error is the byte at fault, or -1.
inline std::vector<token> parse(const std::string& pattern, int& error) {
  std::vector<token> tokens;
  error = -1;
  if (pattern.empty()) {
    error = 0;
    return {};
  }
  int positions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only the pattern is folded to upper case, never the word, so a lower-case b in a list isn't
    // taken by the pattern b.
    const char c = upper(pattern[i]);
    token t;
    if (c == '*') {
      // Runs in a row take what one takes.
      t.run = true;
      if (tokens.empty() || !tokens.back().run) tokens.push_back(t);
      continue;
    }
    // A set counts as one position and a run as none: of 21 ? in a row the last is at fault, at
    // byte 20, and a * before them moves that to 21.
    if (++positions > 20) {
      error = static_cast<int>(i);
      return {};
    }
    if (c == '?' || c == '.' || (c >= '0' && c <= '9')) {
      t.takes.assign(256, true);
      if (c >= '0' && c <= '9') t.digit = c - '0';
    } else if (c == '@') {
      for (char v : std::string("AEIOU")) t.takes[static_cast<unsigned char>(v)] = true;
    } else if (c == '#') {
      for (char v : std::string("BCDFGHJKLMNPQRSTVWXYZ"))
        t.takes[static_cast<unsigned char>(v)] = true;
    } else if (c == '[') {
      const std::size_t open = i++;
      bool negated = false;
      if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negated = true;
        ++i;
      }
      std::vector<bool> in(256, false);
      bool any = false;
      // A ] that comes first is a member; any other ends the set.
      while (i < pattern.size() && (pattern[i] != ']' || !any)) {
        const auto first = static_cast<unsigned char>(upper(pattern[i]));
        // A - makes a range only with a member after it: [A-] holds A and -, while []-~] runs from
        // ] to ~.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
          const auto last = static_cast<unsigned char>(upper(pattern[i + 2]));
          if (last < first) {
            error = static_cast<int>(i);
            return {};
          }
          for (int b = first; b <= last; ++b) in[b] = true;
          i += 3;
        } else {
          in[first] = true;
          ++i;
        }
        any = true;
      }
      if (i >= pattern.size() || !any) {
        // A set left open is reported at its bracket, so x[yz gives 1.
        error = static_cast<int>(open);
        return {};
      }
      // Here i rests on the closing ], which the loop's own step passes.
      for (int b = 0; b < 256; ++b) t.takes[b] = in[b] != negated;
    } else {
      t.takes[static_cast<unsigned char>(c)] = true;
    }
    tokens.push_back(t);
  }
  return tokens;
}

// True if the tokens from t on take the word from i exactly to its end. On return bound is as it
// was at the call, so a run can try its next place afresh.
inline bool matches(const std::vector<token>& tokens, std::size_t t, const std::string& word,
                    std::size_t i, std::map<int, char>& bound) {
  if (t == tokens.size()) return i == word.size();
  const token& k = tokens[t];
  if (k.run) {
    // j may reach the word's end, since a run can take nothing: A* fits A.
    for (std::size_t j = i; j <= word.size(); ++j) {
      if (matches(tokens, t + 1, word, j, bound)) return true;
    }
    return false;
  }
  if (i == word.size() || !k.takes[static_cast<unsigned char>(word[i])]) return false;
  if (k.digit < 0) return matches(tokens, t + 1, word, i + 1, bound);
  auto at = bound.find(k.digit);
  if (at != bound.end()) return at->second == word[i] && matches(tokens, t + 1, word, i + 1, bound);
  // Different digits need different bytes: 12 fits AB but not AA.
  for (const auto& [d, c] : bound) {
    if (c == word[i]) return false;
  }
  bound[k.digit] = word[i];
  const bool fit = matches(tokens, t + 1, word, i + 1, bound);
  bound.erase(k.digit);
  return fit;
}

struct query {
  std::optional<std::string> pattern, anagram, from, with, without;
  int shortest = 1, longest = 20;
};

inline std::string upper(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

inline bool fits(const query& q, const std::vector<token>& tokens, const std::string& word) {
  if (word.size() < static_cast<std::size_t>(q.shortest) ||
      word.size() > static_cast<std::size_t>(q.longest))
    return false;
  std::map<int, char> bound;
  if (q.pattern && !matches(tokens, 0, word, 0, bound)) return false;
  if (q.anagram) {
    std::string left = word;
    std::size_t blanks = 0;
    for (const char c : upper(*q.anagram)) {
      if (c == '?') {
        ++blanks;
        continue;
      }
      const auto at = left.find(c);
      if (at == std::string::npos) return false;
      left.erase(at, 1);
    }
    if (left.size() != blanks) return false;
  }
  if (q.from) {
    std::string rack = upper(*q.from);
    for (const char c : word) {
      // The letter itself goes before a blank, or A? could spend its blank on the A of AB and have
      // none for B. Unused letters may stay in the rack.
      auto at = rack.find(c);
      if (at == std::string::npos) at = rack.find('?');
      if (at == std::string::npos) return false;
      rack.erase(at, 1);
    }
  }
  if (q.with) {
    const std::string with = upper(*q.with);
    for (const char c : with) {
      // Repeats count: AA asks for two As.
      if (std::count(word.begin(), word.end(), c) < std::count(with.begin(), with.end(), c)) {
        return false;
      }
    }
  }
  if (q.without) {
    for (const char c : upper(*q.without)) {
      if (word.find(c) != std::string::npos) return false;
    }
  }
  return true;
}

// The words of lists[n] (no list where it is missing) that fit q, for n
// from 1 to 20, each with a LF.
inline std::string results(const query& q, const std::map<int, std::string>& lists) {
  int error = -1;
  const auto tokens = q.pattern ? parse(*q.pattern, error) : std::vector<token>{};
  std::string out;
  for (const auto& [n, list] : lists) {
    bool previous_full = false;
    for (const model::read& r : model::reads(list, 22)) {
      const bool skip = r.full || previous_full;
      // Set before the skip, so the read after a full one is dropped too: full, full, short loses
      // all three.
      previous_full = r.full;
      if (skip) continue;
      std::string word = r.bytes;
      // The last line may have no LF; back() needs a read of at least one byte.
      if (word.back() == '\n') word.pop_back();
      if (word.size() == static_cast<std::size_t>(n) && fits(q, tokens, word)) out += word + "\n";
    }
  }
  return out;
}

}  // namespace find_model
