// quintaro-find run as a user runs it: arguments, lists in folders of a
// fresh directory, and every byte of standard output and standard error,
// the exit status and the directory afterwards checked. The command comes
// from QUINTARO_FIND_COMMAND (split at blanks, as "wine64 quintaro-find.exe"
// or "node run-wasi.mjs quintaro-find.wasm"), else it is this build's
// program; one whose command names an .exe writes CR LF line ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "run_program.hpp"
#include "version.hpp"

namespace {

using namespace std::string_literals;

using files = std::vector<std::pair<std::string, std::string>>;

// One row of the table: the arguments go in, and everything the run leaves behind is compared with
// the rest. The rows are filled by position, so one that sets env must also give extra, if only as
// {}, while a row that needs neither stops after status.
struct find_case {
  const char* name;
  std::vector<std::string> args;
  std::string out;  // with LF line ends
  std::string err;
  int status;
  // The paths are relative to the case's own directory. A row with lists of its own puts them in
  // another folder, such as M/, and names it with -L, so that the words of L/ don't mix with them.
  files extra = {};      // beside the lists L/ every case has ("D/" is a folder)
  // Empty means that the variable is removed for the run, not that it is set to an empty string,
  // so a row can't ask for a variable that is set but empty.
  std::string env = "";  // QUINTARO_LISTS, when not empty
};

// The lists every case has, in L/.
const files kLists = {
    {"L/X1", "A\nI\n"},
    {"L/X2", "AN\nNO\nZZ\n"},
    {"L/X3", "BAT\nBIT\nbet\r\nDOG\nBUT\nBAT\nAAA\nEYE\nGYM\n"},
    {"L/X4", "DEED\nANNA\nAAAA\nBOOB\nABBA\nBEAR\nFIZZ\n"},
    {"L/X5", "ARISE\nNOISE\nPRIZE\nTONES\nABACA\n"},
    {"L/X6", "BANANA\nLISTEN\nSILENT\nPUZZLE\nNABANA\nBANNER\n"},
};

// The help is spelled out here rather than taken from the program, so a change to the program's
// text fails the help cases until this copy is changed too. The line that names the list folder
// depends on the run, so each case appends its own.
std::string help_text() {
  return "Usage: quintaro-find [OPTIONS] [PATTERN]\n"
         "Writes every word of the lists X1 ... X20 that fits PATTERN and the options,\n"
         "one a line, the shortest first. Letters are taken as upper case.\n"
         "\n"
         "PATTERN:\n"
         "  A B ...      the letter itself, as is any byte not below\n"
         "  ? or .       any one character\n"
         "  *            any run of characters, none included\n"
         "  @            a vowel: A E I O U\n"
         "  #            a consonant: B to Z but E I O U\n"
         "  [SZ] [A-F]   one character of the set\n"
         "  [!SZ] [^SZ]  one character not in the set\n"
         "  0 to 9       the same digit the same character, other digits others\n"
         "\n"
         "Options:\n"
         "  -a, --anagram LETTERS  exactly these letters in any order; ? is any one\n"
         "  -f, --from LETTERS     only these letters, each at most as often; ? is any one\n"
         "  -w, --with LETTERS     at least these letters, each as often\n"
         "  -x, --without LETTERS  none of these letters\n"
         "  -l, --length N|MIN-MAX one of these lengths, 1 to 20\n"
         "  -c, --count            write only the number of words\n"
         "  -L, --lists DIR        read the lists in DIR\n"
         "      --help             write this help\n"
         "      --version          write the version\n"
         "\n"
         "Exit status: 0 when a word was found, 1 when none was, 2 on an error.\n"
         "\n";
}

// What b?t finds in L/X3, in the order of the list. BAT stands there twice and is expected twice.
// The pattern is folded to upper case but the words are not, so bet does not fit.
const std::string kBAT = "BAT\nBIT\nBUT\nBAT\n";
// Begins each message expected on standard error in the table below.
const std::string p = "quintaro-find: ";

// A message about an argument quotes it behind two blanks, with a caret below the byte at fault.
// In ..I[SZ the open [ has three characters before it, so the caret line begins with 2 + 3 = 5
// blanks. A control byte is shown as four characters and moves the caret along: in the case with
// 0x1B, ? and [Z-A], the Z has 4 + 1 + 1 = 6 places before it, which makes 8 blanks. A tab is
// repeated in the caret line instead, so that both lines shift alike.
const find_case kCases[] = {
    // the pattern, a construct a case
    {"a letter and ?", {"-L", "L", "b?t"}, kBAT, "", 0},
    {". as ?", {"-L", "L", "b.t"}, kBAT, "", 0},
    {"letters of either case", {"-L", "L", "bIt"}, "BIT\n", "", 0},
    {"nothing fits", {"-L", "L", "cow"}, "", "", 1},
    {"* over every length, shortest first", {"-L", "L", "*zz*"}, "ZZ\nFIZZ\nPUZZLE\n", "", 0},
    {"* takes none too", {"-L", "L", "bat*"}, "BAT\nBAT\n", "", 0},
    {"* alone is every word",
     {"-L", "L", "*"},
     "A\nI\nAN\nNO\nZZ\nBAT\nBIT\nbet\nDOG\nBUT\nBAT\nAAA\nEYE\nGYM\nDEED\nANNA\nAAAA\nBOOB\nABBA\n"
     "BEAR\nFIZZ\nARISE\nNOISE\nPRIZE\nTONES\nABACA\nBANANA\nLISTEN\nSILENT\nPUZZLE\nNABANA\n"
     "BANNER\n",
     "",
     0},
    {"@ a vowel", {"-L", "L", "b@t"}, kBAT, "", 0},
    {"# a consonant, Y among them", {"-L", "L", "e#e"}, "EYE\n", "", 0},
    {"# is no vowel", {"-L", "L", "#@#"}, "BAT\nBIT\nDOG\nBUT\nBAT\n", "", 0},
    {"a set", {"-L", "L", "..I[SZ]E"}, "ARISE\nNOISE\nPRIZE\n", "", 0},
    {"a range in a set, folded", {"-L", "L", "[a-c]??"}, "BAT\nBIT\nBUT\nBAT\nAAA\n", "", 0},
    {"a set of letters and a range", {"-L", "L", "[DX-Z]??"}, "DOG\n", "", 0},
    {"a set with !", {"-L", "L", "[!B]??"}, "bet\nDOG\nAAA\nEYE\nGYM\n", "", 0},
    {"a set with ^", {"-L", "L", "[^B]??"}, "bet\nDOG\nAAA\nEYE\nGYM\n", "", 0},
    {"a ] first in a set is a member",
     {"-L", "M", "?[]Z]"},
     "A]\nAZ\n",
     "",
     0,
     {{"M/X2", "A]\n]A\nAZ\nNO\n"}}},
    {"a ] first behind ! or ^ too",
     {"-L", "M", "[^]A]?"},
     "NO\n",
     "",
     0,
     {{"M/X2", "A]\n]A\nAZ\nNO\n"}}},
    {"digits: the same and different", {"-L", "L", "1221"}, "DEED\nANNA\nBOOB\nABBA\n", "", 0},
    {"a digit may be a letter written too", {"-L", "L", "1A1"}, "AAA\n", "", 0},
    {"digits and *",
     {"-L", "L", "1*1"},
     "ZZ\nAAA\nEYE\nDEED\nANNA\nAAAA\nBOOB\nABBA\nABACA\n",
     "",
     0},
    {"a word of the pattern's length only",
     {"-L", "L", "???"},
     "BAT\nBIT\nbet\nDOG\nBUT\nBAT\nAAA\nEYE\nGYM\n",
     "",
     0},
    // the lists' rules, as the lookup reads them
    {"CR LF, NUL, an over-long line, 0x1A",
     {"-L", "M", "???"},
     "CAT\nB\0T\nEMU\nOWL\n"s,
     "",
     0,
     {{"M/X3", "CAT\r\nB\0T\n"s + std::string(21, 'Q') + "DOG\nEMU\x1a" + "OWL\n\x1a" + "YAK\n"}}},
    {"a list missing for a length is passed over", {"-L", "L", "?????????"}, "", "", 1},

    // the options
    {"anagram", {"-L", "L", "-a", "listen"}, "LISTEN\nSILENT\n", "", 0},
    {"anagram counts letters, with a blank",
     {"-L", "L", "--anagram", "AABNN?"},
     "BANANA\nNABANA\n",
     "",
     0},
    {"anagram and pattern together", {"-L", "L", "-a", "listen", "s*"}, "SILENT\n", "", 0},
    {"from a rack", {"-L", "L", "-f", "tabu"}, "A\nBAT\nBUT\nBAT\n", "", 0},
    {"from a rack with a blank", {"-L", "L", "--from=ta?"}, "A\nI\nAN\nBAT\nBAT\n", "", 0},
    {"with letters, each as often", {"-L", "L", "-w", "zz"}, "ZZ\nFIZZ\nPUZZLE\n", "", 0},
    {"with as often as given",
     {"-L", "L", "-w", "aaa", "-l", "4-6"},
     "AAAA\nABACA\nBANANA\nNABANA\n",
     "",
     0},
    {"without letters; lower case is another byte",
     {"-L", "L", "-x", "aeiou", "-l", "3"},
     "bet\nGYM\n",
     "",
     0},
    {"one length", {"-L", "L", "-l", "2"}, "AN\nNO\nZZ\n", "", 0},
    {"lengths from to", {"-L", "L", "--length", "1-2"}, "A\nI\nAN\nNO\nZZ\n", "", 0},
    {"lengths and a pattern with *",
     {"-L", "L", "-l5-6", "*E*"},
     "ARISE\nNOISE\nPRIZE\nTONES\nLISTEN\nSILENT\nPUZZLE\nBANNER\n",
     "",
     0},
    {"count", {"-L", "L", "-c", "b?t"}, "4\n", "", 0},
    {"a flag and an option joined, the value joined too", {"-L", "L", "-cl3"}, "9\n", "", 0},
    {"a flag and an option joined, the value next", {"-L", "L", "-cw", "zz"}, "3\n", "", 0},
    {"options behind the pattern", {"b?t", "-L", "L", "-c"}, "4\n", "", 0},
    {"count of none", {"-L", "L", "--count", "cow"}, "0\n", "", 1},
    {"lists by --lists=", {"--lists=L", "gym"}, "GYM\n", "", 0},
    {"lists by -LDIR", {"-LL", "gym"}, "GYM\n", "", 0},
    {"lists by QUINTARO_LISTS", {"gym"}, "GYM\n", "", 0, {}, "L"},
    {"-L before QUINTARO_LISTS", {"-L", "L", "gym"}, "GYM\n", "", 0, {}, "nowhere"},
    {"-- ends the options", {"-L", "L", "--", "-?-"}, "", "", 1},
    {"help names the folder", {"-L", "L", "--help"}, help_text() + "Lists: L (-L)\n", "", 0},
    {"help names QUINTARO_LISTS",
     {"--help"},
     help_text() + "Lists: K (QUINTARO_LISTS)\n",
     "",
     0,
     {},
     "K"},
    {"help shows a folder's control bytes escaped",
     {"-L", "L\x1b[2J", "--help"},
     help_text() + "Lists: L\\x1B[2J (-L)\n",
     "",
     0},
    {"version", {"--version"}, "quintaro-find " QUINTARO_VERSION "\n", "", 0},

    // errors: a message on standard error, nothing written, status 2
    {"an unclosed [",
     {"-L", "L", "..I[SZ"},
     "",
     p + "a [ in the pattern is not closed (the pattern)\n  ..I[SZ\n     ^\n",
     2},
    {"an empty set",
     {"-L", "L", "?[]?"},
     "",
     p + "a set in the pattern is empty (the pattern)\n  ?[]?\n   ^\n",
     2},
    {"a ] first and nothing to close the set",
     {"-L", "L", "[]A"},
     "",
     p + "a set in the pattern is empty (the pattern)\n  []A\n  ^\n",
     2},
    {"a range from a ] first, backwards",
     {"-L", "L", "[]-A]"},
     "",
     p + "a range in the pattern runs backwards (the pattern)\n  []-A]\n   ^\n",
     2},
    {"an empty set with !",
     {"-L", "L", "[!]"},
     "",
     p + "a set in the pattern is empty (the pattern)\n  [!]\n  ^\n",
     2},
    {"a range backwards",
     {"-L", "L", "?[AZ-B]"},
     "",
     p + "a range in the pattern runs backwards (the pattern)\n  ?[AZ-B]\n     ^\n",
     2},
    {"the caret under the fault behind a tab",
     {"-L", "L", "\t[Z-A]"},
     "",
     p + "a range in the pattern runs backwards (the pattern)\n  \t[Z-A]\n  \t ^\n",
     2},
    {"a control byte shown escaped, the caret under the fault behind it",
     {"-L", "L", "\x1b?[Z-A]"},
     "",
     p + "a range in the pattern runs backwards (the pattern)\n  \\x1B?[Z-A]\n        ^\n",
     2},
    {"21 positions",
     {"-L", "L", std::string(21, '?')},
     "",
     p + "the pattern has more than 20 positions (the pattern)\n  " + std::string(21, '?') +
         "\n  " + std::string(20, ' ') + "^\n",
     2},
    {"21 positions with *",
     {"-L", "L", std::string("*").append(21, 'A')},
     "",
     p + "the pattern has more than 20 positions (the pattern)\n  *" + std::string(21, 'A') +
         "\n  " + std::string(21, ' ') + "^\n",
     2},
    {"an empty pattern",
     {"-L", "L", ""},
     "",
     p + "the pattern is empty (the pattern)\n  \n  ^\n",
     2},
    {"an anagram of a digit",
     {"-L", "L", "-a", "lis3en"},
     "",
     p + "only letters and ? are taken here (-a, --anagram)\n  lis3en\n     ^\n",
     2},
    {"with takes no ?",
     {"-L", "L", "-w", "a?"},
     "",
     p + "only letters are taken here (-w, --with)\n  a?\n   ^\n",
     2},
    {"without takes no blank",
     {"-L", "L", "-x", "a b"},
     "",
     p + "only letters are taken here (-x, --without)\n  a b\n   ^\n",
     2},
    {"from takes letters",
     {"-L", "L", "-f", ""},
     "",
     p + "no letters given (-f, --from)\n  \n  ^\n",
     2},
    {"an anagram of 21 letters",
     {"-L", "L", "-a", std::string(21, 'e')},
     "",
     p + "no word has more than 20 letters (-a, --anagram)\n  " + std::string(21, 'e') + "\n  " +
         std::string(20, ' ') + "^\n",
     2},
    {"length 21",
     {"-L", "L", "-l", "21"},
     "",
     p + "a length is from 1 to 20 (-l, --length)\n  21\n  ^\n",
     2},
    {"length 0",
     {"-L", "L", "-l", "3-0"},
     "",
     p + "a length is from 1 to 20 (-l, --length)\n  3-0\n    ^\n",
     2},
    {"lengths backwards",
     {"-L", "L", "-l", "5-3"},
     "",
     p + "the lengths run backwards (-l, --length)\n  5-3\n    ^\n",
     2},
    {"a length that is no number",
     {"-L", "L", "-l", "3x"},
     "",
     p + "a length is a number from 1 to 20, or two joined by - (-l, --length)\n  3x\n   ^\n",
     2},
    {"nothing to find",
     {"-L", "L"},
     "",
     p + "nothing to find: give a pattern or an option that says what (see --help)\n",
     2},
    {"a count of nothing",
     {"-L", "L", "-c"},
     "",
     p + "nothing to find: give a pattern or an option that says what (see --help)\n",
     2},
    {"an unknown option",
     {"-L", "L", "--frobnicate", "b?t"},
     "",
     p + "no option --frobnicate (see quintaro-find --help)\n",
     2},
    {"an unknown option with a value",
     {"-L", "L", "--frobnicate=3", "b?t"},
     "",
     p + "no option --frobnicate (see quintaro-find --help)\n",
     2},
    {"a value with no option's name, named whole",
     {"-L", "L", "--=x", "b?t"},
     "",
     p + "no option --=x (see quintaro-find --help)\n",
     2},
    {"an unknown option's control bytes shown escaped",
     {"-L", "L", "--\x1b[2J", "b?t"},
     "",
     p + "no option --\\x1B[2J (see quintaro-find --help)\n",
     2},
    {"an unknown option among flags joined",
     {"-L", "L", "-cq", "b?t"},
     "",
     p + "no option -q (see quintaro-find --help)\n",
     2},
    {"a - among flags joined, named with them",
     {"-L", "L", "-c-", "b?t"},
     "",
     p + "no option -c- (see quintaro-find --help)\n",
     2},
    {"a value for a flag",
     {"-L", "L", "--count=3", "b?t"},
     "",
     p + "-c, --count takes no value\n",
     2},
    {"an option without its value", {"b?t", "-a"}, "", p + "-a, --anagram needs a value\n", 2},
    {"an option joined to a flag without its value",
     {"b?t", "-ca"},
     "",
     p + "-a, --anagram needs a value\n",
     2},
    {"an option twice",
     {"-L", "L", "-l", "3", "--length", "4"},
     "",
     p + "-l, --length given twice\n",
     2},
    {"two patterns",
     {"-L", "L", "b?t", "c?t"},
     "",
     p + "give one pattern at most: another is c?t\n",
     2},
    {"a folder without lists",
     {"-L", "E", "b?t"},
     "",
     p + "no list X1 ... X20 in E\n",
     2,
     {{"E/", ""}}},
    {"an empty folder name, though lists stand in the current one",
     {"-L", "", "b?t"},
     "",
     p + "-L, --lists needs a folder\n",
     2,
     {{"X3", "BAT\n"}}},
    {"a folder that is not there",
     {"-L", "nowhere", "b?t"},
     "",
     p + "no list X1 ... X20 in nowhere\n",
     2},
    {"a list that is a folder",
     {"-L", "M", "*"},
     "",
     p + "M/X3: not a regular file that can be read\n",
     2,
     {{"M/X2", "AN\n"}, {"M/X3/", ""}}},
};

// For the tests that hold for any build. Those that run QUINTARO_FIND_BINARY directly skip
// themselves when the variable names another command.
std::vector<std::string> find_command() {
  return command_from("QUINTARO_FIND_COMMAND", QUINTARO_FIND_BINARY);
}

// Turns a text expected with LF ends into what a program that writes CR LF gives: "DOG\nCOT\n" of
// 8 bytes becomes "DOG\r\nCOT\r\n" of 10. Other bytes, NUL included, are copied as they are.
std::string with_line_ends(const std::string& text, bool crlf) {
  if (!crlf) return text;
  std::string out;
  // The single character is made a string because both arms of the conditional need a common type,
  // and a char and a string literal have none.
  for (const char c : text) out += c == '\n' ? "\r\n" : std::string(1, c);
  return out;
}

// Every entry of dir and of the folders in it.
std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
  // The entries of dir itself come first; the loop then adds those of its folders, one level down,
  // which reaches lists such as L/X3.
  auto all = snapshot(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // is_directory follows a link, so a link to a folder would pass the first test; the second
    // keeps the walk from leaving dir through it.
    if (!e.is_directory() || e.is_symlink()) continue;
    for (const auto& [name, what] : snapshot(e.path())) {
      // The folder's name goes into the key, so that L/X3 and M/X3 stay two entries and neither
      // overwrites the other.
      all[e.path().filename().string() + "/" + name] = what;
    }
  }
  // Two of these maps are equal when the same names hold the same things, so comparing one from
  // before a run with one from after it shows an entry added, removed or changed.
  return all;
}

