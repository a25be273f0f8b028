// The list builder: the steps from entry to word, the format check, and
// lists built from a small dictionary that the lookup then reads.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iomanip>
#include <regex>
#include <set>
#include <sstream>

#include "builder.hpp"
#include "check.hpp"
#include "entry.hpp"
#include "lines.hpp"
#include "lists_run.hpp"
#include "version.hpp"

namespace {

using namespace std::string_literals;

// Runs each row through read_entry with the same folder and a limit of 20 letters, and compares
// the parts of the result that the row's reason leaves meaningful.
TEST(ReadEntry, GivesTheWordOrWhyNot) {
  struct entry_case {
    std::string line;
    // Compared only when the reason is drop_reason::none; in a row that is dropped the empty
    // string is a filler, and read_entry may leave anything in its word.
    std::string word;
    drop_reason reason;
    // Empty when the line carries no score. A score that parses is expected even from a dropped
    // entry, as in "cat's;50 ", which is a possessive and still gives 50.
    std::optional<long long> score;
  };
  // The last separator alone splits off the score: "a;b;7" gives 7 and leaves "a;b", whose
  // remaining ';' makes it not_a_to_z. A single sign is part of a number, so "+70" reads as 70
  // while "+-70" is a bad score.
  const entry_case kEntries[] = {
      // plain words, upper-cased
      {"cat", "CAT", drop_reason::none, {}},
      {"Zebra", "ZEBRA", drop_reason::none, {}},
      // UTF-8 folded to ASCII by ICU
      {"caf\xc3\xa9", "CAFE", drop_reason::none, {}},
      {"\xc3\x86r\xc3\xb8", "AERO", drop_reason::none, {}},
      {"Stra\xc3\x9f"
       "e",
       "STRASSE",
       drop_reason::none,
       {}},
      {"na\xc3\xafve", "NAIVE", drop_reason::none, {}},
      // not UTF-8: read as Latin-1
      {"caf\xe9", "CAFE", drop_reason::none, {}},
      {"\xc6r\xf8", "AERO", drop_reason::none, {}},
      // blanks, hyphens, apostrophes and periods removed
      {"o'clock", "OCLOCK", drop_reason::none, {}},
      {"rock'n'roll", "ROCKNROLL", drop_reason::none, {}},
      {"ice cream", "ICECREAM", drop_reason::none, {}},
      {"jack-in-the-box", "JACKINTHEBOX", drop_reason::none, {}},
      {"St. Louis", "STLOUIS", drop_reason::none, {}},
      // scores, after the last ';' or tab
      {"ICE CREAM;50", "ICECREAM", drop_reason::none, 50},
      {"oboe\t-3", "OBOE", drop_reason::none, -3},
      {"a;b;7", "", drop_reason::not_a_to_z, 7},
      {"ICE CREAM;fifty", "", drop_reason::bad_score, {}},
      {"ICE CREAM;", "", drop_reason::empty_score, {}},
      {"moat; ", "", drop_reason::empty_score, {}},
      {"ERA;+70", "ERA", drop_reason::none, 70},
      {"ERA;+-70", "", drop_reason::bad_score, {}},
      {"ERA;99999999999999999999", "", drop_reason::score_too_large, {}},
      {"ERA;-99999999999999999999", "", drop_reason::score_too_small, {}},
      // blanks and tabs around the entry and the score are trimmed
      {"ERA; 50", "ERA", drop_reason::none, 50},
      {"ERA;50 ", "ERA", drop_reason::none, 50},
      {" ERA ; 50\t", "ERA", drop_reason::none, 50},
      {"ERA\t50 ", "ERA", drop_reason::none, 50},
      // a possessive, typographic and upper-case ones too; scored or not
      {"aardvark's", "", drop_reason::possessive, {}},
      {"Acts\xe2\x80\x99s", "", drop_reason::possessive, {}},
      {"JOHN'S", "", drop_reason::possessive, {}},
      {"cat's;50 ", "", drop_reason::possessive, 50},
      {"'s", "S", drop_reason::none, {}},  // no word before it
      {"'sa", "SA", drop_reason::none, {}},
      // dropped
      {"R2D2", "", drop_reason::not_a_to_z, {}},
      {"\xce\xb1\xce\xb2", "", drop_reason::not_a_to_z, {}},  // Greek: no ASCII form
      {"", "", drop_reason::empty, {}},
      {"'-. ", "", drop_reason::empty, {}},
      {std::string(20, 'a'), std::string(20, 'A'), drop_reason::none, {}},
      {std::string(21, 'a'), "", drop_reason::too_long, {}},
  };
  const ascii_folder folder;
  for (const auto& c : kEntries) {
    SCOPED_TRACE(testing::Message() << std::quoted(c.line));
    // The limit of 20 counts as allowed: twenty letters a are kept as a word, and twenty-one give
    // too_long.
    const entry e = read_entry(c.line, folder, 20);
    EXPECT_EQ(e.reason, c.reason);
    if (c.reason == drop_reason::none) {
      EXPECT_EQ(e.word, c.word);
    }
    // After a score fault there is no number to compare, so the score is checked for the other
    // reasons alone, dropped entries included.
    if (!is_score_fault(c.reason)) {
      EXPECT_EQ(e.score, c.score);
    }
  }
}

// With the fourth argument true, the same three spellings of 's that are dropped by default must
// come through as words.
TEST(ReadEntry, KeepsPossessivesWhenAsked) {
  const ascii_folder folder;
  for (const std::string line : {"aardvark's", "Acts\xe2\x80\x99s", "JOHN'S"}) {
    SCOPED_TRACE(std::quoted(line));
    const entry e = read_entry(line, folder, 20, true);
    EXPECT_EQ(e.reason, drop_reason::none);
    EXPECT_FALSE(e.word.empty());
  }
  // Only the apostrophe goes, here the three-byte typographic one, and the s after it stays: ACTS
  // and S join to ACTSS.
  EXPECT_EQ(read_entry("Acts\xe2\x80\x99s", folder, 20, true).word, "ACTSS");
}

// Checks each text twice against a word length of 3, once whole through check_list and once
// through a list_checker fed single bytes. Both must give the same problems in the same order.
TEST(CheckList, ReportsEachLineThatIsNoWordOfTheList) {
  struct check_case {
    std::string bytes;
    // The order matters, as the vectors are compared whole: for "CAT\nDO" the note about the
    // missing line end comes before the wrong length of the same line.
    std::vector<std::string> problems;  // "line: reason", or "line: note: reason"
  };
  // A final 0x1A is accepted after a complete last line, but it does not stand in for a line end:
  // "CAT\nDOG\x1a" still gets the note. With any byte after it, 0x1A is itself a problem.
  const check_case kChecks[] = {
      {"CAT\r\nDOG\n", {}},
      {"CAT\nDOG\n\x1a", {}},
      {"", {}},
      {"CAT\nCATS\n\nDOG\n", {"2: wrong length 4", "3: wrong length 0"}},
      // a last line without a line end is read all the same
      {"CAT\nDOG", {"2: note: last line without line end"}},
      {"CAT\nDOG\r", {"2: note: last line without line end"}},
      {"CAT\nDOG\x1a", {"2: note: last line without line end"}},
      {"CAT\nDO", {"2: note: last line without line end", "2: wrong length 2"}},
      {"CAT\rDOG\r", {"1: note: last line without line end", "1: CR alone as line end"}},
      {"CAT\rDOG\nEMU\n", {"1: CR alone as line end"}},
      {"CAT\n\x1a"
       "DOG\n",
       {"2: 0x1A that is not the last byte"}},
      {"Cat\nC4T\nC T\n",
       {"1: lower case", "2: a byte other than A to Z", "3: a byte other than A to Z"}},
      {"CA \nCAT \r\nCA\t\n",
       {"1: blank at the end", "2: blank at the end", "3: blank at the end"}},
      {"CAT\nDOG\nCAT\r\n", {"3: duplicate of line 1"}},
  };
  for (const auto& c : kChecks) {
    SCOPED_TRACE(testing::Message() << std::quoted(c.bytes));
    std::vector<std::string> got;
    for (const auto& p : check_list(c.bytes, 3))
      got.push_back(std::to_string(p.line) + ": " + (p.note ? "note: " : "") + p.reason);
    EXPECT_EQ(got, c.problems);
    // The same, fed a byte at a time.
    list_checker bytewise(3, [&](const list_problem& p) {
      // Appends to the same vector that the first pass filled, through a reference, so the vector
      // has to be emptied before the first byte is fed.
      got.push_back(std::to_string(p.line) + ": " + (p.note ? "note: " : "") + p.reason);
    });
    got.clear();
    // Each view covers a loop variable that is gone after its turn, so the checker must carry over
    // what it needs by itself: that a CR came just before, the letters of the current line, and
    // the earlier words for finding duplicates.
    for (const char b : c.bytes) bytewise.feed(std::string_view(&b, 1));
    // A missing line end can be known only once the input is over, so the notes about the last
    // line depend on this call.
    bytewise.finish();
    EXPECT_EQ(got, c.problems);
  }
}

// Feeds each text in pieces of three sizes and expects the same lines every time, so the place
// where a piece ends must not show in the result.
TEST(LineSplitter, SplitsAtEveryLineEndInBoundedMemory) {
  struct split_case {
    std::string bytes;
    std::vector<std::string> lines;  // "<cut>" for a line too long to keep
  };
  // The longest line that is still delivered whole. One more byte turns it into a cut line, and
  // the line after it must come through unharmed.
  const std::string longest(MAX_ENTRY_BYTES, 'a');
  const split_case kSplits[] = {
      // line ends
      {"cat\ndog\r\nemu\ryak\n", {"cat", "dog", "emu", "yak"}},
      {"cat\ndog", {"cat", "dog"}},
      {"cat\r\r\ndog\n", {"cat", "", "dog"}},
      {"\n\n", {"", ""}},
      {"", {}},
      // a byte order mark at the very start only
      {"\xef\xbb\xbf"
       "cat\n\xef\xbb\xbf"
       "dog\n",
       {"cat",
        "\xef\xbb\xbf"
        "dog"}},
      {"\xef\xbb"
       "cat\n",
       {"\xef\xbb"
        "cat"}},
      // long lines
      {longest + "\ncat\n", {longest, "cat"}},
      {longest + "a\ncat\n", {"<cut>", "cat"}},
      {longest + "a", {"<cut>"}},
  };
  for (const auto& c : kSplits) {
    // Pieces of one byte part every CR from its LF and spread the byte order mark over three
    // calls; pieces of three bytes bring that mark whole; the largest size hands over the short
    // texts in one call.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
      SCOPED_TRACE(testing::Message() << std::quoted(c.bytes.substr(0, 40)) << ", chunk " << chunk);
      std::vector<std::string> got;
      // Copies the line, since the view is promised only for the length of the call. What a cut
      // line's view holds is not checked, only that one line was reported for it.
      line_splitter lines([&](std::string_view line, bool cut) {
        got.push_back(cut ? "<cut>" : std::string(line));
      });
      // substr stops at the end of the text, so the last piece may be shorter than the chunk. An
      // empty text makes no feed call at all and goes straight to finish.
      for (std::size_t at = 0; at < c.bytes.size(); at += chunk)
        lines.feed(std::string_view(c.bytes).substr(at, chunk));
      // Delivers a last line that has no line end, such as the "dog" of "cat\ndog"; after a final
      // line end it must add no empty line.
      lines.finish();
      EXPECT_EQ(got, c.lines);
    }
  }
}

