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

#include "check.hpp"
#include "entry.hpp"
#include "limits.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: quintaro-lists [OPTIONS] [FILE...]\n"
    "       quintaro-lists --check DIR\n"
    "Builds the word lists X1 ... X20 for quintaro from dictionaries (FILE, or\n"
    "standard input when none or -), one entry a line, optionally ENTRY;SCORE.\n"
    "\n"
    "  -o, --output DIR        write the lists into DIR (default: .; created if missing)\n"
    "      --min-score N       keep scored entries scoring at least N\n"
    "      --line-end crlf|lf  line end to write (default: crlf)\n"
    "      --eof-mark          end each list with a 0x1A byte\n"
    "      --order alpha|score|input\n"
    "                          order of each list (default: alpha)\n"
    "      --check DIR         write nothing; report lines of DIR's lists that\n"
    "                          quintaro cannot use; exit 1 if there are any\n"
    "  -q, --quiet             no progress or summary on standard error\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n";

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
  std::vector<std::string> files;
};

// A mistake in the command line: exit status 2.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

options parse_options(int argc, char** argv) {
  options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    std::optional<std::string> inline_value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inline_value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= argc) throw usage_error("option " + arg + " needs a value");
      return argv[++i];
    };
    // For the options that take none.
    auto no_value = [&] {
      if (inline_value) throw usage_error("option " + arg + " takes no value");
    };
    if (arg == "-o" || arg == "--output") {
      o.output = value();
    } else if (arg == "--min-score") {
      const std::string v = value();
      o.min_score = parse_whole_number(v);
      if (!o.min_score) throw usage_error("--min-score takes a whole number, not '" + v + "'");
    } else if (arg == "--line-end") {
      const std::string v = value();
      if (v != "crlf" && v != "lf")
        throw usage_error("--line-end takes crlf or lf, not '" + v + "'");
      o.crlf = v == "crlf";
    } else if (arg == "--eof-mark") {
      no_value();
      o.eof_mark = true;
    } else if (arg == "--order") {
      const std::string v = value();
      if (v == "alpha") {
        o.sort = order::alpha;
      } else if (v == "score") {
        o.sort = order::score;
      } else if (v == "input") {
        o.sort = order::input;
      } else {
        throw usage_error("--order takes alpha, score or input, not '" + v + "'");
      }
    } else if (arg == "--check") {
      o.check = value();
    } else if (arg == "-q" || arg == "--quiet") {
      no_value();
      o.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      no_value();
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--version") {
      no_value();
      std::cout << "quintaro-lists " QUINTARO_VERSION "\n";
      std::exit(0);
    } else {
      throw usage_error("unknown option " + arg);
    }
  }
  if (o.files.empty()) o.files.push_back("-");
  return o;
}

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
};

// Calls take(line) for each line of in, whose lines end in LF, CR LF or CR.
template <typename Take>
void for_each_line(std::istream& in, const std::string& name, bool progress, Take take) {
  std::array<char, 1 << 16> block;
  std::string line;
  bool after_cr = false;
  std::size_t total = 0;
  std::size_t next_report = 4u << 20;
  while (in) {
    in.read(block.data(), block.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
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
      std::cerr << "\rreading " << name << ": " << (total >> 20) << " MB" << std::flush;
      next_report += 4u << 20;
    }
  }
  if (in.bad()) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  if (!line.empty()) take(line);
  if (progress && total >= (4u << 20)) std::cerr << "\r" << std::string(40, ' ') << "\r";
}

void read_dictionary(std::istream& in, const std::string& name, const options& o,
                     const ascii_folder& folder, all_lists& lists, tally& t, std::size_t& seen) {
  std::size_t number = 0;
  const bool progress = !o.quiet && isatty(STDERR_FILENO);
  for_each_line(in, name, progress, [&](const std::string& line) {
    ++number;
    ++t.entries;
    const entry e = read_entry(line, folder, MAX_TEMPLATE_LENGTH);
    if (e.reason == drop_reason::bad_score) {
      throw std::runtime_error(name + ":" + std::to_string(number) +
                               ": score is not a whole number: " + line);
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
}

int check_lists(const fs::path& dir, bool quiet) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw std::runtime_error("cannot check " + dir.string() + ": no such directory");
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
  if (!quiet) {
    std::cerr << "checked " << lists << " lists in " << dir.string() << ": " << problems
              << (problems == 1 ? " problem\n" : " problems\n");
  }
  return problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const options o = parse_options(argc, argv);
    if (o.check) return check_lists(*o.check, o.quiet);
    const ascii_folder folder;
    all_lists lists;
    tally t;
    std::size_t seen = 0;
    for (const auto& file : o.files) {
      if (file == "-") {
        read_dictionary(std::cin, "standard input", o, folder, lists, t, seen);
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
      read_dictionary(in, file, o, folder, lists, t, seen);
    }
    for (auto& list : lists) t.duplicates += merge_and_order(list, o.sort);
    write_lists(lists, o);
    if (!o.quiet) print_summary(lists, t);
    return 0;
  } catch (const usage_error& e) {
    std::cerr << "quintaro-lists: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quintaro-lists: " << e.what() << "\n";
    return 1;
  }
}
