// The program run as a user runs it: a template on standard input, word
// lists in the current directory, and every byte of what it writes checked.
// QUINTARO_COMMAND selects the build under test, so this table serves each.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>

#include "run_program.hpp"

namespace {

using namespace std::string_literals;

struct lookup_case {
  const char* name;
  std::string input;                                       // standard input
  std::vector<std::pair<std::string, std::string>> lists;  // files in the directory
  std::string want;                                        // output after the banner
};

const std::string kNoList = "Can't find file for this length template!\r\n";
const std::string kNoMatch = "No match found!\r\n";
const std::string kTooLong = "Template word is too long!\r\n";
const std::pair<std::string, std::string> kThree = {"X3", "BAT\nBIT\nbet\r\nDOG\nBUT\nBAT\n"};

// An X8 of 140,004 bytes, more than 16 bits can count: the words that begin
// with Z stand first, on either side of 64 KiB and of 128 KiB, and last, so
// that a list read only as far as its size's low 16 bits (8,932 bytes) or
// any other part of it misses some.
std::string list_over_64k() {
  std::string list;
  for (const std::size_t z : {std::size_t{0}, std::size_t{65530}, std::size_t{65540},
                              std::size_t{131060}, std::size_t{131080}, std::size_t{139990}}) {
    while (list.size() < z) list += "AAAAAAAA\n";
    list += "ZYZZYVAS\n";
  }
  return list;
}

const lookup_case kLookups[] = {
    // the four ways a run ends
    {"fitting words in list order", "b?t\n", {kThree}, "BAT\r\nBIT\r\nBUT\r\nBAT\r\n"},
    {"nothing fits", "cow\n", {kThree}, kNoMatch},
    {"no list for the length", "ab\n", {kThree}, kNoList},
    {"template of 21 bytes",
     std::string(21, '?') + "\n",
     {{"X20", std::string(20, 'A') + "\n"}},
     kTooLong},
    {"template of 20 bytes",
     std::string(20, '?') + "\n",
     {{"X20", "ABCDEFGHIJKLMNOPQRST\r\nTSRQPONMLKJIHGFEDCBA\n"}},
     "ABCDEFGHIJKLMNOPQRST\r\nTSRQPONMLKJIHGFEDCBA\r\n"},
    {"600 letters", std::string(600, 'a') + "\n", {kThree}, kTooLong},

    // how the line becomes the template
    {"every letter a to m folded",
     "abcdefghijklm\n",
     {{"X13", "abcdefghijklm\nABCDEFGHIJKLM\n"}},
     "ABCDEFGHIJKLM\r\n"},
    {"every letter n to z folded",
     "nopqrstuvwxyz\n",
     {{"X13", "nopqrstuvwxyz\nNOPQRSTUVWXYZ\n"}},
     "NOPQRSTUVWXYZ\r\n"},
    {"the bytes around a to z are not folded", "`{\n", {{"X2", "@[\n`{\n"}}, "`{\r\n"},
    {"letters folded, digits and blanks kept",
     "ab1 ?x\n",
     {{"X6", "AB1 QX\nab1 qx\nAB1QX \nAB1 ZX\n"}},
     "AB1 QX\r\nAB1 ZX\r\n"},
    {"CR LF ends the line as LF does", "b?t\r\n", {kThree}, "BAT\r\nBIT\r\nBUT\r\nBAT\r\n"},
    {"CR inside the line is dropped", "b\r?\rt\n", {kThree}, "BAT\r\nBIT\r\nBUT\r\nBAT\r\n"},
    {"blank at the end belongs to the template",
     "cat \n",
     {{"X3", "CAT\n"}, {"X4", "CAT \nCATS\n"}},
     "CAT \r\n"},
    {"0xE4 is not folded",
     "\xe4?\n",
     {{"X2",
       "\xe4"
       "A\n\xc4"
       "A\n"}},
     "\xe4"
     "A\r\n"},
    {"NUL ends the template", "ca\0zzzz\n"s, {{"X2", "CA\nCB\n"}, {"X7", "CA\0ZZZZ\n"s}}, "CA\r\n"},
    {"0x1A ends the template",
     "ca\x1a"
     "t\n",
     {{"X2", "CA\n"}, {"X3", "CAT\n"}},
     "CA\r\n"},
    {"only the first line is read", "cat\ndog\n", {{"X3", "CAT\nDOG\n"}}, "CAT\r\n"},
    {"end of input without a line end", "dog", {kThree}, "DOG\r\n"},
    {"empty input and no X0", "", {kThree}, kNoList},
    {"empty line and no X0", "\n", {kThree}, kNoList},
    {"CRs alone and no X0", "\r\r\n", {kThree}, kNoList},

    // lines that are not words of the template's length
    {"shorter, longer and empty lines are passed over",
     "??t\n",
     {{"X3", "CAT\nAT\n\nT\nBOAT\nHUT\n"}},
     "CAT\r\nHUT\r\n"},
    {"last line without a line end", "b?t\n", {{"X3", "BAT\nBIT"}}, "BAT\r\nBIT\r\n"},
    {"word directly followed by 0x1A", "b?t\n", {{"X3", "BAT\nBIT\x1a"}}, "BAT\r\nBIT\r\n"},
    {"0x1A at the start of a line ends the list",
     "b?t\n",
     {{"X3",
       "DOG\r\nEMU\r\n\x1a"
       "BAT\n"}},
     kNoMatch},
    {"tail of an over-long line is no word",
     "????\n",
     {{"X4", std::string(21, 'Q') + "BEAR\nLION\n" + std::string(42, 'Q') + "\nWOLF\n"}},
     "LION\r\nWOLF\r\n"},
    {"0x1A where a read of an over-long line begins ends the list",
     "????\n",
     {{"X4", "LION\n" + std::string(42, 'Q') + "\x1a" + "BEAR\n"}},
     "LION\r\n"},
    {"0x1A inside a read of an over-long line ends that read",
     "????\n",
     {{"X4", "LION\n" + std::string(30, 'Q') + "\r\r\x1a" + "BEAR\nWOLF\n"}},
     "LION\r\nBEAR\r\nWOLF\r\n"},
    {"NUL and 0xFF inside a word fit only the wildcard",
     "b?t\n",
     {{"X3", "B\0T\nB\xffT\nBAT\n"s}},
     "B\0T\r\nB\xffT\r\nBAT\r\n"s},
    {"NUL in a word does not fit a letter", "bat\n", {{"X3", "B\0T\nBA\0\nBAT\n"s}}, "BAT\r\n"},
    {"every byte of a word compared unchanged",
     "???\n",
     {{"X3", "bet\nB-T\n\x80\x81\x82\n"}},
     "bet\r\nB-T\r\n\x80\x81\x82\r\n"},
    {"a word that stands twice is written twice",
     "cat\n",
     {{"X3", "CAT\nCAT\r\nCOT\n"}},
     "CAT\r\nCAT\r\n"},
    {"empty list", "cat\n", {{"X3", ""}}, kNoMatch},
    {"list of 0x1A alone", "cat\n", {{"X3", "\x1a"}}, kNoMatch},

    // the empty template and X0
    {"empty lines of X0 fit the empty template",
     "\n",
     {{"X0", "\nA\n\r\n" + std::string(21, 'A') + "\n"}},
     "\r\n\r\n"},
    {"X0 with no empty line", "", {{"X0", "A\nBC\n"}}, kNoMatch},

    // a list larger than 64 KiB is read to its end
    {"list of 140,004 bytes",
     "z???????\n",
     {{"X8", list_over_64k()}},
     "ZYZZYVAS\r\nZYZZYVAS\r\nZYZZYVAS\r\nZYZZYVAS\r\nZYZZYVAS\r\nZYZZYVAS\r\n"},

    // a name that is no regular file
    {"list that is a directory", "cat\n", {{"X3/", ""}}, kNoList},
};

TEST(Lookup, WritesExactlyWhatTheRulesSay) {
  lookup_batch batch;
  std::vector<std::map<std::string, std::string>> before;
  for (const auto& c : kLookups) {
    const auto dir = batch.add(c.input);
    for (const auto& [name, bytes] : c.lists) {
      if (name.ends_with('/')) {
        std::filesystem::create_directory(dir / name);
      } else {
        std::ofstream(dir / name, std::ios::binary) << bytes;
      }
    }
    before.push_back(snapshot(dir));
  }
  const auto results = batch.run();
  for (std::size_t i = 0; i < std::size(kLookups); ++i) {
    const auto& c = kLookups[i];
    const auto& r = results[i];
    SCOPED_TRACE(testing::Message() << c.name << ", input " << std::quoted(c.input));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, kBanner + c.want);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(snapshot(batch.dir(i)), before[i]);
  }
}

}  // namespace
