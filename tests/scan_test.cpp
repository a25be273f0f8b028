#include "scan.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>

#include "bulk_pass.hpp"
#include "memory_io.hpp"
#include "model.hpp"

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

TEST(FitsTemplate, EveryPositionOfEveryLengthCounts) {
  // At each length and each position: a candidate that differs from the
  // template there alone does not fit; with a wildcard there, it does.
  const std::string word = "ABCDEFGHIJKLMNOPQRST";
  for (std::size_t n = 1; n <= word.size(); ++n) {
    const std::string tmpl = word.substr(0, n);
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", position " << i);
      std::string near_miss = tmpl;
      near_miss[i] = 'Z';
      std::string open = tmpl;
      open[i] = '?';
      EXPECT_TRUE(fits(tmpl, tmpl));
      EXPECT_FALSE(fits(near_miss, tmpl));
      EXPECT_TRUE(fits(near_miss, open));
    }
  }
}

// What the scan writes for list and tmpl, the list read through a block of
// the given size.
std::string scan(const std::string& list, const std::string& tmpl,
                 std::size_t block = LIST_BLOCK_SIZE, bool* found = nullptr) {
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
  EXPECT_EQ(scan("BAT\nBIT\nbet\r\nDOG\nBUT\nBAT\n", "B?T", LIST_BLOCK_SIZE, &found),
            "BAT\r\nBIT\r\nBUT\r\nBAT\r\n");
  EXPECT_TRUE(found);
  EXPECT_EQ(scan("BAT\nBIT\n", "DOG", LIST_BLOCK_SIZE, &found), "No match found!\r\n");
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

// A list of many lines of length about n over a four-letter alphabet, so
// that some fit, with every other kind of line mixed in: CR LF, runs of
// CRs before the LF, lone CRs, long and very long lines, empty lines, near
// misses of tmpl (its fixed bytes but one) and, rarely, a 0x1A. Where the
// shape is lf_only, the lines have none of the CRs and 0x1A bytes and end
// in LF, so that the list lies in stretches where LF is the only control
// byte, which the pass handles on their own; in_stretches, such stretches
// and mixed ones take turns every few lines.
enum class list_shape { mixed, lf_only, in_stretches };

// Runs test at each vector width of the bulk pass that the processor has,
// none included, until one fails; the widest is in use again afterwards,
// however test ended.
template <typename Test>
void at_every_width(Test test) {
  struct restore {
    ~restore() { use_bulk_width(widest_bulk_width()); }
  } widest;
  for (const bulk_width width : ALL_BULK_WIDTHS) {
    if (!bulk_width_available(width)) continue;
    SCOPED_TRACE(testing::Message() << "width " << static_cast<int>(width));
    use_bulk_width(width);
    test();
    if (testing::Test::HasFatalFailure()) return;
  }
}

std::string mixed_list(std::mt19937& gen, const std::string& tmpl, list_shape shape) {
  const std::size_t n = tmpl.size();
  auto pick = [&](int below) { return static_cast<int>(gen() % static_cast<unsigned>(below)); };
  std::string list;
  const int lines = 20 + pick(300);
  bool lf_only = shape == list_shape::lf_only;
  for (int i = 0; i < lines; ++i) {
    if (shape == list_shape::in_stretches && pick(12) == 0) lf_only = !lf_only;
    const int kind = pick(100);
    std::size_t len = n;
    if (kind < 10) len = static_cast<std::size_t>(pick(static_cast<int>(n)));
    if (kind >= 10 && kind < 20) len = n + 1 + pick(2);
    if (kind >= 20 && kind < 25) len = 21 + pick(60);
    if (kind == 29) len = 150 + pick(100);
    std::string line;
    for (std::size_t k = 0; k < len; ++k) line += "ABCD"[pick(4)];
    if (kind >= 40 && kind < 60) {
      // The template's own bytes, its wildcards filled, one position changed
      // now and then.
      line = tmpl;
      for (char& c : line) {
        if (c == '?') c = "ABCD"[pick(4)];
      }
      if (pick(2) == 0) line[static_cast<std::size_t>(pick(static_cast<int>(n)))] = "ABCD"[pick(4)];
    }
    // A lone CR is dropped and a 0x1A ends a read, so that the words read
    // are not the line as it stands.
    if (kind >= 25 && kind < 28 && !lf_only) {
      const auto at = static_cast<std::size_t>(pick(static_cast<int>(len) + 1));
      line = line.substr(0, at) + '\r' + line.substr(at);
    }
    if (kind == 28 && !lf_only) line = "DC"[pick(2)] + ("\x1a" + line);
    // CRs right before the LF are dropped: the line reads as it stands.
    if (kind >= 30 && kind < 35 && !lf_only) {
      line += std::string(static_cast<std::size_t>(1 + pick(3)), '\r');
    }
    list += line + (pick(2) == 0 && !lf_only ? "\r\n" : "\n");
  }
  if (pick(4) == 0) list.erase(list.size() - 1 - pick(3));  // no line end at the end
  return list;
}

TEST(ScanWordList, LinesPassedOverInBulkHideNoWord) {
  // Long enough lists that most lines are passed over without being read,
  // at every vector width the processor has, through blocks that end
  // anywhere in them: the words written are those of a plain reading of
  // every line.
  const std::string kTemplates[] = {"?A??",
                                    "B???",
                                    "???B",
                                    "A?BA",
                                    "????????",
                                    "AB?CDA",
                                    "ABCDABC",
                                    "?A??????????????B??A",
                                    "AAAAAAAAAAAAAAAAAAAA"};
  const std::size_t kBlocks[] = {70, 129, 150, 300, 1000, LIST_BLOCK_SIZE};
  at_every_width([&] {
    std::mt19937 gen(1);
    for (int round = 0; round < 180; ++round) {
      for (const std::string& tmpl : kTemplates) {
        const std::string list = mixed_list(gen, tmpl, static_cast<list_shape>(round % 3));
        for (const std::size_t block : kBlocks) {
          SCOPED_TRACE(testing::Message() << tmpl << ", block " << block << ", list "
                                          << testing::PrintToString(list));
          ASSERT_EQ(scan(list, tmpl, block), model::results(tmpl, &list));
        }
      }
    }
  });
}

TEST(ScanWordList, OddBytesAtEveryOffsetOfTheBulkPass) {
  // A lone CR and a 0x1A, each at every offset from the start of the list,
  // so that each falls on every byte of the 64 that the pass tests at once
  // and on the edges between them: the line around the CR reads as a word
  // less its CR, and the one cut by the 0x1A as two reads, the second a
  // word. Among lines that end in LF and among lines that end in CR LF,
  // and for a template with fixed bytes, which the raw bytes around the
  // lone CR don't have.
  for (const std::string& end : {"\n"s, "\r\n"s}) {
    const std::string filler = std::string(30, '\n') + std::string(300, 'Z') + end;
    at_every_width([&] {
      for (std::size_t pad = 0; pad < 130; ++pad) {
        SCOPED_TRACE(testing::Message() << "pad " << pad << ", line end "
                                        << testing::PrintToString(end));
        const std::string head = std::string(pad, 'Y') + end;
        for (const std::string& odd : {"AB\rCDEF\n"s, "\rABCDEF\n"s,
                                       "ABC\x1a"
                                       "DEF\n"s,
                                       "Z\x1a"
                                       "ABCDEF\n"s,
                                       "ABCDEF\r\r\n"s}) {
          const std::string list = filler + head + odd + filler + "ABCDEF" + end + filler;
          for (const char* tmpl : {"??????", "A?C??F"}) {
            ASSERT_EQ(scan(list, tmpl, LIST_BLOCK_SIZE), model::results(tmpl, &list)) << tmpl;
          }
        }
      }
    });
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
