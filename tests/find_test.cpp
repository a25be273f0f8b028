// quintaro-find's plan and its pass over a list, in-process: random
// patterns and options over random lists, at every width of the bulk pass
// and through blocks of several sizes, against the plain model in
// find_model.hpp.
#include <gtest/gtest.h>

#include <random>

#include "at_every_width.hpp"
#include "bulk/bulk_pass.hpp"
#include "find_model.hpp"
#include "memory_io.hpp"
#include "plan.hpp"
#include "search.hpp"

namespace {

using namespace std::string_literals;

// The plan of q; the first fault's position, or -1, in error.
find_plan plan_of(const find_model::query& q, int& error) {
  find_plan plan;
  plan_error e;
  if (q.pattern) e = add_pattern(plan, *q.pattern);
  if (!e && q.anagram) e = add_letters(plan, letters_use::anagram, *q.anagram);
  if (!e && q.from) e = add_letters(plan, letters_use::from, *q.from);
  if (!e && q.with) e = add_letters(plan, letters_use::with, *q.with);
  if (!e && q.without) e = add_letters(plan, letters_use::without, *q.without);
  if (!e) {
    const std::string lengths = std::to_string(q.shortest) + "-" + std::to_string(q.longest);
    e = add_lengths(plan, lengths);
  }
  error = e ? static_cast<int>(e.at) : -1;
  return plan;
}

// What the program writes for q over lists, each read through a block of
// the given size.
std::string search(find_plan& plan, const std::map<int, std::string>& lists, std::size_t block) {
  memory_writer w;
  word_sink sink;
  sink.out = &w.writer;
  for (const auto& [n, list] : lists) {
    if ((plan.lengths >> n & 1) == 0) continue;
    memory_stream m(list, block);
    search_list(m.stream, n, plan, sink);
  }
  flush(w.writer);
  return w.flushed;
}

TEST(FindPlan, FaultsAreWhereTheModelSaysThey) {
  const char* const kPatterns[] = {"b?t",
                                   "..I[SZ]E",
                                   "[A-",
                                   "[]",
                                   "[!]",
                                   "[^]A",
                                   "[Z-A]",
                                   "[A-]",
                                   "[-A]",
                                   "A]B",
                                   "[[]",
                                   "[]]",
                                   "[!]]",
                                   "[^]A]",
                                   "[]",
                                   "[]A",
                                   "[!]A",
                                   "[]-A]",
                                   "[]-~]",
                                   "[]-]",
                                   "*",
                                   "**A**",
                                   "1221",
                                   "",
                                   "[a-c]?",
                                   "[!a-c]",
                                   "@#@",
                                   "x[yz",
                                   "?????????????????????",
                                   "*?????????????????????"};
  for (const char* pattern : kPatterns) {
    SCOPED_TRACE(pattern);
    find_model::query q;
    q.pattern = pattern;
    int want = -1;
    find_model::parse(pattern, want);
    int got = -1;
    plan_of(q, got);
    EXPECT_EQ(got, want);
  }
}

// Random lists of words about n bytes long over a few letters, so that
// patterns fit some, with lines of every other shape among them.
std::string random_list(std::mt19937& gen, int n) {
  auto pick = [&](int below) { return static_cast<int>(gen() % static_cast<unsigned>(below)); };
  // Now and then more kinds of letters, so that many digits can fit.
  const bool many_kinds = pick(4) == 0;
  auto letters = [&](int len) {
    std::string s;
    for (int k = 0; k < len; ++k) s += many_kinds ? "ABCDEFGHIJKLA"[pick(13)] : "ABCDEAEb"[pick(8)];
    return s;
  };
  std::string list;
  const int lines = 10 + pick(200);
  const bool odd_lines = pick(2) == 0;
  for (int i = 0; i < lines; ++i) {
    std::string line = letters(n);
    if (odd_lines) {
      switch (pick(30)) {
        case 0:
          line = letters(pick(n + 3));
          break;
        case 1:
          line = letters(21 + pick(30));
          break;
        case 2:
          line.insert(static_cast<std::size_t>(pick(n + 1)), 1, '\r');
          break;
        case 3:
          line.insert(static_cast<std::size_t>(pick(n + 1)), 1, '\x1a');
          break;
        case 4:
          line[static_cast<std::size_t>(pick(n))] = '\0';
          break;
        case 5:
          line += "\r";
          break;
        default:
          break;
      }
    }
    list += line + "\n";
  }
  if (pick(6) == 0) list.pop_back();
  return list;
}

// A pattern of many digits among runs, with sets and repeated digits
// (*1*2*1*, *[AB]1*2*2*): the shapes whose digits the runs move, which
// have many ways of matching.
std::string random_digits_pattern(std::mt19937& gen) {
  static const char* const kPieces[] = {"?", "[AB]", "A", "[!E]"};
  const auto digits = 1 + gen() % 10;
  std::string p;
  const int positions = 2 + static_cast<int>(gen() % 8);
  for (int i = 0; i < positions; ++i) {
    if (gen() % 4 != 0) p += '*';
    if (gen() % 6 == 0) {
      p += kPieces[gen() % std::size(kPieces)];
    } else {
      p += static_cast<char>('0' + gen() % digits);
    }
  }
  if (gen() % 2 == 0) p += '*';
  return p;
}

// A random pattern of the constructs, mostly sound.
std::string random_pattern(std::mt19937& gen) {
  if (gen() % 6 == 0) return random_digits_pattern(gen);
  static const char* const kPieces[] = {"A",    "B",     "C",     "E",     "a",     "b",      "?",
                                        ".",    "*",     "@",     "#",     "1",     "2",      "1",
                                        "[AB]", "[!A]",  "[^CE]", "[A-C]", "[b-d]", "[AE-E]", "[",
                                        "[]",   "[C-A]", "\xc1",  "[]]",   "[^]A]", "[]-~]"};
  std::string p;
  const int pieces = 1 + static_cast<int>(gen() % 7);
  for (int i = 0; i < pieces; ++i) p += kPieces[gen() % std::size(kPieces)];
  return p;
}

std::string random_letters(std::mt19937& gen, bool blanks) {
  // Mostly letters the words hold; now and then more kinds than the
  // packed counts have fields for.
  const std::string letters = gen() % 4 == 0 ? "ABCDEaFGHIJKL" : "ABCDEa";
  std::string s;
  const int len = 1 + static_cast<int>(gen() % (letters.size() == 6 ? 6 : 12));
  for (int i = 0; i < len; ++i) {
    s += blanks && gen() % 7 == 0 ? '?' : letters[gen() % letters.size()];
  }
  return s;
}

TEST(FindSearch, WritesWhatTheModelWrites) {
  const std::size_t kBlocks[] = {70, 129, 1000, LIST_BLOCK_SIZE};
  at_every_width([&] {
    std::mt19937 gen(7);
    for (int round = 0; round < 1500; ++round) {
      std::map<int, std::string> lists;
      for (int n = 1; n <= 8; ++n) {
        if (gen() % 5 != 0) lists[n] = random_list(gen, n);
      }
      if (gen() % 4 == 0) lists[20] = random_list(gen, 20);
      find_model::query q;
      if (gen() % 4 != 0) q.pattern = random_pattern(gen);
      if (gen() % 5 == 0) q.anagram = random_letters(gen, true);
      if (gen() % 5 == 0) q.from = random_letters(gen, true);
      if (gen() % 5 == 0) q.with = random_letters(gen, false);
      if (gen() % 5 == 0) q.without = random_letters(gen, false);
      if (gen() % 3 == 0) {
        q.shortest = 1 + static_cast<int>(gen() % 8);
        q.longest = q.shortest + static_cast<int>(gen() % 8);
      }
      int error = -1;
      find_plan plan = plan_of(q, error);
      if (error >= 0) continue;
      const std::string want = find_model::results(q, lists);
      for (const std::size_t block : kBlocks) {
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", pattern " << testing::PrintToString(q.pattern)
                     << ", -a " << testing::PrintToString(q.anagram) << ", -f "
                     << testing::PrintToString(q.from) << ", -w " << testing::PrintToString(q.with)
                     << ", -x " << testing::PrintToString(q.without) << ", lengths " << q.shortest
                     << "-" << q.longest << ", block " << block);
        ASSERT_EQ(search(plan, lists, block), want);
      }
    }
  });
}

