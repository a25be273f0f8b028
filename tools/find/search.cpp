#include "search.hpp"

#include "bulk_pass.hpp"

namespace {

// As the lookup's line buffer: a read stores at most LINE_READ_SIZE - 1
// bytes and a NUL, and the rest pads it for the writer's fixed-size move.
constexpr std::size_t LINE_BUFFER_SIZE = 25;
static_assert(LINE_BUFFER_SIZE >= LINE_READ_SIZE && LINE_BUFFER_SIZE >= WORD_COPY_SIZE);

// What the bulk pass looks for in the list of n-byte words: the bytes that
// the pattern fixes at their places in a word of that length.
line_sieve sieve_at_length(const find_plan& plan, int n) {
  line_sieve sieve;
  sieve.length = n;
  sieve.count = fixed_bytes_at_length(plan, n, sieve.position, sieve.byte);
  return sieve;
}

}  // namespace

void search_list(byte_stream& list, int n, find_plan& plan, word_sink& sink) {
  const auto len = static_cast<std::size_t>(n);
  char line[LINE_BUFFER_SIZE] = {};
  // Whether the previous read stopped full without reaching a LF: the rest
  // of that line is no word, as a line longer than any word is none.
  bool in_long_line = false;
  bool at_line_start = true;
  bulk_pass bulk(sieve_at_length(plan, n));
  for (;;) {
    if (at_line_start && bulk.advance(list) == bulk_next::words) {
      bulk.for_each_word(list, [&](const char* word) {
        if (plan.fits(word, n)) sink.take(word, len);
      });
      continue;
    }
    const std::size_t m = read_text_line(list, line, LINE_READ_SIZE);
    if (m == 0) break;  // the end of the list, or a 0x1A at a line start
    const bool has_lf = line[m - 1] == '\n';
    at_line_start = has_lf;
    const bool stopped_full = !has_lf && m == LINE_READ_SIZE - 1;
    const bool is_word = !stopped_full && !in_long_line && m - has_lf == len;
    in_long_line = stopped_full;
    if (is_word && plan.fits(line, n)) sink.take(line, len);
  }
}
