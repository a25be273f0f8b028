/*
 * Checks a list byte by byte, holding only the current line's state and the remembered words. feed
 * holds back a 0x1A until another byte shows it is not the last, take holds back a CR until the
 * next byte settles it, and end_line reports on the line and resets its state. finish must follow
 * the last feed, or a last line without LF goes unreported.
 */
#include "check.hpp"

#include "text_format.hpp"

void list_checker::feed(std::string_view bytes) {
  for (const char c : bytes) {
    // A 0x1A is the end-of-text mark only as the very last byte.
    if (pending_eot_) {
      pending_eot_ = false;
      take(static_cast<char>(END_OF_TEXT));
    }
    if (c == END_OF_TEXT) {
      pending_eot_ = true;
    } else {
      take(c);
    }
  }
}

void list_checker::take(char c) {
  if (c == LF) {
    end_line(true);
    return;
  }
  // For n = 3, CAT CR LF has length 3, since the CR is never counted; CA CR T LF has length 4 and
  // a lone CR.
  if (pending_cr_) {
    lone_cr_ = true;  // the CR before this byte ended no line
    ++length_;
    if (word_.size() <= n_) word_ += static_cast<char>(CR);
  }
  pending_cr_ = c == CR;
  if (pending_cr_) return;
  ++length_;
  if (word_.size() <= n_) word_ += c;
  last_ = c;
  eot_ |= c == END_OF_TEXT;
  lower_ |= c >= 'a' && c <= 'z';
  other_ |= (c < 'A' || c > 'Z') && !(c >= 'a' && c <= 'z');
}

void list_checker::end_line(bool has_line_end) {
  const auto report = [&](std::string reason, bool note = false) {
    report_({number_, std::move(reason), note});
  };
  if (!has_line_end) report("last line without line end", true);
  // The first reason that holds is the only one given: b3t is reported as lower case alone. Once
  // the look-up is reached the length is n_, so word_ holds the whole line.
  if (lone_cr_) {
    report("CR alone as line end");
  } else if (eot_) {
    report("0x1A that is not the last byte");
  } else if (length_ > 0 && (last_ == ' ' || last_ == '\t')) {
    report("blank at the end");
  } else if (lower_) {
    report("lower case");
  } else if (other_) {
    report("a byte other than A to Z");
  } else if (length_ != n_) {
    report("wrong length " + std::to_string(length_));
  } else if (const auto it = first_line_.find(word_); it != first_line_.end()) {
    report("duplicate of line " + std::to_string(it->second));
  } else if (first_line_.size() < MAX_REMEMBERED_WORDS) {
    first_line_.emplace(word_, number_);
  } else if (remembered_all_) {
    // The look-up comes before the size test, so a repeat of a remembered word is still found when
    // the map is full. The flag gives this note once a list.
    remembered_all_ = false;
    report("more than " + std::to_string(MAX_REMEMBERED_WORDS) +
               " words: later ones are not checked for duplicates",
           true);
  }
  ++number_;
  length_ = 0;
  word_.clear();
  pending_cr_ = lone_cr_ = eot_ = lower_ = other_ = false;
  last_ = '\0';
}

void list_checker::finish() {
  pending_eot_ = false;  // the mark
  // A CR at the very end is dropped by the reader as any other.
  if (length_ > 0 || pending_cr_ || lone_cr_) end_line(false);
}

std::vector<list_problem> check_list(std::string_view bytes, int n) {
  std::vector<list_problem> problems;
  list_checker checker(n, [&](const list_problem& p) { problems.push_back(p); });
  checker.feed(bytes);
  checker.finish();
  return problems;
}