// Each case lays out its files, notes the tree, runs the program once and compares output,
// messages, status and tree. The checks are EXPECTs, so a case that fails does not keep the later
// ones from running.
TEST(Find, WritesExactlyWhatTheRulesSay) {
  const auto command = find_command();
  bool crlf = false;
  // Any word of the command may be the .exe: in "wine64 quintaro-find.exe" it is the second.
  for (const auto& w : command) crlf |= w.ends_with(".exe");
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << ": " << testing::PrintToString(c.args));
    // Made anew for each case, so that the extra files of one case can't be found by the next.
    scratch_dir dir;
    files all = kLists;
    // The extra files are written after the common ones, so an entry with the same name as one in
    // kLists would replace its content.
    all.insert(all.end(), c.extra.begin(), c.extra.end());
    for (const auto& [name, bytes] : all) {
      const auto path = dir.path() / name;
      // For "L/X1" this makes L. For a name that ends in a slash the parent is the folder itself:
      // "M/X3/" has the parent M/X3, so both M and X3 are made here. The create_directory below
      // then finds the folder in place, which is no error.
      std::filesystem::create_directories(path.parent_path());
      if (name.ends_with('/')) {
        std::filesystem::create_directory(path);
      } else {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the tree is noted and the program starts.
        std::ofstream(path, std::ios::binary) << bytes;
      }
    }
    // Taken after the last file is laid out and before the run, so that any difference found later
    // comes from the run.
    const auto before = tree(dir.path());
    // env sets QUINTARO_LISTS for the program, or takes it away.
    std::vector<std::string> run = {"env"};
    if (c.env.empty()) {
      // The environment of the tests may itself hold QUINTARO_LISTS. Left in place, it would reach
      // the program in the cases that mean to run without it.
      run.insert(run.end(), {"-u", "QUINTARO_LISTS"});
    } else {
      run.push_back("QUINTARO_LISTS=" + c.env);
    }
    // The order matters: env reads its own options and assignments first and takes the next word
    // as the program to start. The words of the command must therefore come before the case's
    // arguments, which belong to the program.
    run.insert(run.end(), command.begin(), command.end());
    run.insert(run.end(), c.args.begin(), c.args.end());
    const run_result r = run_program(run, dir.path(), {});
    EXPECT_FALSE(r.timed_out);
    // Both streams are compared as whole strings with their lengths, so a NUL in a word, as in the
    // case with B, NUL and T, doesn't cut the comparison short.
    EXPECT_EQ(r.out, with_line_ends(c.out, crlf));
    EXPECT_EQ(r.err, with_line_ends(c.err, crlf));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(tree(dir.path()), before);
  }
}

