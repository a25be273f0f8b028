// The list-format check: every line of a list that the lookup would not
// take as a word of the list's length, with the reason.
#pragma once

#include <string>
#include <vector>

struct list_problem {
  int line;  // 1-based
  std::string reason;
};

// The problems of a list for words of length n whose bytes are `bytes`.
std::vector<list_problem> check_list(const std::string& bytes, int n);