TEST(ListBuilder, MergesDuplicatesAndOrdersEachList) {
  const ascii_folder folder;
  struct order_case {
    // Every entry in these rows must yield a word of three letters, because the duplicates are
    // worked out below as entries minus words.
    std::vector<std::string> entries;
    order sort;
    std::vector<std::string> words;  // of three letters
  };
  std::vector<std::string> ties;  // more than any sort keeps in order by chance
  std::vector<std::string> ties_alpha;
  // Entries go in from ZZZ down to AAA, all with score 5, while each expected word is put at the
  // front, which leaves AAA to ZZZ. The input is thus the exact reverse of what the tie rule must
  // produce.
  for (char a = 'Z'; a >= 'A'; --a) {
    ties.push_back(std::string(3, a) + ";5");
    ties_alpha.insert(ties_alpha.begin(), std::string(3, a));
  }
  // Added last but scored highest, so it has to move past all 26 ties to the front; neither input
  // order nor alphabetical order would put it there.
  ties.push_back("top;9");
  ties_alpha.insert(ties_alpha.begin(), "TOP");
  // In input order a repeated word keeps the place of its first entry. In score order a word
  // without a score stands above a negative one: "emu" comes before "ape;-1".
  const order_case kOrders[] = {
      {{"zoo", "emu", "Emu", "ape"}, order::alpha, {"APE", "EMU", "ZOO"}},
      {{"zoo", "emu", "Emu", "ape"}, order::input, {"ZOO", "EMU", "APE"}},
      // a word's score is the highest of its entries'
      {{"emu;20", "ape;10", "emu;5"}, order::score, {"EMU", "APE"}},
      {{"emu;5", "ape;10", "emu;20"}, order::score, {"EMU", "APE"}},
      {{"emu", "ape;-1"}, order::score, {"EMU", "APE"}},
      // equal scores A to Z
      {ties, order::score, ties_alpha},
  };
  for (const auto& c : kOrders) {
    SCOPED_TRACE(testing::PrintToString(c.entries));
    list_builder builder(folder, std::nullopt);
    for (const auto& e : c.entries) builder.add(e, false);
    EXPECT_EQ(builder.ordered(3, c.sort), c.words);
    // For zoo, emu, Emu, ape this is 4 - 3 = 1: each entry that repeats a word already held counts
    // once.
    EXPECT_EQ(builder.counts().duplicates, c.entries.size() - c.words.size());
  }
}