TEST(Find, ReadsTheListsThatCameWithIt) {
  // Where the program is, not where it runs: this build's program in its
  // build folder reads the build's lists; a copy in PREFIX/bin reads
  // PREFIX/share/quintaro/lists, never a list of the current folder.
  const char* other = std::getenv("QUINTARO_FIND_COMMAND");
  // An empty variable counts as none, so the test still runs then.
  if (other && *other) GTEST_SKIP() << "the native build's own test";
  // Cuts the help from its last "Lists: " to the end, so text behind that line would fail the
  // comparison too. If there is no such line, rfind gives npos and substr throws
  // std::out_of_range, which GoogleTest reports as a failure of the test.
  const auto lists_line = [](const std::string& help) {
    return help.substr(help.rfind("Lists: "));
  };
  scratch_dir dir;
  // A decoy in the current folder. CAT does not fit the ?O? asked for below, so a program that
  // read this list instead of the one under prefix would write nothing and end with status 1.
  dir.write("X3", "CAT\n");
  const run_options opts;
  const run_result built = run_program(
      {"env", "-u", "QUINTARO_LISTS", QUINTARO_FIND_BINARY, "--help"}, dir.path(), opts);
  // The path is made absolute and its links are resolved, because the help is expected to name the
  // real folder of the program, whatever form QUINTARO_FIND_BINARY has.
  const auto build_dir = std::filesystem::canonical(QUINTARO_FIND_BINARY).parent_path();
  EXPECT_EQ(lists_line(built.out), "Lists: " + (build_dir / "lists").string() +
                                       " (the lists that came with the program)\n");

  const auto prefix = dir.path() / "prefix";
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::create_directories(prefix / "share/quintaro/lists");
  // copy_file makes no folders, so bin has to exist by now. It carries the permissions over, which
  // leaves the copy executable.
  std::filesystem::copy_file(QUINTARO_FIND_BINARY, prefix / "bin/quintaro-find");
  std::ofstream(prefix / "share/quintaro/lists/X3", std::ios::binary) << "DOG\nCOT\n";
  const std::string copy = (prefix / "bin/quintaro-find").string();
  const run_result help =
      run_program({"env", "-u", "QUINTARO_LISTS", copy, "--help"}, dir.path(), opts);
  EXPECT_EQ(lists_line(help.out), "Lists: " + (prefix / "share/quintaro/lists").string() +
                                      " (the lists that came with the program)\n");
  // The help shows only which folder the copy names; this run shows that it also reads the words
  // there.
  const run_result found =
      run_program({"env", "-u", "QUINTARO_LISTS", copy, "?O?"}, dir.path(), opts);
  EXPECT_EQ(found.out, "DOG\nCOT\n");
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.exit_status, 0);
}