TEST(FindSearch, LinesPassedOverHoldNoFittingWord) {
  // Where * leaves no byte a place, lines are passed over by the text every
  // fitting word holds; the reader still joins the bytes around a lone CR
  // and splits a line at a 0x1A. Each such line at every offset of the
  // 64 bytes tested at once, among lines that end in LF and in CR LF.
  // Where the text is common (*A* here), the bulk pass takes over for a
  // while: at each of its widths.
  at_every_width([&] {
    for (const std::string& end : {"\n"s, "\r\n"s}) {
      const std::string filler = std::string(40, 'Y') + end + "ABC" + end + "Q\r\r" + end;
      for (std::size_t pad = 0; pad < 70; ++pad) {
        for (const std::string& odd : {"AZ\rZB\n"s, "Z\rZ\n"s, "\rZZ\n"s, "ZZ\r\r\n"s, "Z\x1aZZ\n"s,
                                       "Q\x1aZZ\n"s, "ZQZ\n"s, "\x1aZZ\n"s}) {
          const std::string list = filler + std::string(pad, 'X') + end + odd + filler + "ZZ" + end;
          for (const char* pattern : {"*ZZ*", "*Z*", "Z*Z", "*A*"}) {
            SCOPED_TRACE(testing::Message() << pattern << ", pad " << pad << ", list "
                                            << testing::PrintToString(list));
            find_model::query q;
            q.pattern = pattern;
            std::map<int, std::string> lists;
            for (int n = 1; n <= 8; ++n) lists[n] = list;
            int error = -1;
            find_plan plan = plan_of(q, error);
            for (const std::size_t block : {std::size_t{16}, std::size_t{33}, LIST_BLOCK_SIZE}) {
              ASSERT_EQ(search(plan, lists, block), find_model::results(q, lists));
            }
          }
        }
      }
    }
  });
}