// Of these entries BAT comes from three (bat, Bat, b'at), B-T gives the two-letter BT, and only
// the o with umlaut is not valid UTF-8. The expected lists and the Latin-1 count of the test below
// rest on this.
const std::string kDictionary =
    "bat\nBat\r\nbit\rbut\n"   // every line end, a duplicate in other case
    "b\xc3\xa9t\n"             // UTF-8 accent
    "b\xf6t\n"                 // Latin-1
    "b'at\nB-T\n"              // an apostrophe and a hyphen
    "ice cream;50\noboe;90\n"  // scored entries
    "R2D2\n";                  // dropped

// Takes one dictionary through the whole chain: build the lists, look words up in them, check them
// with --check, then build again over the existing folder to see the summary.
TEST(BuildLists, ListsThatTheLookupReads) {
  scratch_dir dir;
  dir.write("words.txt", kDictionary);
  const run_result r = build_lists(dir, {"-q", "-o", "lists", "words.txt"});
  EXPECT_EQ(r.exit_status, 0);
  // With -q a successful run leaves standard error empty, even though R2D2 was dropped.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.path() / "lists/X3"), "BAT\r\nBET\r\nBIT\r\nBOT\r\nBUT\r\n");
  EXPECT_EQ(read_file(dir.path() / "lists/X4"), "OBOE\r\n");
  EXPECT_EQ(read_file(dir.path() / "lists/X8"), "ICECREAM\r\n");
  EXPECT_EQ(read_file(dir.path() / "lists/X20"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "lists/X0"));

  run_options opts;
  opts.input = "b?t\n";
  const run_result lookup = run_program(program_command(), dir.path() / "lists", opts);
  // Every word of X3 fits b?t, so the answer must be the whole list in the order of the file,
  // after the banner.
  EXPECT_EQ(lookup.out, kBanner + "BAT\r\nBET\r\nBIT\r\nBOT\r\nBUT\r\n");

  const run_result check = build_lists(dir, {"-q", "--check", "lists"});
  EXPECT_EQ(check.exit_status, 0);
  EXPECT_EQ(check.out, "");

  const run_result summary = build_lists(dir, {"-o", "lists", "words.txt"});
  // The line breaks at both ends make the search match a full summary line, so a count such as 11
  // could not pass for 1.
  EXPECT_NE(summary.err.find("\nread 1 entry as Latin-1, not being UTF-8\n"), std::string::npos)
      << summary.err;
}

