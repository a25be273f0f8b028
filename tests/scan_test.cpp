#include "scan.hpp"

#include <gtest/gtest.h>

#include <iomanip>

#include "memory_io.hpp"

namespace {

using namespace std::string_literals;

bool fits(std::string candidate, const std::string& tmpl) {
  candidate.resize(24, '\0');
  return fits_template(candidate.data(),
                       prepare_template(tmpl.data(), static_cast<int>(tmpl.size())));
}

TEST(FitsTemplate, ComparesEachPositionByValue) {
  struct fit_case {
    std::string candidate, tmpl;
    bool fits;
  };
  const fit_case kFits[] = {
      // the wildcard fits any byte
      {"BAT", "B?T", true},
      {"B\0T"s, "B?T", true},
      {"B\xffT", "B?T", true},
      {"B?T", "B?T", true},
      {"XYZ", "???", true},
      // every other byte only itself: no case folding, no other translation
      {"BAT", "BAT", true},
      {"BIT", "BAT", false},
      {"bat", "BAT", false},
      {"BA?", "BAT", false},
      {"A-B", "A-B", true},
      {"A B", "A-B", false},
      {"\xe4X", "\xc4X", false},
      {"\xe4X", "\xe4?", true},
      // every position counts, the first and the last of each 8-byte word included
      {"XBCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", false},
      {"ABCDEFGXIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", false},
      {"ABCDEFGHXJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", false},
      {"ABCDEFGHIJKLMNOPQRSX", "ABCDEFGHIJKLMNOPQRST", false},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", true},
      {"ABCDEFGHIJKLMNOPQRST", "?B??E???I???M???Q??T", true},
      // bytes behind the template's length are not looked at
      {"BATS", "BAT", true},
      // the empty template fits the empty word
      {"", "", true},
  };
  for (const auto& c : kFits) {
    SCOPED_TRACE(testing::Message() << std::quoted(c.candidate) << " ~ " << std::quoted(c.tmpl));
    EXPECT_EQ(fits(c.candidate, c.tmpl), c.fits);
  }
}

// What the scan writes for list and tmpl, the list read through a block of
// the given size.
std::string scan(const std::string& list, const std::string& tmpl,
                 std::size_t block = STREAM_BLOCK_SIZE, bool* found = nullptr) {
  memory_stream m(list, block);
  memory_writer w;
  const bool any = scan_word_list(
      m.stream, prepare_template(tmpl.data(), static_cast<int>(tmpl.size())), w.writer);
  flush(w.writer);
  if (found) *found = any;
  return w.flushed;
}

TEST(ScanWordList, WritesFittingWordsInListOrder) {
  bool found = false;
  EXPECT_EQ(scan("BAT\nBIT\nbet\r\nDOG\nBUT\nBAT\n", "B?T", STREAM_BLOCK_SIZE, &found),
            "BAT\r\nBIT\r\nBUT\r\nBAT\r\n");
  EXPECT_TRUE(found);
  EXPECT_EQ(scan("BAT\nBIT\n", "DOG", STREAM_BLOCK_SIZE, &found), "No match found!\r\n");
  EXPECT_FALSE(found);
}

TEST(ScanWordList, SameResultWhateverTheBlockSize) {
  // Lines of every shape, so that each straddles a refill somewhere.
  const std::string list = "BAT\r\nB\0T\nBE\n\nBOAT\nBIT"s + "\x1a" + std::string(21, 'B') +
                           "BUT\n" + "BUT\nB\rU\rT\r\nBITS\x1a" + "BOT\n\x1a" + "BET\n";
  const std::string want = "BAT\r\nB\0T\r\nBIT\r\nBUT\r\nBUT\r\nBOT\r\n"s;
  for (std::size_t block = 1; block <= 40; ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(scan(list, "B?T", block), want);
  }
}

TEST(ScanWordList, FailedReadEndsTheList) {
  // The scan ends normally with what it found before the failure; the line
  // cut short by it is no word of this length.
  const std::pair<std::size_t, std::string> kFailures[] = {
      {0, "No match found!\r\n"}, {6, "BAT\r\n"}, {10, "BAT\r\n"}, {12, "BAT\r\nBUT\r\n"}};
  for (const auto& [after, want] : kFailures) {
    SCOPED_TRACE(after);
    memory_stream m("BAT\nDOG\nBUT\nBIT\n", 4);
    m.src.fail_after = after;
    memory_writer w;
    scan_word_list(m.stream, prepare_template("B?T", 3), w.writer);
    flush(w.writer);
    EXPECT_EQ(w.flushed, want);
  }
}

}  // namespace
