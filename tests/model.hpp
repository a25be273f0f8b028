// A plain model of what a lookup writes, written apart from the program and
// as directly as the rules read, for checking it against arbitrary input.
#pragma once

#include <string>
#include <vector>

#include "version.hpp"

namespace model {

// The banner and prompt, as the program writes them before anything else.
inline const std::string banner =
    "QUINTARO Version " QUINTARO_VERSION
    "\r\n"
    "Published by the QUINTARO developers; free to use, copy and share.\r\n"
    "\r\n"
    "Input a word template (consisting of ?'s and actual letters)\r\n"
    "that is to be matched.  Example: ???A??B? \r\n";

// The reads of `bytes` with the given size: each read's stored bytes, and
// whether it stopped because size - 1 bytes were stored.
struct read {
  std::string bytes;
  bool full;
};

inline std::vector<read> reads(const std::string& bytes, std::size_t size) {
  std::vector<read> out;
  std::size_t at = 0;
  for (;;) {
    std::string line;
    bool full = false;
    while (true) {
      if (line.size() == size - 1) {
        full = true;
        break;
      }
      if (at == bytes.size()) break;
      const char c = bytes[at++];
      if (c == '\x1a') break;
      if (c == '\r') continue;
      line += c;
      if (c == '\n') break;
    }
    if (line.empty()) return out;
    out.push_back({line, full});
  }
}

// Makes tmpl the template the program makes of standard input; false when
// the line is too long.
// Only the first 4096 bytes of standard input are read, CRs included.
inline bool make_template(const std::string& input, std::string& tmpl) {
  std::vector<read> r = reads(input.substr(0, 4096), 512);
  std::string line = r.empty() ? "" : r[0].bytes;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  tmpl = line.substr(0, line.find('\0'));
  if (tmpl.size() > 20) return false;
  for (char& c : tmpl) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return true;
}

inline bool fits(const std::string& word, const std::string& tmpl) {
  if (word.size() != tmpl.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (tmpl[i] != '?' && tmpl[i] != word[i]) return false;
  }
  return true;
}

// The lines written after the banner for tmpl over list (nullptr: no list).
inline std::string results(const std::string& tmpl, const std::string* list) {
  if (!list) return "Can't find file for this length template!\r\n";
  std::string out;
  bool previous_full = false;
  for (const read& r : reads(*list, 22)) {
    const bool skip = r.full || previous_full;
    previous_full = r.full;
    if (skip) continue;
    std::string word = r.bytes;
    if (word.back() == '\n') word.pop_back();
    if (fits(word, tmpl)) out += word + "\r\n";
  }
  return out.empty() ? "No match found!\r\n" : out;
}

// Everything written for standard input `input` when the list for the
// template's length holds `list` (nullptr: there is none).
inline std::string lookup(const std::string& input, const std::string* list) {
  std::string tmpl;
  if (!make_template(input, tmpl)) return banner + "Template word is too long!\r\n";
  return banner + results(tmpl, list);
}

}  // namespace model