// A dictionary as SCOWL's are: possessives beside their words, with the
// words of an apostrophe elsewhere, and names.
TEST(BuildLists, PossessivesAreLeftOutUnlessKept) {
  scratch_dir dir;
  dir.write("words.txt",
            "cat\ncat's\nActs\nActs's\nJames\nJames's\nJames\xe2\x80\x99s\nSHAQ'S\n"
            "O'Brien\nO'Brien's\no'clock\ndon't\nrock'n'roll\nit's\n");
  struct possessive_case {
    std::vector<std::string> args;
    std::vector<std::string> lists;  // X3 ... X9, in alphabetical order
    std::string summary;             // a line of the summary
  };
  // Of the 14 entries 7 end in 's, "it's" among them, and 7 are left. When they are kept, James's
  // in its two spellings gives JAMESS twice, hence 13 words and one duplicate.
  const possessive_case kCases[] = {
      {{},
       {"CAT\r\n", "ACTS\r\nDONT\r\n", "JAMES\r\n", "OBRIEN\r\nOCLOCK\r\n", "", "",
        "ROCKNROLL\r\n"},
       "kept 7 words from 14 entries\ndropped 7: possessive ('s)\n"},
      {{"--keep-possessives"},
       {"CAT\r\nITS\r\n", "ACTS\r\nCATS\r\nDONT\r\n", "ACTSS\r\nJAMES\r\nSHAQS\r\n",
        "JAMESS\r\nOBRIEN\r\nOCLOCK\r\n", "OBRIENS\r\n", "", "ROCKNROLL\r\n"},
       "kept 13 words from 14 entries; 1 duplicates written once\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("words.txt");
    const run_result r = build_lists(dir, args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
    // The row's first list belongs to X3, hence n - 3. Lists expected to be empty are compared
    // too, because the second run writes over those of the first in the same folder.
    for (int n = 3; n <= 9; ++n) {
      std::string name(1, 'X');
      name += std::to_string(n);
      EXPECT_EQ(read_file(dir.path() / name), c.lists[n - 3]) << name;
    }
  }
}

TEST(BuildLists, OptionsShapeTheLists) {
  scratch_dir dir;
  dir.write("words.txt", "zoo;10\nemu;20\nape;20\ncat\nowl;5\n");
  struct option_case {
    std::vector<std::string> args;
    std::string x3;
  };
  // The lowest score allowed is itself kept: zoo;10 passes --min-score 10 while owl;5 does not.
  // CAT has no score and passes every limit here, yet in score order it comes after OWL with 5.
  const option_case kOptions[] = {
      {{}, "APE\r\nCAT\r\nEMU\r\nOWL\r\nZOO\r\n"},
      {{"--order", "score"}, "APE\r\nEMU\r\nZOO\r\nOWL\r\nCAT\r\n"},
      {{"--order=input"}, "ZOO\r\nEMU\r\nAPE\r\nCAT\r\nOWL\r\n"},
      {{"--min-score", "10"}, "APE\r\nCAT\r\nEMU\r\nZOO\r\n"},
      {{"--min-score", "+20"}, "APE\r\nCAT\r\nEMU\r\n"},
      {{"--line-end", "lf", "--eof-mark"}, "APE\nCAT\nEMU\nOWL\nZOO\n\x1a"},
  };
  for (const auto& c : kOptions) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("words.txt");
    EXPECT_EQ(build_lists(dir, args).exit_status, 0);
    EXPECT_EQ(read_file(dir.path() / "X3"), c.x3);
  }
  // Standard input when there is no file; its last line has no line end.
  EXPECT_EQ(build_lists(dir, {"-q"}, "yak\nemu").exit_status, 0);
  // The lists land in the working folder when no -o is given, and "emu", though unterminated, is
  // read as an entry.
  EXPECT_EQ(read_file(dir.path() / "X3"), "EMU\r\nYAK\r\n");
}

// Files of words that are alike, such as SCOWL's of one size level, scored
// as a whole: best first, A to Z within a score.
TEST(BuildLists, ScoreGivesWholeFilesTheirScores) {
  scratch_dir dir;
  dir.write("common.txt", "the\ncat\nand\n");
  dir.write("rare.txt", "zax\nbee\ncat\nemu;95\nyak;-1\n");
  struct score_case {
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string x3;
  };
  // cat is in both files and takes the better score: with 90 for common.txt and 30 for rare.txt it
  // ranks among the 90s. The entries' own scores win over the file's, so emu stays at 95 and yak
  // at -1, the latter below words with no score at all.
  const score_case kScores[] = {
      {{"--order", "score", "--score", "90", "common.txt", "--score=30", "rare.txt"},
       "",
       "EMU\r\nAND\r\nCAT\r\nTHE\r\nBEE\r\nZAX\r\nYAK\r\n"},
      // a score for every file after it, up to the next
      {{"--order", "score", "--score", "30", "rare.txt", "common.txt"},
       "",
       "EMU\r\nAND\r\nBEE\r\nCAT\r\nTHE\r\nZAX\r\nYAK\r\n"},
      {{"--order", "score", "common.txt", "--score", "+30", "rare.txt", "-"},
       "owl\n",
       "EMU\r\nBEE\r\nCAT\r\nOWL\r\nZAX\r\nAND\r\nTHE\r\nYAK\r\n"},
      // standard input, named by no FILE, comes after every option
      {{"--order", "score", "--score", "7"}, "owl\nemu;9\nasp;-1\n", "EMU\r\nOWL\r\nASP\r\n"},
      // a score of its own is kept; --min-score sees the files' scores
      {{"--min-score", "30", "--score", "90", "common.txt", "--score", "20", "rare.txt"},
       "",
       "AND\r\nCAT\r\nEMU\r\nTHE\r\n"},
      {{"--score", "90", "common.txt", "--score", "30", "rare.txt"},
       "",
       "AND\r\nBEE\r\nCAT\r\nEMU\r\nTHE\r\nYAK\r\nZAX\r\n"},
  };
  for (const auto& c : kScores) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The standard input is passed in every case, but matters only where "-" is given or no file
    // is named.
    const run_result r = build_lists(dir, args, c.input);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.path() / "X3"), c.x3);
  }
}

