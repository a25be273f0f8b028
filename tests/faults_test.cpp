// The program under hostile conditions: streams closed, full or gone, lists
// that are no files or hold every byte there is, lists larger than memory
// would want. Whatever happens it ends with status 0, writes nothing to
// standard error and leaves the directory as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "model.hpp"
#include "run_program.hpp"
#include "version.hpp"

namespace {

namespace fs = std::filesystem;

// A run in dir that must end well and leave dir unchanged.
run_result run_clean(const scratch_dir& dir, const run_options& opts) {
  const auto before = snapshot(dir.path());
  run_result r = run_program(program_command(), dir.path(), opts);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(dir.path()), before);
  return r;
}

// The program started by sh once setup has run in it, so that a limit or a
// redirection that setup makes applies to the program.
std::vector<std::string> after_shell(const std::string& setup) {
  std::vector<std::string> command = {"/bin/sh", "-c", setup + "\nexec \"$@\"", "sh"};
  for (const auto& word : program_command()) command.push_back(word);
  return command;
}

std::string many_hits() {
  std::string list;
  for (int i = 0; i < 200000; ++i) list += "CAT\r\n";
  return list;
}

TEST(Faults, OutputThatCannotBeWritten) {
  scratch_dir dir;
  dir.write("X3", many_hits());
  for (const output_mode mode : {output_mode::closed, output_mode::dev_full}) {
    SCOPED_TRACE(static_cast<int>(mode));
    run_options opts;
    opts.input = "cat\n";
    opts.out = mode;
    run_clean(dir, opts);
  }
}

TEST(Faults, FileSizeLimitFailsTheWritesOnly) {
  scratch_dir dir;
  dir.write("X3", many_hits());
  run_options opts;
  opts.input = "cat\n";
  const run_result r = run_program(after_shell("ulimit -f 1"), dir.path(), opts);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with(kBanner + "CAT\r\n"));
  EXPECT_LE(r.out.size(), 1024u);
}

TEST(Faults, OutputAppendedToItsOwnList) {
  // The list grows by every word the lookup writes: it is read only as far
  // as it stood when it was opened, so the lookup ends on its own words.
  scratch_dir dir;
  const std::string list = "CAT\nDOG\n" + many_hits();
  dir.write("X3", list);
  run_options opts;
  opts.input = "c?t\n";
  opts.timeout_seconds = 20;
  const run_result r = run_program(after_shell("exec >>X3"), dir.path(), opts);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.path() / "X3"), list + kBanner + model::results("C?T", &list));
}

TEST(Faults, EndlessRunOfCarriageReturnsEndsTheTemplate) {
  // CRs are dropped without counting towards the line's 511 bytes, so the
  // template line is read from a bound of raw bytes; what lies behind it
  // stays unread.
  scratch_dir dir;
  dir.write("X3", "CAT\n");
  run_options opts;
  opts.input = std::string(1 << 20, '\r') + "cat\n";
  const run_result r = run_clean(dir, opts);
  EXPECT_EQ(r.out, kBanner + "Can't find file for this length template!\r\n");
  EXPECT_EQ(r.input_offset, 4096);
}

TEST(Faults, ReaderGoneAfterTheFirstLine) {
  scratch_dir dir;
  dir.write("X3", many_hits());
  run_options opts;
  opts.input = "cat\n";
  opts.out = output_mode::first_line_then_close;
  const run_result r = run_clean(dir, opts);
  EXPECT_EQ(r.out, "QUINTARO Version " QUINTARO_VERSION "\r\n");
}

TEST(Faults, PromptArrivesBeforeTheTemplateIsRead) {
  // Both streams are pipes, and the template is typed only once the whole
  // prompt has come: a banner still held in the output block would leave
  // both sides waiting until the deadline.
  scratch_dir dir;
  dir.write("X3", "BAT\nDOG\n");
  run_options opts;
  opts.in = input_mode::after_prompt;
  opts.input = "b?t\n";
  opts.timeout_seconds = 10;
  EXPECT_EQ(run_clean(dir, opts).out, kBanner + "BAT\r\n");
}

TEST(Faults, InputClosedOrEmpty) {
  scratch_dir dir;
  dir.write("X3", "CAT\n");
  for (const input_mode mode : {input_mode::closed, input_mode::dev_null}) {
    SCOPED_TRACE(static_cast<int>(mode));
    run_options opts;
    opts.in = mode;
    EXPECT_EQ(run_clean(dir, opts).out, kBanner + "Can't find file for this length template!\r\n");
  }
}

TEST(Faults, UnreadInputStaysForTheNextReader) {
  scratch_dir dir;
  dir.write("X3", "CAT\n");
  run_options opts;
  opts.input = "cat\r\ndog\n" + std::string(200000, 'x');
  const run_result r = run_clean(dir, opts);
  EXPECT_EQ(r.out, kBanner + "CAT\r\n");
  EXPECT_EQ(r.input_offset, 5);
}

TEST(Faults, ListNameThatIsNoFile) {
  scratch_dir dir;
  ASSERT_EQ(mkfifo((dir.path() / "X3").c_str(), 0600), 0);
  fs::create_symlink("nowhere", dir.path() / "X4");
  fs::create_directory(dir.path() / "X5");
  for (const char* input : {"cat\n", "lion\n", "tiger\n"}) {
    SCOPED_TRACE(input);
    run_options opts;
    opts.input = input;
    opts.timeout_seconds = 10;
    EXPECT_EQ(run_clean(dir, opts).out, kBanner + "Can't find file for this length template!\r\n");
  }
}