TEST(Find, ABackslashIsAByteOfAFolderNameOffWindows) {
  // Only Windows takes \ for a separator: elsewhere -L 'K\' is the folder
  // K\, its lists K\/X<n>, never K's.
  const auto command = find_command();
  for (const auto& w : command) {
    if (w.ends_with(".exe")) GTEST_SKIP() << "Windows takes \\ for a separator";
  }
  scratch_dir dir;
  std::filesystem::create_directory(dir.path() / "K");
  std::filesystem::create_directory(dir.path() / "K\\");
  // The two lists hold different words, so the output tells which folder was read: DOG means K,
  // and CAT means the folder whose name ends in a backslash.
  dir.write("K/X3", "DOG\n");
  dir.write("K\\/X3", "CAT\n");
  const struct {
    std::string folder, out, err;
    int status;
  } cases[] = {{"K\\", "CAT\n", "", 0},
               {"K\\/", "CAT\n", "", 0},
               {"K/", "DOG\n", "", 0},
               {"M\\", "", "quintaro-find: no list X1 ... X20 in M\\\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // A fresh copy of the command in each round, so that the arguments of one case don't pile up
    // behind those of the last. QUINTARO_LISTS needs no care here, since -L goes before it, as a
    // case of the table checks.
    std::vector<std::string> run = command;
    run.insert(run.end(), {"-L", c.folder, "???"});
    const run_result r = run_program(run, dir.path(), {});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, c.status);
  }
}