TEST(FindSearch, WordsWithEveryFixedByteTestedAreTakenAsTheyStand) {
  // Where the pattern's letters at their places decide (its other
  // positions ?, with or without runs), the bulk pass's words that it
  // tested for every one of them fit untested; where it tests only some
  // (at most four, those that the start of the list holds least), and
  // for the shapes that the letters don't decide, the words are tested.
  // The lists start with lines that hold the letters more often than the
  // rest, have lines of other lengths, CR LF and odd bytes now and then:
  // at every width, in blocks of several sizes.
  const char* const kPatterns[] = {"????????", "A???????", "??A??B??", "AAAAA???", "AAAAAA?A",
                                   "B??????B", "AB*",      "*BA",      "A*?*B",    "?*?",
                                   "*",        "A?*?AA",   "[AB]?A??", "A*B*A",    "1??1????",
                                   "a??b",     "?"};
  at_every_width([&] {
    std::mt19937 gen(13);
    for (int round = 0; round < 12; ++round) {
      auto pick = [&](int below) { return static_cast<int>(gen() % static_cast<unsigned>(below)); };
      const bool crlf = round % 4 == 1;
      const bool odd = round % 3 == 2;
      std::map<int, std::string> lists;
      for (int n = 1; n <= 8; ++n) {
        std::string list;
        for (int i = 0; i < 2000; ++i) {
          const int len = pick(10) == 0 ? pick(10) : n;
          // The first lines mostly As, the rest As and Bs alike.
          for (int k = 0; k < len; ++k) list += i < 300 && pick(8) != 0 ? 'A' : "AB"[pick(2)];
          if (odd && pick(50) == 0) list += pick(2) == 0 ? "\r" : "\x1a";
          list += crlf ? "\r\n" : "\n";
        }
        lists[n] = list;
      }
      for (const char* pattern : kPatterns) {
        find_model::query q;
        q.pattern = pattern;
        int error = -1;
        find_plan plan = plan_of(q, error);
        ASSERT_LT(error, 0);
        const std::string want = find_model::results(q, lists);
        for (const std::size_t block : {std::size_t{300}, std::size_t{5000}, LIST_BLOCK_SIZE}) {
          SCOPED_TRACE(testing::Message()
                       << "round " << round << ", pattern " << pattern << ", block " << block);
          ASSERT_EQ(search(plan, lists, block), want);
        }
      }
    }
  });
}

