#include "word_list.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>

#include "memory_io.hpp"
#include "model.hpp"
#include "scratch_dir.hpp"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Every line the reader gives for input, up to the read that gives no line.
// Each read is checked to end in a NUL and to stay within size - 1 bytes.
std::vector<std::string> reads_of(memory_stream& m, std::size_t size = LINE_READ_SIZE) {
  std::vector<std::string> reads;
  std::vector<char> buf(size, '#');
  while (const std::size_t got = read_text_line(m.stream, buf.data(), size)) {
    EXPECT_LT(got, size);
    EXPECT_EQ(buf[got], '\0');
    reads.emplace_back(buf.data(), got);
    if (reads.size() > 1000) break;
  }
  EXPECT_EQ(buf[0], '\0') << "no line leaves the empty text";
  return reads;
}

struct read_case {
  std::string input;
  std::vector<std::string> reads;
};

const std::string A20(20, 'A');
const std::string A21(21, 'A');

const read_case kReads[] = {
    // line ends
    {"CAT\n", {"CAT\n"}},
    {"DOG\r\n", {"DOG\n"}},
    {"CAT\nDOG\r\nEMU\n", {"CAT\n", "DOG\n", "EMU\n"}},
    {"\n\r\n", {"\n", "\n"}},
    {"EMU", {"EMU"}},
    {"", {}},
    {"\r\r", {}},
    // a CR anywhere is dropped and not counted
    {"C\rA\rT\n", {"CAT\n"}},
    {"CAT\rDOG\r", {"CATDOG"}},
    {A20 + "\r\n", {A20 + "\n"}},
    {"\r\r\r" + A20 + "\r\r\n", {A20 + "\n"}},
    // end-of-text mark
    {"\x1a", {}},
    {"\x1a"
     "CAT\n",
     {}},
    {"\r\x1a"
     "CAT\n",
     {}},
    {"CAT\nDOG\n\x1a"
     "EMU\n",
     {"CAT\n", "DOG\n"}},
    {"CA\x1aT\n", {"CA", "T\n"}},
    {"CAT\n\x1a", {"CAT\n"}},
    {"CAT\x1a", {"CAT"}},
    // full reads: the next byte begins the next read
    {A21 + "\n", {A21, "\n"}},
    {A21 + "BC\n", {A21, "BC\n"}},
    {std::string(45, 'B'), {std::string(21, 'B'), std::string(21, 'B'), "BBB"}},
    {A21 + "\x1a"
           "CAT\n",
     {A21}},
    // bytes that are no line ends are stored as they are
    {"B\xffT\n", {"B\xffT\n"}},
    {"\0AT\n"s, {"\0AT\n"s}},
    {"CA\0\n\0\n"s, {"CA\0\n"s, "\0\n"s}},
    {"\t \x7f\x80\n", {"\t \x7f\x80\n"}},
};

