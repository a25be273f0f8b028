#include "scan.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>

#include "at_every_width.hpp"
#include "bulk/bulk_pass.hpp"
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
// that some fit, with every other kind of line mixed in, each as often as
// its weight in kLineKinds says. Where the shape is lf_only, the lines have
// none of the CRs and 0x1A bytes and end in LF, so that the list lies in
// stretches where LF is the only control byte, which the pass handles on
// their own; in_stretches, such stretches and mixed ones take turns every
// few lines; in one_length, nine lines in ten are plain and most end
// alike, as in a list of one length.
enum class list_shape { mixed, lf_only, in_stretches, one_length };

enum class line_kind {
  plain,           // n letters
  short_line,      // fewer
  a_bit_long,      // n + 1 or n + 2
  long_line,       // 21 to 80 bytes
  very_long,       // 150 to 249 bytes
  near_miss,       // the template's fixed bytes, now and then one changed
  high_bytes,      // n bytes, some from 0x80 up that are a LF, CR or 0x1A but for their top bit
  lone_cr,         // a CR inside, which the reader drops
  eot_inside,      // a 0x1A after the first byte, which ends a read
  eot_after_high,  // a 0x1A right behind a byte from 0x80 up
  crs_before_lf,   // one to three CRs before the LF, dropped
  cr_then_word     // n letters, a lone CR, a letter and the template filled: one long line
};
struct weighted_kind {
  int weight;  // in 100
  line_kind kind;
  bool lf_only_too;  // also in LF-only stretches
};
constexpr weighted_kind kLineKinds[] = {
    {10, line_kind::short_line, true},     {10, line_kind::a_bit_long, true},
    {5, line_kind::long_line, true},       {1, line_kind::very_long, true},
    {20, line_kind::near_miss, true},      {4, line_kind::high_bytes, true},
    {3, line_kind::lone_cr, false},        {1, line_kind::eot_inside, false},
    {1, line_kind::eot_after_high, false}, {5, line_kind::crs_before_lf, false},
    {2, line_kind::cr_then_word, false},
};