TEST(Find, ListsThatAreNoFilesAreErrors) {
  // A FIFO without a writer and a dangling link: named, never waited on.
  const char* other = std::getenv("QUINTARO_FIND_COMMAND");
  if (other && *other) GTEST_SKIP() << "the native build's own test";
  for (const bool fifo : {true, false}) {
    // Both rounds use the name L/X2 for a different kind of entry, so each needs a directory of
    // its own.
    scratch_dir dir;
    std::filesystem::create_directory(dir.path() / "L");
    dir.write("L/X1", "A\n");
    const auto x2 = dir.path() / "L/X2";
    if (fifo) {
      // ASSERT and not EXPECT: without the FIFO there would be no X2 at all, and the run would
      // test something else.
      ASSERT_EQ(mkfifo(x2.c_str(), 0600), 0);
    } else {
      // The target is looked up beside the link, as L/nowhere, which nothing here creates.
      std::filesystem::create_symlink("nowhere", x2);
    }
    run_options opts;
    // A plain open of a FIFO for reading waits until a writer comes, and none does. The limit
    // turns such a wait into a failure of this test instead of a hang.
    opts.timeout_seconds = 10;
    const run_result r = run_program({QUINTARO_FIND_BINARY, "-L", "L", "*"}, dir.path(), opts);
    EXPECT_FALSE(r.timed_out);
    // The A of X1 fits * and its list comes first, yet it must not be written: a list that is no
    // regular file has to be noticed before any word goes out. A read that fails later is another
    // matter, as AFailedReadIsAnError shows.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quintaro-find: L/X2: not a regular file that can be read\n");
    EXPECT_EQ(r.exit_status, 2);
  }
}

