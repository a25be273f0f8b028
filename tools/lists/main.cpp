// quintaro-lists: turns dictionaries and crossword lists into the word lists
// X1 ... X20 that quintaro reads, or checks lists that exist.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "check.hpp"
#include "entry.hpp"
#include "limits.hpp"

namespace fs = std::filesystem;

namespace {

enum class order { alpha, score, input };

// The name quintaro looks for: X and the length in decimal.
std::string list_name(int n) {
  std::string name = "X";
  name += std::to_string(n);
  return name;
}

struct options {
  fs::path output = ".";
  std::optional<long long> min_score;
  bool crlf = true;
  bool eof_mark = false;
  order sort = order::alpha;
  std::optional<fs::path> check;
  bool quiet = false;
  bool strict = false;
  std::vector<std::string> files;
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

  command_line() {
    app.formatter(std::make_shared<help_formatter>());
    app.get_formatter()->column_width(28);
    app.set_version_flag("--version", "quintaro-lists " QUINTARO_VERSION, "show the version");
    app.set_help_flag("-h,--help", "show this help");
    auto* files = app.add_option("FILE", o.files, "dictionaries to read (default: -)");
    files->type_name("");
    auto* output = app.add_option("-o,--output", o.output, "write the lists into DIR (default: .)");
    output->type_name("DIR");
    auto* min_score =
        app.add_option("--min-score", o.min_score, "keep scored entries scoring at least N")
            ->type_name("N")
            ->check(CLI::Validator(
                [](const std::string& v) {
                  return parse_whole_number(v) ? std::string() : "not a whole number: " + v;
                },
                "", "whole number"));
    auto* line_ends = app.add_option("--line-end", line_end, "line end to write (default: crlf)")
                          ->check(CLI::IsMember({"crlf", "lf"}).description(""))
                          ->type_name("crlf|lf");
    auto* eof_mark = app.add_flag("--eof-mark", o.eof_mark, "end each list with a 0x1A byte");
    auto* order_by = app.add_option("--order", sort, "order of each list (default: alpha)")
                         ->check(CLI::IsMember({"alpha", "score", "input"}).description(""))
                         ->type_name("alpha|score|input");
    auto* strict = app.add_flag("--strict", o.strict, "stop at a malformed score, writing nothing");
    app.add_option("--check", o.check,
                   "only report the lines of DIR's lists that quintaro can't use")
        ->type_name("DIR")
        ->excludes(files, output, min_score, line_ends, eof_mark, order_by, strict);
    app.add_flag("-q,--quiet", o.quiet, "no progress or summary on standard error");
    app.final_callback([this] {
      o.crlf = line_end == "crlf";
      o.sort = sort == "score" ? order::score : sort == "input" ? order::input : order::alpha;
      if (o.files.empty()) o.files.push_back("-");
    });
  }
};

// An entry kept for one length: its word, score and place in the input.
// Duplicates are merged once all input is read, which is cheaper than a
// lookup per entry: sorting small strings beats hashing them.
struct kept_word {
  std::string word;
  long long score;
  std::size_t first_seen;
};
using length_list = std::vector<kept_word>;
// One list for each length, 0 to MAX_TEMPLATE_LENGTH; 0 stays empty.
using all_lists = std::array<length_list, MAX_TEMPLATE_LENGTH + 1>;

struct tally {
  std::map<drop_reason, std::size_t> dropped;
  std::size_t below_min_score = 0;
  std::size_t duplicates = 0;
  std::size_t entries = 0;
  std::size_t score_faults = 0;  // lines left out for a malformed score
};

// Calls take(line) for each line of in, whose lines end in LF, CR LF or CR.
// A UTF-8 byte order mark at the start of an input is no part of its first
// entry.
template <typename Take>
void for_each_line(std::istream& in, const std::string& name, bool progress, Take take) {
  std::array<char, 1 << 16> block;
  std::string line;
  bool after_cr = false;
  std::size_t total = 0;
  std::size_t next_report = 4u << 20;
  std::size_t shown = 0;  // length of the progress line on the terminal
  while (in) {
    in.read(block.data(), block.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    std::size_t i = 0;
    if (total == 0 && std::string_view(block.data(), got).starts_with("\xef\xbb\xbf")) i = 3;
    for (; i < got; ++i) {
      const char c = block[i];
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (c == '\n' || c == '\r') {
        take(line);
        line.clear();
      } else {
        line += c;
      }
    }
    total += got;
    if (progress && total >= next_report) {
      const std::string report = "reading " + name + ": " + std::to_string(total >> 20) + " MB";
      std::cerr << '\r' << report << std::flush;
      shown = std::max(shown, report.size());
      next_report += 4u << 20;
    }
  }
  // The whole progress line is blanked, however long the name made it.
  if (shown > 0) std::cerr << '\r' << std::string(shown, ' ') << '\r' << std::flush;
  if (in.bad()) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  if (!line.empty()) take(line);
}

// A malformed score is reported with its file and line. Under --strict it
// ends the run before anything is written; otherwise its line is left out
// and the run goes on, to end with status 1.
void read_dictionary(std::istream& in, const std::string& name, const options& o,
                     const ascii_folder& folder, all_lists& lists, tally& t, std::size_t& seen) {
  std::size_t number = 0;
  const bool progress = !o.quiet && isatty(STDERR_FILENO);
  for_each_line(in, name, progress, [&](const std::string& line) {
    ++number;
    ++t.entries;
    const entry e = read_entry(line, folder, MAX_TEMPLATE_LENGTH);
    if (is_score_fault(e.reason)) {
      const std::string where = name + ":" + std::to_string(number) + ": ";
      if (o.strict) throw std::runtime_error(where + describe(e.reason) + ": " + line);
      std::cerr << "quintaro-lists: " << where << describe(e.reason) << ": " << line << "\n";
      ++t.score_faults;
      return;
    }
    if (e.reason != drop_reason::none) {
      ++t.dropped[e.reason];
      return;
    }
    if (o.min_score && e.score && *e.score < *o.min_score) {
      ++t.below_min_score;
      return;
    }
    lists[e.word.size()].push_back({e.word, e.score.value_or(0), seen++});
  });
}

// Merges the duplicates of words (keeping the best score and the first
// place) and puts them in the order asked for. Gives the number merged.
std::size_t merge_and_order(length_list& words, order sort) {
  std::sort(words.begin(), words.end(), [](const kept_word& a, const kept_word& b) {
    const int c = a.word.compare(b.word);
    return c != 0 ? c < 0 : a.first_seen < b.first_seen;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (kept > 0 && words[kept - 1].word == words[i].word) {
      words[kept - 1].score = std::max(words[kept - 1].score, words[i].score);
    } else {
      if (kept != i) words[kept] = std::move(words[i]);
      ++kept;
    }
  }
  const std::size_t merged = words.size() - kept;
  words.resize(kept);
  if (sort == order::score) {
    std::stable_sort(words.begin(), words.end(),
                     [](const kept_word& a, const kept_word& b) { return a.score > b.score; });
  } else if (sort == order::input) {
    std::sort(words.begin(), words.end(),
              [](const kept_word& a, const kept_word& b) { return a.first_seen < b.first_seen; });
  }
  return merged;
}

// Writes every list to a temporary file beside its place first, and renames
// them into place only once all are written: a failure leaves the old lists.
void write_lists(const all_lists& lists, const options& o) {
  std::error_code ec;
  fs::create_directories(o.output, ec);
  if (ec) throw std::runtime_error("cannot create " + o.output.string() + ": " + ec.message());
  const std::string tag = ".tmp" + std::to_string(getpid());
  std::vector<std::pair<fs::path, fs::path>> renames;
  auto discard = [&] {
    for (const auto& [tmp, final_path] : renames) fs::remove(tmp, ec);
  };
  const char* line_end = o.crlf ? "\r\n" : "\n";
  for (std::size_t n = 1; n < lists.size(); ++n) {
    const fs::path final_path = o.output / list_name(static_cast<int>(n));
    const fs::path tmp =
        o.output / std::string(".").append(list_name(static_cast<int>(n))).append(tag);
    renames.emplace_back(tmp, final_path);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    std::string text;
    for (const auto& w : lists[n]) (text += w.word) += line_end;
    if (o.eof_mark) text += '\x1a';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      const std::string why = std::strerror(errno);
      discard();
      throw std::runtime_error("cannot write " + final_path.string() + ": " + why);
    }
  }
  for (const auto& [tmp, final_path] : renames) {
    fs::rename(tmp, final_path, ec);
    if (ec) {
      discard();
      throw std::runtime_error("cannot write " + final_path.string() + ": " + ec.message());
    }
  }
}

void print_summary(const all_lists& lists, const tally& t) {
  std::size_t kept = 0;
  std::cerr << "length  words\n";
  for (std::size_t n = 1; n < lists.size(); ++n) {
    const std::size_t count = lists[n].size();
    kept += count;
    char row[40];
    std::snprintf(row, sizeof row, "%6zu %6zu\n", n, count);
    std::cerr << row;
  }
  std::cerr << "kept " << kept << " words from " << t.entries << " entries";
  if (t.duplicates) std::cerr << "; " << t.duplicates << " duplicates written once";
  std::cerr << "\n";
  for (const auto& [reason, count] : t.dropped)
    std::cerr << "dropped " << count << ": " << describe(reason) << "\n";
  if (t.below_min_score)
    std::cerr << "dropped " << t.below_min_score << ": below the minimum score\n";
  if (t.score_faults) std::cerr << "left out " << t.score_faults << ": malformed score\n";
}

int check_lists(const fs::path& dir, bool quiet) {
  std::error_code ec;
  if (!fs::exists(dir, ec))
    throw std::runtime_error("cannot check " + dir.string() + ": no such directory");
  if (!fs::is_directory(dir, ec))
    throw std::runtime_error("cannot check " + dir.string() + ": not a directory");
  int lists = 0;
  std::size_t problems = 0;
  for (int n = 0; n <= MAX_TEMPLATE_LENGTH; ++n) {
    const std::string name = list_name(n);
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) continue;
    ++lists;
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (const auto& p : check_list(bytes, n)) {
      std::cout << name << ":" << p.line << ": " << p.reason << "\n";
      ++problems;
    }
  }
  // A folder without any list is no folder of lists, whatever else it holds.
  if (lists == 0) throw std::runtime_error("no lists X0..X20 in " + dir.string());
  if (!quiet) {
    std::cerr << "checked " << lists << " lists in " << dir.string() << ": " << problems
              << (problems == 1 ? " problem\n" : " problems\n");
  }
  return problems ? 1 : 0;
}

std::size_t kept_words(const all_lists& lists) {
  std::size_t kept = 0;
  for (const auto& list : lists) kept += list.size();
  return kept;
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
    all_lists lists;
    tally t;
    std::size_t seen = 0;
    for (const auto& file : o.files) {
      if (file == "-") {
        if (isatty(STDIN_FILENO)) {
          std::cerr << "quintaro-lists: reading the dictionary from standard input; "
                       "Ctrl-D ends it\n";
        }
        read_dictionary(std::cin, "standard input", o, folder, lists, t, seen);
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
      read_dictionary(in, file, o, folder, lists, t, seen);
    }
    for (auto& list : lists) t.duplicates += merge_and_order(list, o.sort);
    // Twenty empty lists would only put good ones out of the way.
    if (kept_words(lists) == 0) {
      throw std::runtime_error("no word kept from " + std::to_string(t.entries) +
                               " entries: no lists written");
    }
    write_lists(lists, o);
    if (!o.quiet) print_summary(lists, t);
    return t.score_faults > 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "quintaro-lists: " << e.what() << "\n";
    return 1;
  }
}