TEST(Faults, ListOfEveryByteValue) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 8; ++round) {
    std::string list;
    for (int copy = 0; copy < 8; ++copy) {
      for (int b = 0; b < 256; ++b) list += static_cast<char>(b);
    }
    std::shuffle(list.begin(), list.end(), rng);
    for (const std::string tmpl : {"?", "??", "???", "?A?", "\xff?"}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", template " << tmpl);
      scratch_dir dir;
      dir.write(std::string("X").append(std::to_string(tmpl.size())), list);
      run_options opts;
      opts.input = tmpl + "\n";
      EXPECT_EQ(run_clean(dir, opts).out, kBanner + model::results(tmpl, &list));
    }
  }
}

TEST(Faults, MemoryDoesNotGrowWithTheList) {
#ifdef QUINTARO_SANITIZED
  GTEST_SKIP() << "the sanitizers' own bookkeeping grows with the work done";
#endif
#ifdef QUINTARO_EMULATED
  GTEST_SKIP() << "the emulator's own memory grows with the code it translates";
#endif
  scratch_dir dir;
  dir.write("X4", "LION\nBEAR\n");
  {
    // 1 GiB of lines, written in blocks of 1 MiB.
    std::string block;
    while (block.size() < (1u << 20)) block += "BEAR\r\nLION\nWOLF\n" + std::string(30, 'Q') + "\n";
    block.resize(1u << 20);
    std::ofstream big(dir.path() / "X5", std::ios::binary);
    for (int i = 0; i < 1024; ++i)
      big.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  run_options small;
  small.input = "lion\n";
  run_options large;
  large.input = "lion?\n";
  large.timeout_seconds = 300;
  const long small_kb = run_clean(dir, small).max_rss_kb;
  const run_result r = run_clean(dir, large);
  EXPECT_EQ(r.out, kBanner + "No match found!\r\n");
  EXPECT_LE(r.max_rss_kb, small_kb + 64) << "small list: " << small_kb << " KiB";
}

// The instructions that the program runs for a lookup of tmpl in dir, as
// callgrind counts them: the same on every run, however busy the machine.
long long instructions(const scratch_dir& dir, const std::string& tmpl) {
  std::vector<std::string> command = {"valgrind", "--tool=callgrind",
                                      "--callgrind-out-file=/dev/null"};
  for (const auto& word : program_command()) command.push_back(word);
  run_options opts;
  opts.input = tmpl + "\n";
  opts.timeout_seconds = 600;
  const run_result r = run_program(command, dir.path(), opts);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::string kCollected = "Collected : ";
  const auto at = r.err.find(kCollected);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no count from callgrind: " << r.err;
    return 0;
  }
  return std::stoll(r.err.substr(at + kCollected.size()));
}

TEST(Faults, OverLongLineIsPassedOverAtTheSpeedOfASearch) {
  // A list that is one endless line, such as a sparse file of zeros, is
  // passed over as fast as memchr can search it for its end, not read 21
  // bytes at a time (22 instructions a byte), and so are lines longer
  // than a block: under a bound of one instruction a byte, counted, so
  // that no clock takes part.
#ifdef QUINTARO_SANITIZED
  GTEST_SKIP() << "callgrind can't run a sanitized program";
#endif
#ifdef QUINTARO_EMULATED
  GTEST_SKIP() << "callgrind can't run under the emulator";
#endif
  if (std::getenv("QUINTARO_COMMAND") != nullptr) GTEST_SKIP() << "another build under test";
  if (std::system("valgrind --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  constexpr std::uintmax_t kSize = std::uintmax_t{16} << 20;
  scratch_dir dir;
  dir.write("X8", "");
  const long long at_start = instructions(dir, "???A??B?");
  fs::resize_file(dir.path() / "X8", kSize);  // a hole: zeros, no disk
  {
    // Letters that hold the template's fixed bytes everywhere, CRs among
    // them, then a word.
    std::string block;
    while (block.size() < (1u << 20)) block += "BATSBATS\rA";
    block.resize(1u << 20);
    std::ofstream letters(dir.path() / "X9", std::ios::binary);
    for (std::uintmax_t i = 0; i < kSize >> 20; ++i)
      letters.write(block.data(), static_cast<std::streamsize>(block.size()));
    letters << "\nBATSBATSA\n";
    // Lines longer than the lookup's block, whose start the pass seeks.
    const std::string line = std::string(200000, '\0') + "\n";
    std::ofstream lines(dir.path() / "X7", std::ios::binary);
    for (std::uintmax_t i = 0; i < kSize / line.size(); ++i) lines << line;
  }
  for (const std::string tmpl : {"???A??B?", "B???B???A", "A??????"}) {
    SCOPED_TRACE(tmpl);
    const long long count = instructions(dir, tmpl) - at_start;
    EXPECT_LT(count, static_cast<long long>(kSize)) << "instructions for the line";
  }
  run_options opts;
  opts.input = "b???b???a\n";
  EXPECT_EQ(run_clean(dir, opts).out, kBanner + "BATSBATSA\r\n");
}

}  // namespace