// Each failing command must give its exit status and message, print nothing on standard output,
// and leave the folder exactly as it was: 1 is for trouble with the input or output, 2 for a wrong
// command line.
TEST(BuildLists, FailureLeavesTheOldListsAsTheyWere) {
  scratch_dir dir;
  dir.write("words.txt", "cat\n");
  dir.write("scored.txt", "dog;x\n");
  dir.write("empty.txt", "");
  // Three entries that yield no word: one with digits, an empty line, and a hyphen that is empty
  // once removed.
  dir.write("nothing.txt", "R2D2\n\n-\n");
  // The explicit length of 10 is needed to keep the three NUL bytes; without it the string would
  // end before the first of them and the file would hold no NUL to detect. The literal is split
  // after \x7f because the E would otherwise be read as another hex digit.
  dir.write("binary.bin", std::string("\x7f"
                                      "ELF\x02\x01\x01\0\0\0",
                                      10) +
                              "cat\n");
  // Lists must exist before the snapshot, or the comparisons below could not show that old lists
  // survive. The test stops here if they were not built.
  ASSERT_EQ(build_lists(dir, {"-q", "words.txt"}).exit_status, 0);
  const auto before = snapshot(dir.path());
  struct failure_case {
    std::vector<std::string> args;
    int status;
    // Empty where the wording is not pinned down; such a row still requires that something is
    // written to standard error.
    std::string message;  // how standard error begins
  };
  const failure_case kFailures[] = {
      // what the input holds
      {{"missing.txt"}, 1, "quintaro-lists: cannot read missing.txt: No such file or directory\n"},
      {{"--strict", "scored.txt"},
       1,
       "quintaro-lists: scored.txt:1: score is not a whole number: dog;x\n"},
      {{"empty.txt"}, 1, "quintaro-lists: no word kept from 0 entries: no lists written\n"},
      {{"binary.bin"},
       1,
       "quintaro-lists: binary.bin is binary (a NUL byte in its first 64 KiB): no lists written\n"},
      {{"-q", "nothing.txt"}, 1, "quintaro-lists: no word kept from 3 entries: no lists written\n"},
      {{"-q"}, 1, "quintaro-lists: no word kept from 0 entries: no lists written\n"},
      {{"-o", "words.txt/sub", "words.txt"}, 1, ""},
      // the command line
      {{"--order", "random", "words.txt"}, 2, "--order: random not in {alpha,score,input}\n"},
      {{"--order", "1", "words.txt"}, 2, "--order: 1 not in {alpha,score,input}\n"},
      {{"--line-end", "cr", "words.txt"}, 2, "--line-end: cr not in {crlf,lf}\n"},
      {{"--min-score", "ten", "words.txt"}, 2, "--min-score: not a whole number: ten\n"},
      {{"--min-score", "5x", "words.txt"}, 2, "--min-score: not a whole number: 5x\n"},
      {{"--min-score"}, 2, ""},
      {{"--score", "ten", "words.txt"}, 2, "--score: not a whole number: ten\n"},
      {{"words.txt", "--score", "5"}, 2, "--score 5: no FILE after it\n"},
      {{"--score", "5", "--score", "6", "words.txt"}, 2, "--score 5: no FILE after it\n"},
      {{"--check", ".", "--score", "5"}, 2, ""},
      {{"--eof-mark=x", "words.txt"}, 2, ""},
      {{"--frobnicate"}, 2, "The following argument was not expected: --frobnicate\n"},
      {{"--check", ".", "words.txt"}, 2, ""},
      {{"--check", ".", "--order", "score"}, 2, ""},
  };
  for (const auto& c : kFailures) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const run_result r = build_lists(dir, c.args);
    EXPECT_EQ(r.exit_status, c.status);
    if (!c.message.empty()) {
      EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    }
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
    // Always compared with the one snapshot from before the loop, so a stray file left by one case
    // would also fail the cases after it.
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Without --strict a malformed score costs only its own entry: the lists are still written from
// the rest, but the exit status is 1 and each bad line is named on standard error.
TEST(BuildLists, MalformedScoresAreLeftOutAndReported) {
  scratch_dir dir;
  // The byte order mark has its own literal because the c of "cat" is a hex digit and would be
  // drawn into the \xbf escape.
  dir.write("scored.txt",
            "\xef\xbb\xbf"
            "cat;10\ndog;x\nemu; 30\nyak;99999999999999999999\n");
  const run_result r = build_lists(dir, {"scored.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      r.err.starts_with("quintaro-lists: scored.txt:2: score is not a whole number: dog;x\n"
                        "quintaro-lists: scored.txt:4: score is too large: "
                        "yak;99999999999999999999\n"))
      << r.err;
  // Malformed entries have a count of their own, "left out", and 2 kept plus 2 left out account
  // for the 4 entries read.
  EXPECT_NE(r.err.find("kept 2 words from 4 entries\nleft out 2: malformed score\n"),
            std::string::npos)
      << r.err;
  // The byte order mark cost no entry: CAT is kept.
  EXPECT_EQ(read_file(dir.path() / "X3"), "CAT\r\nEMU\r\n");
}

// Collects the long option names from the help text and from the manual page and compares them as
// sets, so an option added to only one of them fails the test.
TEST(BuildLists, HelpAndManualNameTheSameOptions) {
  scratch_dir dir;
  const run_result help = build_lists(dir, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(build_lists(dir, {"--version"}).out, "quintaro-lists " QUINTARO_VERSION "\n");
  std::string manual = read_file(QUINTARO_SOURCE_DIR "/man/quintaro-lists.1");
  // groff spells each hyphen \-.
  for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.erase(at, 1);
  auto long_options = [](const std::string& text) {
    // The iterators refer to the regex rather than copy it, so it must outlive them; being static,
    // it is also compiled just once for the two calls.
    static const std::regex long_option("--([a-z][a-z-]*)");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), long_option);
         it != std::sregex_iterator(); ++it) {
      // The first group is the name without its leading dashes; the set absorbs options that a
      // text mentions more than once.
      found.insert((*it)[1]);
    }
    return found;
  };
  EXPECT_EQ(long_options(help.out), long_options(manual));
}

