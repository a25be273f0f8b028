#include "encoding.hpp"

void file_encoding::take(std::string_view line, bool cut) {
  ++number_;
  if (cut || is_utf8(line)) {
    // A valid line with a byte from 0x80 up holds a sequence: the file is
    // UTF-8 from here on, and the lines that waited were not.
    if (!utf8_ && !cut && has_utf8_sequence(line)) decide_utf8();
    take_(number_, line, cut, text_encoding::utf8);
    return;
  }
  if (!utf8_ && has_utf8_sequence(line)) decide_utf8();
  if (utf8_) {
    take_(number_, line, false, std::nullopt);
  } else {
    waiting_.push_back({number_, std::string(line)});
  }
}

void file_encoding::decide_utf8() {
  utf8_ = true;
  for (const waiting_line& w : waiting_) take_(w.number, w.line, false, std::nullopt);
  waiting_.clear();
  waiting_.shrink_to_fit();
}

void file_encoding::finish() {
  latin1_ = !utf8_ && !waiting_.empty();
  for (const waiting_line& w : waiting_) take_(w.number, w.line, false, text_encoding::latin1);
  waiting_.clear();
  waiting_.shrink_to_fit();
}
