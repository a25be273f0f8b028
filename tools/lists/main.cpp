// quintaro-lists: turns dictionaries and crossword lists into the word lists
// X1 ... X20 that quintaro reads, or checks lists that exist.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "builder.hpp"
#include "check.hpp"
#include "entry.hpp"
#include "limits.hpp"
#include "lines.hpp"
#include "list_folder.hpp"
#include "version.hpp"

namespace fs = std::filesystem;

namespace {

struct options {
  fs::path output = ".";
  std::optional<long long> min_score;
  bool crlf = true;
  bool eof_mark = false;
  order sort = order::alpha;
  std::optional<fs::path> check;
  bool quiet = false;
  bool strict = false;
  bool keep_possessives = false;
  std::vector<std::string> files;
  // For each of files, the score of its entries without one (--score).
  std::vector<std::optional<long long>> file_scores;
};

// Help that shows each option with its value's name alone: which options
// exclude which is said once, in --check's description.
class help_formatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_type_name().empty() ? "" : " " + opt->get_type_name();
  }
};

// The command line, declared: each option's values and which options
// exclude which. Help, version and every mistake are handled by CLI11's
// exit(): help and version on standard output, mistakes on standard error.
struct command_line {
  CLI::App app{
      "Builds the word lists X1 ... X20 for quintaro from dictionaries (FILE, or\n"
      "standard input when none or -), one entry a line, optionally ENTRY;SCORE.",
      "quintaro-lists"};
  options o;
  std::string line_end = "crlf";
  std::string sort = "alpha";
  std::vector<std::string> scores;  // each --score, in the order given

  command_line() {
    app.formatter(std::make_shared<help_formatter>());
    app.get_formatter()->column_width(28);
    app.set_version_flag("--version", "quintaro-lists " QUINTARO_VERSION, "show the version");
    app.set_help_flag("-h,--help", "show this help");
    auto* files = app.add_option("FILE", o.files, "dictionaries to read (default: -)");
    files->type_name("");
    auto* output = app.add_option("-o,--output", o.output, "write the lists into DIR (default: .)");
    output->type_name("DIR");
    const CLI::Validator whole_number(
        [](const std::string& v) {
          return parse_whole_number(v) ? std::string() : "not a whole number: " + v;
        },
        "", "whole number");
    auto* min_score =
        app.add_option("--min-score", o.min_score, "keep scored entries scoring at least N")
            ->type_name("N")
            ->check(whole_number);
    // One value each time, so that the FILEs after it stay files.
    auto* score =
        app.add_option("--score", scores, "score of the FILEs after it, for entries without one")
            ->type_name("N")
            ->check(whole_number)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* line_ends = app.add_option("--line-end", line_end, "line end to write (default: crlf)")
                          ->check(CLI::IsMember({"crlf", "lf"}).description(""))
                          ->type_name("crlf|lf");
    auto* eof_mark = app.add_flag("--eof-mark", o.eof_mark, "end each list with a 0x1A byte");
    auto* order_by = app.add_option("--order", sort, "order of each list (default: alpha)")
                         ->check(CLI::IsMember({"alpha", "score", "input"}).description(""))
                         ->type_name("alpha|score|input");
    auto* strict = app.add_flag("--strict", o.strict, "stop at a malformed score, writing nothing");
    auto* keep_possessives =
        app.add_flag("--keep-possessives", o.keep_possessives, "keep the entries ending in 's");
    app.add_option(
           "--check", o.check,
           "only report the lines of DIR's lists that are not words as quintaro-lists writes them")
        ->type_name("DIR")
        ->excludes(files, output, min_score, score, line_ends, eof_mark, order_by, strict,
                   keep_possessives);
    app.add_flag("-q,--quiet", o.quiet, "no progress or summary on standard error");
    app.final_callback([this, files, score] {
      o.crlf = line_end == "crlf";
      o.sort = sort == "score" ? order::score : sort == "input" ? order::input : order::alpha;
      if (o.files.empty()) o.files.push_back("-");
      give_file_scores(files, score);
    });
  }

