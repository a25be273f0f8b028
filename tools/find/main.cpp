// quintaro-find: the words of every list that fit a pattern and the
// options, written one a line. Exit status as grep's: 0 when a word was
// found, 1 when none, 2 on an error, which goes to standard error alone.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lists_folder.hpp"
#include "plan.hpp"
#include "platform.hpp"
#include "search.hpp"
#include "version.hpp"
#include "word_list.hpp"

namespace {

constexpr int FOUND = 0;
constexpr int NONE_FOUND = 1;
constexpr int FAILED = 2;

constexpr std::string_view HELP[] = {
    "Usage: quintaro-find [OPTIONS] [PATTERN]",
    "Writes every word of the lists X1 ... X20 that fits PATTERN and the options,",
    "one a line, the shortest first. Letters are taken as upper case.",
    "",
    "PATTERN:",
    "  A B ...      the letter itself, as is any byte not below",
    "  ? or .       any one character",
    "  *            any run of characters, none included",
    "  @            a vowel: A E I O U",
    "  #            a consonant: B to Z but E I O U",
    "  [SZ] [A-F]   one character of the set",
    "  [!SZ] [^SZ]  one character not in the set",
    "  0 to 9       the same digit the same character, other digits others",
    "",
    "Options:",
    "  -a, --anagram LETTERS  exactly these letters in any order; ? is any one",
    "  -f, --from LETTERS     only these letters, each at most as often; ? is any one",
    "  -w, --with LETTERS     at least these letters, each as often",
    "  -x, --without LETTERS  none of these letters",
    "  -l, --length N|MIN-MAX one of these lengths, 1 to 20",
    "  -c, --count            write only the number of words",
    "  -L, --lists DIR        read the lists in DIR",
    "      --help             write this help",
    "      --version          write the version",
    "",
    "Exit status: 0 when a word was found, 1 when none was, 2 on an error.",
};

// Standard output, buffered; and standard error, written a message at once.
unsigned char output_block[OUTPUT_BLOCK_SIZE];
alignas(LIST_BLOCK_ALIGNMENT) unsigned char list_block[LIST_BLOCK_SIZE];

// Standard output, buffered in output_block. A reader that has gone away
// ends the run at once, quietly, as it ends grep's; any other failed write
// is remembered, and reported at the end.
line_writer standard_output() {
  line_writer out = descriptor_writer(STDOUT_FD, output_block, sizeof output_block);
  out.write = [](line_writer& self, const unsigned char* src, std::size_t len) {
    if (write_all(self.fd, src, len)) return true;
    end_if_reader_gone();
    return false;
  };
  return out;
}

void write_text(line_writer& out, std::string_view text) {
  for (const char c : text) {
    if (out.used == out.capacity) flush(out);
    out.block[out.used++] = static_cast<unsigned char>(c);
  }
}

void write_text_line(line_writer& out, std::string_view text) {
  write_text(out, text);
  write_text(out, NATIVE_LINE_END);
}

// n in decimal, and the line end. (A plain loop: the C++ library's
// to_string brings 1.5 KB of tables and code into the page's module.)
void write_count_line(line_writer& out, std::uint64_t n) {
  char digits[20];  // UINT64_MAX has 20
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  write_text_line(out, std::string_view(digits + at, sizeof digits - at));
}

// Whether text[i] is a byte of a control in a text shown in a message,
// which would move the terminal's cursor or end the line: shown as \xHH.
// A control byte (a tab stays a tab), and both bytes of a C1 control in
// UTF-8 (U+0080 to U+009F), which terminals take as controls too.
bool shown_escaped(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto c1_at = [&](std::size_t k) {
    return byte(k) == 0xc2 && k + 1 < text.size() && (byte(k + 1) & 0xe0) == 0x80;
  };
  const unsigned char c = byte(i);
  return (c < 0x20 && c != '\t') || c == 0x7f || c1_at(i) || (i > 0 && c1_at(i - 1));
}

// A text of a message, each control in it as \xHH.
void write_shown(line_writer& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (!shown_escaped(text, i)) {
      write_text(out, std::string_view(&c, 1));
      continue;
    }
    const char hex[] = {'\\', 'x', "0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 15]};
    write_text(out, std::string_view(hex, sizeof hex));
  }
}

// One message on standard error: "quintaro-find: " and the text, control
// bytes shown as \xHH (a name or an argument in it is the user's); and,
// where a text of the command line is at fault, that text and a caret
// under the byte at fault: a tab in the text is a tab in front of the
// caret too, a UTF-8 character takes one place, and each byte of a
// control the four of its \xHH.
void report(std::string_view message, std::string_view text = {}, std::size_t at = 0,
            bool with_caret = false) {
  unsigned char block[1024];
  line_writer err = descriptor_writer(STDERR_FD, block, sizeof block);
  write_text(err, "quintaro-find: ");
  write_shown(err, message);
  write_text(err, NATIVE_LINE_END);
  if (with_caret) {
    write_text(err, "  ");
    write_shown(err, text);
    write_text(err, NATIVE_LINE_END);
    write_text(err, "  ");
    for (std::size_t i = 0; i < at; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (shown_escaped(text, i)) {
        write_text(err, "    ");
      } else if ((c & 0xc0) != 0x80) {  // not a UTF-8 character's continuation
        write_text(err, c == '\t' ? "\t" : " ");
      }
    }
    write_text_line(err, "^");
  }
  flush(err);
}

int report_plan_error(const plan_error& e, std::string_view what, std::string_view text) {
  report(std::string(e.message) + " (" + std::string(what) + ")", text, e.at, true);
  return FAILED;
}

struct options {
  const char* pattern = nullptr;
  const char* anagram = nullptr;
  const char* from = nullptr;
  const char* with = nullptr;
  const char* without = nullptr;
  const char* length = nullptr;
  const char* lists = nullptr;
  bool count = false;
  bool help = false;
  bool version = false;
};

// Reads argv into o, as getopt_long does; false, with the fault reported,
// when it can't. Flags may be clustered (-cw QU), a value may follow its
// option or be joined to it (-l3, -cl3, --length=3), -- ends the options,
// and options may stand behind the pattern.
bool read_options(int argc, char** argv, options& o) {
  struct option_name {
    char short_name;  // 0 where the option has none
    const char* long_name;
    const char* options::*value;  // nullptr for a flag
    bool options::*flag;
  };
  static constexpr option_name OPTIONS[] = {
      {'a', "anagram", &options::anagram, nullptr}, {'f', "from", &options::from, nullptr},
      {'w', "with", &options::with, nullptr},       {'x', "without", &options::without, nullptr},
      {'l', "length", &options::length, nullptr},   {'L', "lists", &options::lists, nullptr},
      {'c', "count", nullptr, &options::count},     {0, "help", nullptr, &options::help},
      {0, "version", nullptr, &options::version},
  };
  const auto name_of = [](const option_name& v) {
    return (v.short_name != 0 ? std::string("-") + v.short_name + ", " : std::string()) + "--" +
           v.long_name;
  };
  // Takes v's value: the one joined to it, else argv[i + 1] (i moves on
  // to it). False, reported, where there is none or v was given before.
  int i = 1;
  const auto take = [&](const option_name& v, const char* joined) {
    const char* value = joined;
    if (value == nullptr) {
      if (i + 1 == argc) {
        report(name_of(v) + " needs a value");
        return false;
      }
      value = argv[++i];
    }
    if (o.*(v.value) != nullptr) {
      report(name_of(v) + " given twice");
      return false;
    }
    o.*(v.value) = value;
    return true;
  };
  bool options_end = false;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      if (o.pattern != nullptr) {
        report(std::string("give one pattern at most: another is ").append(arg));
        return false;
      }
      o.pattern = argv[i];
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg[1] == '-') {
      // --name, --name=VALUE or --name VALUE.
      const std::size_t equals = arg.find('=');
      const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
      const option_name* found = nullptr;
      for (const option_name& v : OPTIONS) {
        if (name == v.long_name) found = &v;
      }
      if (found == nullptr) {
        // Named without its value, but for --=VALUE, which has no name.
        const std::string_view named = name.empty() ? arg : arg.substr(0, name.size() + 2);
        report(std::string("no option ").append(named) + " (see quintaro-find --help)");
        return false;
      }
      if (found->flag != nullptr) {
        if (equals != arg.npos) {
          report(name_of(*found) + " takes no value");
          return false;
        }
        o.*(found->flag) = true;
        continue;
      }
      if (!take(*found, equals != arg.npos ? argv[i] + equals + 1 : nullptr)) return false;
      continue;
    }
    // -c, a cluster of flags (-cc), and the last may take a value: the
    // rest of the argument where there is any (-l3, -cl3), else the next.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const option_name* found = nullptr;
      for (const option_name& v : OPTIONS) {
        if (v.short_name != 0 && arg[k] == v.short_name) found = &v;
      }
      if (found == nullptr) {
        // Named as written: a UTF-8 character whole, and a - with the
        // flags before it (-c-, where -- would read as the options' end).
        std::size_t end = k + 1;
        while (end < arg.size() && (static_cast<unsigned char>(arg[end]) & 0xc0) == 0x80) ++end;
        std::string message = "no option ";
        if (arg[k] == '-') {
          message.append(arg);
        } else {
          message.append("-").append(arg.substr(k, end - k));
        }
        report(message.append(" (see quintaro-find --help)"));
        return false;
      }
      if (found->flag != nullptr) {
        o.*(found->flag) = true;
        continue;
      }
      if (!take(*found, k + 1 < arg.size() ? argv[i] + k + 1 : nullptr)) return false;
      break;
    }
  }
  return true;
}

