/*
 * Checks write_line and flush through an in-memory writer: the bytes that come out, how they group
 * into writes, and what a refused write leaves.
 */
#include "output.hpp"

#include <gtest/gtest.h>

#include "memory_io.hpp"

namespace {

TEST(WriteLine, EndsEachLineWithCrLf) {
  memory_writer w;
  write_line(w.writer, "CAT");
  write_line(w.writer, "");
  write_line(w.writer, "A\nB");  // bytes of the text are not translated
  flush(w.writer);
  EXPECT_EQ(w.flushed, "CAT\r\n\r\nA\nB\r\n");
}

TEST(WriteLine, GoesOutInWholeBlocksUnlessEachLineIsFlushed) {
  memory_writer w(16);
  for (int i = 0; i < 4; ++i) write_line(w.writer, "WORD");  // 6 bytes a line
  // Two lines fill 12 of 16 bytes; the third would need 18, so those 12 go out first.
  EXPECT_EQ(w.writes, (std::vector<std::size_t>{12}));
  flush(w.writer);
  // With nothing pending, a second flush adds no write.
  flush(w.writer);
  EXPECT_EQ(w.writes, (std::vector<std::size_t>{12, 12}));
  EXPECT_EQ(w.flushed, "WORD\r\nWORD\r\nWORD\r\nWORD\r\n");

  memory_writer t(16);
  t.writer.flush_each_line = true;
  write_line(t.writer, "CAT");
  EXPECT_EQ(t.flushed, "CAT\r\n");
}

TEST(WriteLine, RefusedWriteDropsTheRestQuietly) {
  memory_writer w(8);
  write_line(w.writer, "ONE");
  w.refuse = true;
  // 5 + 5 bytes exceed 8, which forces the refused write.
  write_line(w.writer, "TWO");
  EXPECT_TRUE(w.writer.failed);
  w.refuse = false;
  // The failure sticks although writes would succeed again.
  write_line(w.writer, "THREE");
  flush(w.writer);
  EXPECT_EQ(w.flushed, "");
}

}  // namespace