  // Gives each file the score of the last --score before it, as the
  // command line had them in turn; standard input, when no FILE is named,
  // comes after every option. A --score that no FILE follows scores
  // nothing, which is a mistake.
  void give_file_scores(const CLI::Option* files, const CLI::Option* score) {
    std::vector<std::size_t> firsts;  // for each --score, the first file it scores
    std::size_t named = 0;
    for (const CLI::Option* opt : app.parse_order()) {
      if (opt == score) firsts.push_back(named);
      named += opt == files;
    }
    o.file_scores.assign(o.files.size(), std::nullopt);
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      const std::size_t end = i + 1 < firsts.size() ? firsts[i + 1] : o.files.size();
      if (firsts[i] == end) throw CLI::ValidationError("--score " + scores[i], "no FILE after it");
      for (std::size_t f = firsts[i]; f < end; ++f)
        o.file_scores[f] = parse_whole_number(scores[i]);
    }
  }
};

// A dictionary to read: its name in messages, its descriptor and the score
// that --score gave it.
struct dictionary {
  std::string name;
  int fd;
  std::optional<long long> score;  // of its entries without a score
};

// Opens every dictionary before anything else is done, so that a name
// mistyped fails the run at once.
std::vector<dictionary> open_dictionaries(const options& o) {
  std::vector<dictionary> inputs;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string& file = o.files[i];
    if (file == "-") {
      inputs.push_back({"standard input", STDIN_FILENO, o.file_scores[i]});
      continue;
    }
    const int fd = open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
    inputs.push_back({file, fd, o.file_scores[i]});
  }
  return inputs;
}

// Reads each dictionary into builder. A malformed score is reported with
// its file and line; under --strict it ends the run before anything is
// written, otherwise its line is left out and the run ends with status 1.
void read_dictionaries(const std::vector<dictionary>& inputs, const options& o,
                       list_builder& builder) {
  const bool progress = !o.quiet && isatty(STDERR_FILENO);
  for (const dictionary& input : inputs) {
    const std::string& name = input.name;
    if (input.fd == STDIN_FILENO && isatty(STDIN_FILENO)) {
      std::cerr << "quintaro-lists: reading the dictionary from standard input; "
                   "Ctrl-D ends it\n";
    }
    std::size_t number = 0;
    std::size_t shown = 0;  // length of the progress line on the terminal
    const auto take = [&](std::string_view line, bool cut) {
      ++number;
      const drop_reason reason = builder.add(line, cut, input.score);
      if (!is_score_fault(reason)) return;
      const std::string what =
          name + ":" + std::to_string(number) + ": " + describe(reason) + ": " + std::string(line);
      if (o.strict) throw std::runtime_error(what);
      std::cerr << "quintaro-lists: " << what << "\n";
    };
    const auto report = [&](std::size_t bytes) {
      const std::string line = "reading " + name + ": " + std::to_string(bytes >> 20) + " MB";
      std::cerr << '\r' << line << std::flush;
      shown = std::max(shown, line.size());
    };
    read_lines(input.fd, name, take, progress ? std::function<void(std::size_t)>(report) : nullptr);
    // The whole progress line is blanked, however long the name made it.
    if (shown > 0) std::cerr << '\r' << std::string(shown, ' ') << '\r' << std::flush;
  }
}