TEST(Find, TheCaretStandsUnderTheFaultBehindUTF8) {
  // Each UTF-8 character one place, as a terminal shows it; a C1 control
  // in UTF-8 (U+0080 to U+009F: U+009B is a terminal's CSI) as the \xHH
  // of its two bytes, in the text and in any message. (Windows hands the
  // program its arguments in its own code page.)
  const char* other = std::getenv("QUINTARO_FIND_COMMAND");
  if (other && *other) GTEST_SKIP() << "the native build's own test";
  scratch_dir dir;
  // Ends with the two blanks that stand before the quoted argument, so each case goes on with the
  // argument as shown and then the caret line.
  const std::string fault =
      "quintaro-find: a range in the pattern runs backwards (the pattern)\n  ";
  // The caret counts places shown, not bytes. In the first case the two characters before the [
  // are 2 + 3 bytes but two places, so the Z has three places before it and the caret 2 + 3 = 5
  // blanks; counted in bytes it would be 8. In the second, the C1 control shows as eight
  // characters: 1 + 8 + 2 + 1 = 12 places, so 14 blanks. In the third, the set is read byte by
  // byte: the range runs from 0x9B down to A, and the caret stands under the \x9B.
  const struct {
    std::string arg, err;
  } cases[] = {
      // e acute, the euro sign
      {"\xc3\xa9\xe2\x82\xac[Z-A]", fault + "\xc3\xa9\xe2\x82\xac[Z-A]\n     ^\n"},
      {"\xc3\xa9\xc2\x9b"
       "2J[Z-A]",
       fault + "\xc3\xa9\\xC2\\x9B2J[Z-A]\n              ^\n"},
      {"[\xc2\x9b-A]", fault + "[\\xC2\\x9B-A]\n       ^\n"},
      {"--\xc2\x85", "quintaro-find: no option --\\xC2\\x85 (see quintaro-find --help)\n"},
      // an unknown short option that is a UTF-8 character: all its bytes
      {"-c\xe2\x82\xac", "quintaro-find: no option -\xe2\x82\xac (see quintaro-find --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arg));
    // The current directory is empty and holds no list, yet the message expected is about the
    // argument: arguments are checked before the lists are looked for. Otherwise each case would
    // end with the message that there is no list.
    const run_result r = run_program({QUINTARO_FIND_BINARY, "-L", ".", c.arg}, dir.path(), {});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, 2);
  }
}

