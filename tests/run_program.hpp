// Runs the program as a user would: a command in a directory of its own,
// standard input from given bytes, every output byte captured.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model.hpp"
#include "scratch_dir.hpp"

// The command that the environment variable names, split at blanks (so
// that "wine64 quintaro.exe" serves), or else fallback, the binary this
// build made.
std::vector<std::string> command_from(const char* variable, const char* fallback);

// The command that starts the program under test: QUINTARO_COMMAND, or the
// lookup this build made.
std::vector<std::string> program_command();

// after_prompt: a pipe that gets input only once the whole banner and
// prompt have come through standard output, itself a pipe, as a program
// that answers prompts would type it.
enum class input_mode { bytes, closed, dev_null, after_prompt };
enum class output_mode { capture, closed, dev_full, first_line_then_close };

struct run_options {
  std::string input;  // standard input, for input_mode::bytes
  input_mode in = input_mode::bytes;
  output_mode out = output_mode::capture;
  int timeout_seconds = 60;
};

struct run_result {
  std::string out;  // standard output, as far as it was read
  std::string err;
  int exit_status = -1;  // -1 unless the program exited by itself
  int signal = 0;        // the signal that ended it, or 0
  bool timed_out = false;
  long max_rss_kb = 0;
  long long input_offset = -1;  // where standard input's file stood afterwards
};

run_result run_program(const std::vector<std::string>& command, const std::filesystem::path& dir,
                       const run_options& options);

// The cases of a table, run together. Each case has a directory of its own,
// to be filled with its fixtures before run(), and its standard input.
// Each runs as run_program runs it, one after the other; or, with
// QUINTARO_DOS_PROGRAM naming a quintaro.com, all of them in one start of
// DOSBox (QUINTARO_DOSBOX, or dosbox from PATH), since a start per case
// would take many times as long; or, with QUINTARO_BATCH_RUNNER naming a
// command, all of them through it (run_program.cpp says how), as a
// browser runs them.
class lookup_batch {
 public:
  // Adds a case with the given standard input; gives its empty directory.
  std::filesystem::path add(std::string input);
  const std::filesystem::path& dir(std::size_t i) const { return dirs_[i]; }
  // The result of each case, in the order they were added.
  std::vector<run_result> run() const;

 private:
  scratch_dir root_;
  std::vector<std::filesystem::path> dirs_;
  std::vector<std::string> inputs_;
};

// Every entry of dir, with its kind and, for files, its bytes: two
// snapshots compare equal when nothing appeared, went or changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// The banner and prompt, as the program writes them before anything else.
inline const std::string& kBanner = model::banner;