void print_summary(const list_builder& builder) {
  const tally& t = builder.counts();
  std::cerr << "length  words\n";
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
    char row[40];
    std::snprintf(row, sizeof row, "%6d %6zu\n", n, builder.kept(n));
    std::cerr << row;
  }
  const std::size_t kept = builder.kept();
  std::cerr << "kept " << kept << (kept == 1 ? " word" : " words") << " from " << t.entries
            << (t.entries == 1 ? " entry" : " entries");
  if (t.duplicates) std::cerr << "; " << t.duplicates << " duplicates written once";
  std::cerr << "\n";
  for (const auto& [reason, count] : t.dropped)
    std::cerr << "dropped " << count << ": " << describe(reason) << "\n";
  if (t.below_min_score)
    std::cerr << "dropped " << t.below_min_score << ": below the minimum score\n";
  if (t.score_faults) std::cerr << "left out " << t.score_faults << ": malformed score\n";
  if (t.latin1) {
    std::cerr << "read " << t.latin1 << (t.latin1 == 1 ? " entry" : " entries")
              << " as Latin-1, not being UTF-8\n";
  }
}

// Checks the lists of dir, opened as the lookup opens them: only a regular
// file, never waiting on a FIFO. A list the lookup could not open is a
// problem of its own.
int check_lists(const fs::path& dir, bool quiet) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0)
    throw std::runtime_error("cannot check " + dir.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode))
    throw std::runtime_error("cannot check " + dir.string() + ": not a directory");
  const list_folder folder(dir, list_folder::purpose::check);
  int lists = 0;
  std::size_t problems = 0;
  std::vector<char> block(std::size_t{64} * 1024);
  for (int n = 0; n <= MAX_TEMPLATE_LENGTH; ++n) {
    const std::string name = list_name(n);
    const int fd = open((dir / name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;
    ++lists;
    const auto unusable = [&](const std::string& why) {
      std::cout << name << ": " << why << "\n";
      ++problems;
    };
    if (fd < 0) {
      unusable(std::string("cannot open: ") + std::strerror(errno));
      continue;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      unusable("not a regular file, which the lookup does not open");
      close(fd);
      continue;
    }
    list_checker checker(n, [&](const list_problem& p) {
      std::cout << name << ":" << p.line << ": " << (p.note ? "note: " : "") << p.reason << "\n";
      problems += !p.note;
    });
    for (;;) {
      const ssize_t got = read(fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) unusable(std::string("cannot read: ") + std::strerror(errno));
      if (got <= 0) break;
      checker.feed({block.data(), static_cast<std::size_t>(got)});
    }
    checker.finish();
    close(fd);
  }
  // A folder without any list is no folder of lists, whatever else it holds.
  if (lists == 0) throw std::runtime_error("no lists X0..X20 in " + dir.string());
  if (!quiet) {
    std::cerr << "checked " << lists << " lists in " << dir.string() << ": " << problems
              << (problems == 1 ? " problem\n" : " problems\n");
  }
  return problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    command_line cli;
    try {
      cli.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      // Help and version exit 0 on standard output; a mistake exits 2.
      return cli.app.exit(e) == 0 ? 0 : 2;
    }
    const options& o = cli.o;
    if (o.check) return check_lists(*o.check, o.quiet);
    const ascii_folder folder;
    list_builder builder(folder, o.min_score, o.keep_possessives);
    const std::vector<dictionary> inputs = open_dictionaries(o);
    // Held from before the first entry is read to the last rename, so that
    // builders writing one folder take turns; taking it tidies up after
    // any run that died.
    list_folder lists(o.output, list_folder::purpose::build);
    read_dictionaries(inputs, o, builder);
    // Twenty empty lists would only put good ones out of the way.
    if (builder.kept() == 0) {
      const std::size_t entries = builder.counts().entries;
      throw std::runtime_error("no word kept from " + std::to_string(entries) +
                               (entries == 1 ? " entry" : " entries") + ": no lists written");
    }
    const char* line_end = o.crlf ? "\r\n" : "\n";
    lists.replace([&](int n) {
      std::string text;
      for (const auto& word : builder.ordered(n, o.sort)) (text += word) += line_end;
      if (o.eof_mark) text += '\x1a';
      return text;
    });
    if (!o.quiet) print_summary(builder);
    return builder.counts().score_faults > 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "quintaro-lists: " << e.what() << "\n";
    return 1;
  }
}