TEST(FindSearch, LettersOutsideTheRackPassOverLines) {
  // The bulk pass passes over the lines of a rack's or an anagram's length
  // that hold more bytes outside its letters than it has blanks, and
  // where that alone decides (a rack alone, and words at most one longer
  // than its blanks), writes the rest untested. Lists of random words over
  // the letters and the bytes beside them (@ [ ` a z, NUL, a byte above
  // 0x7f), in lines of the length and others, ended by LF and CR LF, with
  // lone CRs and 0x1A bytes now and then: at every width, in blocks of
  // several sizes.
  const char* const kRacks[] = {"RAT?", "RA??", "ETA", "E?", "?", "??", "???", "TREE?", "AAZ?"};
  const char kBytes[] = "RATEZRATEZ@[`az\0\xc1";
  at_every_width([&] {
    std::mt19937 gen(11);
    for (int round = 0; round < 60; ++round) {
      auto pick = [&](int below) { return static_cast<int>(gen() % static_cast<unsigned>(below)); };
      std::map<int, std::string> lists;
      const bool crlf = round % 3 == 1;
      const bool odd = round % 4 == 3;
      for (int n = 1; n <= 6; ++n) {
        std::string list;
        for (int i = 0; i < 300; ++i) {
          const int len = pick(8) == 0 ? pick(8) : n;
          for (int k = 0; k < len; ++k) list += kBytes[pick(sizeof kBytes - 1)];
          if (odd && pick(20) == 0) list += pick(2) == 0 ? "\r" : "\x1a";
          list += crlf ? "\r\n" : "\n";
        }
        lists[n] = list;
      }
      for (const char* rack : kRacks) {
        for (const bool anagram : {false, true}) {
          find_model::query q;
          (anagram ? q.anagram : q.from) = rack;
          int error = -1;
          find_plan plan = plan_of(q, error);
          ASSERT_LT(error, 0);
          const std::string want = find_model::results(q, lists);
          for (const std::size_t block : {std::size_t{200}, std::size_t{1000}, LIST_BLOCK_SIZE}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (anagram ? ", -a " : ", -f ")
                                            << rack << ", block " << block);
            ASSERT_EQ(search(plan, lists, block), want);
          }
        }
      }
    }
  });
}

TEST(FindSearch, AWidthsCopyOfAGroupKeepsEveryWordAndItsLf) {
  // A width's copy of a group's words, at each length, with the words
  // starting anywhere in the group's 64 bytes, the last one's end in the
  // 64 behind or not, every word or only some: the bytes of the words
  // and their LFs, in order, and nothing of the bytes between.
  at_every_width([&] {
    const group_copy_fn copy = chosen_group_copy();
    if (copy == nullptr) return;
    std::mt19937 gen(5);
    for (std::size_t n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
      for (std::size_t first = 0; first <= n; ++first) {
        for (int round = 0; round < 8; ++round) {
          std::string block(first, '.');
          std::uint64_t lines = 0;
          std::string want;
          for (std::size_t at = first; at < 64; at += n + 1) {
            std::string word;
            for (std::size_t k = 0; k < n; ++k) word += static_cast<char>('A' + gen() % 26);
            block += word + "\n";
            if (round == 0 || gen() % 2 == 0) {
              lines |= std::uint64_t{1} << at;
              want += word + "\n";
            }
          }
          block.resize(128, '.');
          unsigned char to[GROUP_COPY_ROOM];
          const std::size_t size =
              copy(reinterpret_cast<const unsigned char*>(block.data()), lines, n, to);
          SCOPED_TRACE(testing::Message()
                       << "n " << n << ", first " << first << ", round " << round);
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(to), size), want);
        }
      }
    }
  });
}

}  // namespace
