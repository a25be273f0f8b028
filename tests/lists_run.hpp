// The list builder run as a user runs it.
#pragma once

#include <string>
#include <vector>

#include "run_program.hpp"

// quintaro-lists with args, in dir, with input on standard input.
inline run_result build_lists(const scratch_dir& dir, const std::vector<std::string>& args,
                              const std::string& input = "") {
  std::vector<std::string> command = {QUINTARO_LISTS_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  run_options opts;
  opts.input = input;
  return run_program(command, dir.path(), opts);
}