TEST(Find, OutputThatCantBeWrittenIsAnError) {
  // A full disk (/dev/full) and a closed standard output: the run ends,
  // says so and exits with status 2, as grep does.
  const char* other = std::getenv("QUINTARO_FIND_COMMAND");
  if (other && *other) GTEST_SKIP() << "the native build's own test";
  scratch_dir dir;
  std::filesystem::create_directory(dir.path() / "L");
  dir.write("L/X3", "CAT\nDOG\n");
  // The three kinds of output the program writes, each with its own message. The pattern fits both
  // words of L/X3, so there is something to write in the first run as well.
  const std::pair<std::string, std::string> runs[] = {
      {"???", "the words could not be written"},
      {"--help", "the help could not be written"},
      {"--version", "the version could not be written"}};
  // The two modes fail differently: /dev/full can be opened but every write to it reports a full
  // disk, while with a closed standard output there is no open descriptor to write to. The message
  // and the status must be the same.
  for (const output_mode mode : {output_mode::dev_full, output_mode::closed}) {
    for (const auto& [arg, message] : runs) {
      SCOPED_TRACE(arg);
      run_options opts;
      opts.out = mode;
      const run_result r = run_program({QUINTARO_FIND_BINARY, "-L", "L", arg}, dir.path(), opts);
      // Compared whole, so the failure must be reported once and with nothing beside it.
      EXPECT_EQ(r.err, "quintaro-find: " + message + "\n");
      EXPECT_EQ(r.exit_status, 2);
    }
  }
}