// Writes the help, the folder it would read last. False when it could not
// be written.
bool write_help(const lists_folder& folder) {
  line_writer out = standard_output();
  for (const std::string_view line : HELP) write_text_line(out, line);
  write_text_line(out, "");
  write_text(out, "Lists: ");
  write_shown(out, folder.path);  // a name of the user's, as a message shows it
  write_text_line(out, std::string(" (") + folder.from + ")");
  flush(out);
  return !out.failed;
}

// The lists of the plan's lengths, opened before anything is written, so
// that a list that can't be read stops the run with nothing written.
struct open_lists {
  int fd[MAX_TEMPLATE_LENGTH + 1] = {};
  std::uint64_t size[MAX_TEMPLATE_LENGTH + 1] = {};
  int count = 0;
};

int open_all(const lists_folder& folder, std::uint32_t lengths, open_lists& lists) {
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
    lists.fd[n] = -1;
    if ((lengths >> n & 1) == 0) continue;
    const std::string path = list_path(folder.path, n);
    lists.fd[n] = open_regular_file(path.c_str(), lists.size[n]);
    if (lists.fd[n] >= 0) {
      ++lists.count;
    } else if (name_exists(path.c_str())) {
      report(path + ": not a regular file that can be read");
      return FAILED;
    }
  }
  if (lists.count > 0) return FOUND;
  // None of those wanted: a folder that holds no list at all is a mistake
  // to name, not a search that found nothing.
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
    if (name_exists(list_path(folder.path, n).c_str())) return FOUND;
  }
  report(std::string("no list X1 ... X20 in ").append(folder.path));
  return FAILED;
}