std::string mixed_list(std::mt19937& gen, const std::string& tmpl, list_shape shape) {
  const std::size_t n = tmpl.size();
  auto pick = [&](int below) { return static_cast<int>(gen() % static_cast<unsigned>(below)); };
  auto letters = [&](std::size_t len) {
    std::string line;
    for (std::size_t k = 0; k < len; ++k) line += "ABCD"[pick(4)];
    return line;
  };
  std::string list;
  const int lines = 20 + pick(300);
  bool lf_only = shape == list_shape::lf_only;
  const bool crlf_list = pick(2) == 0;
  for (int i = 0; i < lines; ++i) {
    if (shape == list_shape::in_stretches && pick(12) == 0) lf_only = !lf_only;
    line_kind kind = line_kind::plain;
    const bool plain_by_shape = shape == list_shape::one_length && pick(10) != 0;
    for (int roll = plain_by_shape ? 100 : pick(100); const auto& k : kLineKinds) {
      if ((roll -= k.weight) < 0) {
        if (k.lf_only_too || !lf_only) kind = k.kind;
        break;
      }
    }
    std::string line;
    switch (kind) {
      case line_kind::plain:
        line = letters(n);
        break;
      case line_kind::short_line:
        line = letters(static_cast<std::size_t>(pick(static_cast<int>(n))));
        break;
      case line_kind::a_bit_long:
        line = letters(n + 1 + static_cast<std::size_t>(pick(2)));
        break;
      case line_kind::long_line:
        line = letters(21 + static_cast<std::size_t>(pick(60)));
        break;
      case line_kind::very_long:
        line = letters(150 + static_cast<std::size_t>(pick(100)));
        break;
      case line_kind::near_miss:
        // The template's own bytes, its wildcards filled, one position
        // changed now and then.
        line = tmpl;
        for (char& c : line) {
          if (c == '?') c = "ABCD"[pick(4)];
        }
        if (pick(2) == 0)
          line[static_cast<std::size_t>(pick(static_cast<int>(n)))] = "ABCD"[pick(4)];
        break;
      case line_kind::high_bytes:
        line = letters(n);
        for (char& c : line) {
          if (pick(3) == 0) c = "\x8a\x8d\x9a\xc1"[pick(4)];
        }
        break;
      case line_kind::lone_cr: {
        line = letters(n);
        const auto at = static_cast<std::size_t>(pick(static_cast<int>(n) + 1));
        line = line.substr(0, at) + '\r' + line.substr(at);
        break;
      }
      case line_kind::eot_inside:
        line.assign(1, "DC"[pick(2)]);
        line += '\x1a';
        line += letters(n);
        break;
      case line_kind::eot_after_high:
        line = letters(static_cast<std::size_t>(pick(static_cast<int>(n))));
        line += "\xc1\x1a";
        line += letters(n);
        break;
      case line_kind::cr_then_word:
        line = letters(n) + '\r' + letters(1) + tmpl;
        for (char& c : line) {
          if (c == '?') c = "ABCD"[pick(4)];
        }
        break;
      case line_kind::crs_before_lf:
        line = letters(n) + std::string(static_cast<std::size_t>(1 + pick(3)), '\r');
        break;
    }
    // In a list of one length, most lines end as the list's first does.
    const bool crlf = shape == list_shape::one_length ? (pick(20) == 0) != crlf_list : pick(2) == 0;
    list += line + (crlf && !lf_only ? "\r\n" : "\n");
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
    for (int round = 0; round < 240; ++round) {
      for (const std::string& tmpl : kTemplates) {
        const std::string list = mixed_list(gen, tmpl, static_cast<list_shape>(round % 4));
        for (const std::size_t block : kBlocks) {
          SCOPED_TRACE(testing::Message()
                       << tmpl << ", block " << block << ", list " << testing::PrintToString(list));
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
  // and for templates with fixed bytes, which the raw bytes around the
  // lone CR don't have; one has its only fixed byte last, so that a word
  // beginning in one group holds it in the next, and after the 0x1A that
  // ends the list nothing is written.
  for (const std::string& end : {"\n"s, "\r\n"s}) {
    const std::string filler = std::string(30, '\n') + std::string(300, 'Z') + end;
    at_every_width([&] {
      for (std::size_t pad = 0; pad < 130; ++pad) {
        SCOPED_TRACE(testing::Message()
                     << "pad " << pad << ", line end " << testing::PrintToString(end));
        const std::string head = std::string(pad, 'Y') + end;
        // (A CR before 0x0C is as lone as any: 0x0C is CR + 1, which a
        // loose zero-byte test behind the CR would take for a CR.)
        for (const std::string& odd : {"AB\rCDEF\n"s, "\rABCDEF\n"s,
                                       "AB\r\x0c"
                                       "DEF\n"s,
                                       "ABC\x1a"
                                       "DEF\n"s,
                                       "Z\x1a"
                                       "ABCDEF\n"s,
                                       // A 0x1A that begins a line ends the list, even
                                       // where the line is as long as a word.
                                       "\x1a"
                                       "ABCDE\n"s,
                                       "ABCDEF\r\r\n"s}) {
          const std::string list = filler + head + odd + filler + "ABCDEF" + end + filler;
          for (const char* tmpl : {"??????", "A?C??F", "?????F"}) {
            ASSERT_EQ(scan(list, tmpl, LIST_BLOCK_SIZE), model::results(tmpl, &list)) << tmpl;
          }
        }
      }
    });
  }
}

TEST(ScanWordList, RestOfAnOverLongLineReadsAsTheReaderWould) {
  // The rest of a line that a read leaves full is passed over at once. A
  // 0x1A in it ends the list where a read meets it before storing a byte
  // (every 21 bytes but CRs from the line's start), and otherwise only
  // that read, so that the next read may be a word; so does the end of the
  // input, and a LF ends the line. Lines of every length around those
  // reads, with and without CRs, through blocks that end anywhere in them.
  const std::string kEnds[] = {
      "\x1a"
      "BAT\nBIT\n",
      "\r\r\x1a"
      "BAT\n",
      "\x1a"
      "BAT",
      "\nBAT\n",
      "\r\nBAT\n\x1a",
      ""};
  const std::size_t kBlocks[] = {1, 7, 22, 64, 129, 300, LIST_BLOCK_SIZE};
  at_every_width([&] {
    for (std::size_t len = 20; len <= 90; ++len) {
      for (const std::size_t cr_every : {std::size_t{0}, std::size_t{4}}) {
        std::string line;
        for (std::size_t i = 0; i < len; ++i) {
          line += cr_every != 0 && i % cr_every == 1 ? '\r' : "BATS"[i % 4];
        }
        for (const std::string& end : kEnds) {
          const std::string list = "BUT\n" + line + end + "BOT\n";
          for (const std::size_t block : kBlocks) {
            SCOPED_TRACE(testing::Message()
                         << "block " << block << ", list " << testing::PrintToString(list));
            ASSERT_EQ(scan(list, "B?T", block), model::results("B?T", &list));
          }
        }
      }
    }
  });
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