TEST(Find, AReaderThatGoesAwayEndsTheRunQuietly) {
  // As with `quintaro-find '*' | head -1`: a pipe whose reader goes away
  // after the first line, with far more behind it than the pipe holds.
  // The run ends at once, says nothing, and the shell sees what it sees of
  // a filter that SIGPIPE ended (128 + 13), as it is where the system has
  // no such signal (Windows, WASI). A full disk stays an error (above).
  const auto command = find_command();
  bool crlf = false;
  for (const auto& w : command) crlf |= w.ends_with(".exe");
  scratch_dir dir;
  std::filesystem::create_directory(dir.path() / "L");
  std::string many;
  // The number runs from 1000 to 9999 and starts again, so it has four digits throughout and each
  // word has the 7 characters that X7 asks for: i = 8999 gives CAT9999, i = 9000 gives CAT1000
  // again. At 8 bytes a line this makes 800,000 bytes, well above the 64 KiB that a Linux pipe
  // holds by default.
  for (int i = 0; i < 100000; ++i) many += "CAT" + std::to_string(1000 + i % 9000) + "\n";
  dir.write("L/X7", many);
  // Shorter words are written first, so DOG is the one line the reader takes before it closes the
  // pipe, and the words of X7 are what is still to be written.
  dir.write("L/X3", "DOG\n");
  std::vector<std::string> run = command;
  run.insert(run.end(), {"-L", "L", "*"});
  run_options opts;
  opts.out = output_mode::first_line_then_close;
  opts.timeout_seconds = 30;
  const run_result r = run_program(run, dir.path(), opts);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, crlf ? "DOG\r\n" : "DOG\n");
  EXPECT_EQ(r.err, "");
  // Takes both endings for one, as a shell does: a run ended by SIGPIPE counts as 128 + 13 = 141,
  // and a run that exits by itself must give 141 as its status.
  EXPECT_EQ(r.signal != 0 ? 128 + r.signal : r.exit_status, 128 + SIGPIPE);
}

TEST(Find, AFailedReadIsAnError) {
  // strace fails the first read of X2: the words before it stay written,
  // and the run ends with status 2. (-P: reads of X2 alone, whatever else
  // the program or its loader reads; no leak check, which ptrace stops.)
  const char* other = std::getenv("QUINTARO_FIND_COMMAND");
  if (other && *other) GTEST_SKIP() << "the native build's own test";
  // The shell reports a command it can't find with a status other than 0, so the test is skipped
  // where strace is not installed.
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  scratch_dir dir;
  std::filesystem::create_directory(dir.path() / "L");
  dir.write("L/X1", "A\n");
  dir.write("L/X2", "AB\n");
  // The program opens the list by its relative name L/X2; strace is given the absolute path with
  // links resolved to pick out the reads of that file.
  const std::string x2 = std::filesystem::canonical(dir.path() / "L/X2").string();
  // The words nest: env starts strace, and strace starts the program. With -qq and -o, strace's
  // own notes stay out of standard error, which is compared whole below, and strace ends with the
  // status of the program it ran, so the status checked is the program's.
  const run_result r = run_program(
      {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-o", "/dev/null", "-P", x2, "-e",
       "trace=read", "-e", "inject=read:error=EIO:when=1", QUINTARO_FIND_BINARY, "-L", "L", "*"},
      dir.path(), {});
  // X1 is read and its word written before X2 fails, since lists go by length. Unlike a list that
  // is no regular file, this failure can't be known in advance, so the output holds the words
  // found so far.
  EXPECT_EQ(r.out, "A\n");
  EXPECT_EQ(r.err, "quintaro-find: L/X2: a read failed\n");
  EXPECT_EQ(r.exit_status, 2);
}

}  // namespace