// A stream over a list that remembers a read the system refused, which
// the reader takes as the list's end.
struct list_source {
  int fd = -1;
  bool failed = false;
  static std::ptrdiff_t read(byte_stream& s, unsigned char* dst, std::size_t cap) {
    auto& self = *static_cast<list_source*>(s.source);
    const std::ptrdiff_t got = read_some(self.fd, dst, cap);
    if (got < 0) self.failed = true;
    return got;
  }
};

int run_find(int argc, char** argv) {
  prepare_standard_streams();
  options o;
  if (!read_options(argc, argv, o)) return FAILED;
  // An empty name is no folder: never the current one by default.
  if (o.lists != nullptr && *o.lists == '\0') {
    report("-L, --lists needs a folder");
    return FAILED;
  }
  const lists_folder folder = find_lists_folder(o.lists);
  if (o.help || o.version) {
    bool written = true;
    if (o.help) {
      written = write_help(folder);
    } else {
      line_writer out = standard_output();
      write_text_line(out, "quintaro-find " QUINTARO_VERSION);
      flush(out);
      written = !out.failed;
    }
    if (written) return FOUND;
    report(o.help ? "the help could not be written" : "the version could not be written");
    return FAILED;
  }

  static find_plan plan;
  if (o.pattern != nullptr) {
    if (const plan_error e = add_pattern(plan, o.pattern)) {
      return report_plan_error(e, "the pattern", o.pattern);
    }
  }
  struct letters_option {
    const char* text;
    letters_use use;
    const char* name;
  };
  const letters_option letters[] = {{o.anagram, letters_use::anagram, "-a, --anagram"},
                                    {o.from, letters_use::from, "-f, --from"},
                                    {o.with, letters_use::with, "-w, --with"},
                                    {o.without, letters_use::without, "-x, --without"}};
  for (const letters_option& l : letters) {
    if (l.text == nullptr) continue;
    if (const plan_error e = add_letters(plan, l.use, l.text)) {
      return report_plan_error(e, l.name, l.text);
    }
  }
  if (o.length != nullptr) {
    if (const plan_error e = add_lengths(plan, o.length)) {
      return report_plan_error(e, "-l, --length", o.length);
    }
  }
  if (!plan.has_condition) {
    report("nothing to find: give a pattern or an option that says what (see --help)");
    return FAILED;
  }

  open_lists lists;
  if (const int status = open_all(folder, plan.lengths, lists); status != FOUND) return status;

  line_writer out = standard_output();
  out.flush_each_line = is_terminal(STDOUT_FD);
  word_sink sink;
  if (!o.count) sink.out = &out;
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH && !out.failed; ++n) {
    if (lists.fd[n] < 0) continue;
    list_source source{lists.fd[n]};
    byte_stream list = descriptor_stream(lists.fd[n], list_block, sizeof list_block);
    list.read = list_source::read;
    list.source = &source;
    list.limit = lists.size[n];
    search_list(list, n, plan, sink);
    if (source.failed) {
      flush(out);
      report(list_path(folder.path, n) + ": a read failed");
      return FAILED;
    }
  }
  if (o.count) write_count_line(out, sink.found);
  flush(out);
  if (out.failed) {
    report("the words could not be written");
    return FAILED;
  }
  return sink.found > 0 ? FOUND : NONE_FOUND;
}

}  // namespace

int main(int argc, char** argv) { return run_find(argc, argv); }