TEST(ReadTextLine, GivesEachShapeOfLine) {
  // The default block, and blocks so small that lines straddle refills.
  for (const std::size_t block :
       {LIST_BLOCK_SIZE, std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    for (const auto& c : kReads) {
      SCOPED_TRACE(testing::Message() << "block " << block << ", input " << std::quoted(c.input));
      memory_stream m(c.input, block);
      EXPECT_EQ(reads_of(m), c.reads);
    }
  }
}

TEST(ReadTextLine, EveryReadSizeStaysWithinItsBuffers) {
  // Lines of every length up to 30, read at every size up to 40 through
  // blocks that end just behind a line's CR: the reads are the plain rules'
  // reads, and no byte lands behind size (the sanitizer build also catches
  // a read behind the block).
  // Every byte of a line differs from its neighbours, so that a byte copied
  // from the wrong place shows.
  std::string input;
  for (int len = 0; len <= 30; ++len) {
    for (int j = 0; j < len; ++j) input += static_cast<char>('A' + (len + j) % 26);
    input += len % 3 ? "\n" : "\r\n";
  }
  for (const std::size_t block : {LIST_BLOCK_SIZE, std::size_t{24}, std::size_t{25}}) {
    for (std::size_t size = 1; size <= 40; ++size) {
      SCOPED_TRACE(testing::Message() << "block " << block << ", size " << size);
      memory_stream m(input, block);
      std::vector<char> buf(size + 8, '#');
      std::vector<std::string> reads;
      while (const std::size_t got = read_text_line(m.stream, buf.data(), size))
        reads.emplace_back(buf.data(), got);
      EXPECT_EQ(std::string(buf.begin() + static_cast<std::ptrdiff_t>(size), buf.end()),
                "########");
      std::vector<std::string> want;
      for (const auto& r : model::reads(input, size)) want.push_back(r.bytes);
      EXPECT_EQ(reads, want);
    }
  }
  // A CR as the last byte of a full block: the LF behind it is not read yet.
  memory_stream edge(std::string(1, '\n') + std::string(23, 'K') + "\r\n", 25);
  EXPECT_EQ(reads_of(edge, 25), (std::vector<std::string>{"\n", std::string(23, 'K') + "\n"}));
}

TEST(ReadTextLine, SourceHandingOutFewBytesAtATime) {
  memory_stream m("CAT\r\nDOG\n" + A21 +
                  "\n\x1a"
                  "EMU\n");
  m.src.chunk = 2;
  EXPECT_EQ(reads_of(m), (std::vector<std::string>{"CAT\n", "DOG\n", A21, "\n"}));
}

TEST(ReadTextLine, TemplateSizeStoresAtMost511Bytes) {
  memory_stream m(std::string(600, 'q') + "\n");
  std::vector<char> buf(512);
  EXPECT_EQ(read_text_line(m.stream, buf.data(), 512), 511u);
  EXPECT_EQ(std::string(buf.data()), std::string(511, 'q'));
  EXPECT_EQ(read_text_line(m.stream, buf.data(), 512), 90u);
}

TEST(ReadTextLine, SizeOneStoresNothing) {
  memory_stream m("CAT\n");
  char buf[1] = {'#'};
  EXPECT_EQ(read_text_line(m.stream, buf, 1), 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST(ReadTextLine, FailedReadEndsTheInput) {
  // The line being read ends where the read failed; from then on there is
  // no line, and the failing source is not asked again.
  for (const std::size_t block : {LIST_BLOCK_SIZE, std::size_t{2}}) {
    SCOPED_TRACE(block);
    memory_stream m("CAT\nDOG\nEMU\n", block);
    m.src.fail_after = 6;
    EXPECT_EQ(reads_of(m), (std::vector<std::string>{"CAT\n", "DO"}));
    char buf[LINE_READ_SIZE];
    EXPECT_EQ(read_text_line(m.stream, buf, sizeof buf), 0u);
    EXPECT_EQ(m.src.reads_after_end, 1);
  }
}

TEST(WordListName, IsXAndTheLengthInDecimal) {
  const std::pair<int, std::string> kNames[] = {{0, "X0"},   {1, "X1"},   {9, "X9"},
                                                {10, "X10"}, {19, "X19"}, {20, "X20"}};
  for (const auto& [n, name] : kNames) EXPECT_EQ(std::string(word_list_name(n).data()), name);
}

// Each test of opening runs in a fresh directory of its own.
class OpenWordList : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_); }
  bool opens(int n) {
    list_ = descriptor_stream(-1, block_, sizeof block_);
    return open_word_list(n, list_);
  }
  scratch_dir dir_;
  fs::path old_;
  unsigned char block_[64];
  byte_stream list_;
};

TEST_F(OpenWordList, ReadsTheListOfThatLength) {
  std::ofstream("X5") << "TAPIR\r\n\x1a";
  std::ofstream("X50") << "WRONG\n";
  ASSERT_TRUE(opens(5));
  char buf[LINE_READ_SIZE];
  EXPECT_EQ(read_text_line(list_, buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "TAPIR\n");
  EXPECT_EQ(read_text_line(list_, buf, sizeof buf), 0u);
}

TEST_F(OpenWordList, MissingListIsNotCreated) {
  EXPECT_FALSE(opens(5));
  EXPECT_FALSE(fs::exists("X5"));
  EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(OpenWordList, NoRegularFileGivesNoList) {
  fs::create_directory("X3");
  ASSERT_EQ(mkfifo("X4", 0600), 0);  // opening must not wait for a writer
  fs::create_symlink("nowhere", "X5");
  fs::create_symlink("X3", "X6");
  EXPECT_FALSE(opens(3));
  EXPECT_FALSE(opens(4));
  EXPECT_FALSE(opens(5));
  EXPECT_FALSE(opens(6));
}

TEST_F(OpenWordList, UnreadableListGivesNoList) {
  std::ofstream("X3") << "CAT\n";
  fs::permissions("X3", fs::perms::none);
  if (geteuid() != 0) {
    EXPECT_FALSE(opens(3));
    return;
  }
  // Root reads every file, so as root the open is made by a child that has
  // become nobody; its exit status says whether it got a list.
  constexpr uid_t NOBODY = 65534;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(setgid(NOBODY) == 0 && setuid(NOBODY) == 0 ? opens(3) : 2);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the list opened; 2: could not become nobody";
}

}  // namespace