TEST(BuildLists, CheckRefusesWhatIsNoFolderOfLists) {
  scratch_dir dir;
  dir.write("words.txt", "cat\n");
  std::filesystem::create_directory(dir.path() / "empty");
  struct check_case {
    std::string dir;
    std::string message;
  };
  // The three ways a folder can be wrong have separate messages: it exists but holds no lists, it
  // is a file, or it does not exist.
  const check_case kChecks[] = {
      {"empty", "quintaro-lists: no lists X0..X20 in empty\n"},
      {"words.txt", "quintaro-lists: cannot check words.txt: not a directory\n"},
      {"missing", "quintaro-lists: cannot check missing: No such file or directory\n"},
  };
  for (const auto& c : kChecks) {
    SCOPED_TRACE(c.dir);
    const run_result r = build_lists(dir, {"--check", c.dir});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(BuildLists, CheckReportsBadLines) {
  scratch_dir dir;
  // The file name sets the expected length: TIGER has the right length in X5 but is a wrong length
  // 5 in X6.
  dir.write("X3", "CAT\ncat\nCATS\nCAT\n");
  dir.write("X5", "TIGER");
  dir.write("X6", "TIGER");
  const run_result r = build_lists(dir, {"--check", "."});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "X3:2: lower case\nX3:3: wrong length 4\nX3:4: duplicate of line 1\n"
            "X5:1: note: last line without line end\n"
            "X6:1: note: last line without line end\nX6:1: wrong length 5\n");
  // Notes are not counted as problems: three from X3 and one from X6 make 4, while the two missing
  // line ends are only reported. The findings go to standard output and this total to standard
  // error.
  EXPECT_EQ(r.err, "checked 3 lists in .: 4 problems\n");
}

// The default lists that the build made: best first, no possessive junk,
// small enough for the page to keep whole.
TEST(DefaultLists, HoldCommonWordsFirstAndNoPossessives) {
#ifndef QUINTARO_DEFAULT_LISTS
  // The lists exist only if the build defines their folder, so without it the test is reported as
  // skipped instead of passed.
  GTEST_SKIP() << "this build makes no default lists";
#else
  const std::filesystem::path lists = QUINTARO_DEFAULT_LISTS;
  run_options opts;
  opts.input = "c?t\n";
  const run_result lookup = run_program(program_command(), lists, opts);
  EXPECT_TRUE(lookup.out.starts_with(kBanner + "CAT\r\n")) << lookup.out;

  // Indexed by word length, so there are 21 sets for lengths up to 20 and the one at 0 stays
  // empty.
  std::array<std::set<std::string>, 21> words;
  std::size_t crlf_bytes = 0;
  for (int n = 1; n <= 20; ++n) {
    std::string name(1, 'X');
    name += std::to_string(n);
    std::istringstream text(read_file(lists / name));
    for (std::string line; std::getline(text, line);) {
      // getline takes away the LF but leaves a CR, which would otherwise become part of the word
      // and spoil every comparison below.
      if (line.ends_with('\r')) line.pop_back();
      words[static_cast<std::size_t>(n)].insert(line);
      // Counts two bytes of line end for each word whatever the file uses, so CAT adds 5; the
      // total is the size the lists have with CRLF.
      crlf_bytes += line.size() + 2;
    }
  }
  EXPECT_LT(crlf_bytes, 1500000u);
  // WORDS'S gives WORDSS: of the words that an X4 word ending in S and
  // one more S make, only those are in X5 that are words of their own.
  EXPECT_FALSE(words[5].contains("ACTSS"));
  const std::set<std::string> kWordsOfTheirOwn = {"AMISS", "BRASS", "GROSS", "PRESS", "TRESS"};
  // Adds an S to each four-letter word ending in S and looks for the result in X5: BRAS leads to
  // BRASS, which is allowed, while ACTS must not lead to ACTSS. The allowed words need not be
  // present.
  for (const std::string& word : words[4]) {
    if (word.ends_with('S') && words[5].contains(word + "S")) {
      EXPECT_TRUE(kWordsOfTheirOwn.contains(word + "S")) << word << "S";
    }
  }
#endif
}

}  // namespace
