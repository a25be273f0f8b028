#include "scan.hpp"

#include <bit>

#include "messages.hpp"

namespace {

// The line buffer: a read stores at most LINE_READ_SIZE - 1 bytes and a NUL;
// the rest pads it to the three 8-byte words fits_template loads.
constexpr std::size_t LINE_BUFFER_SIZE = 25;
static_assert(LINE_BUFFER_SIZE >= 24 && LINE_BUFFER_SIZE >= LINE_READ_SIZE &&
              LINE_BUFFER_SIZE >= WORD_COPY_SIZE);

// Whether the read of m bytes in line is a word of n bytes. A read that
// stopped full without reaching a LF began a line longer than any word: it
// and the rest of that line are passed over, and in_long_line carries that
// from one read to the next. Otherwise the word is what the read stored,
// less its LF, and one of another length is passed over, so that no byte of
// one line is ever shown as part of another's word.
bool is_word_of_length(const char* line, std::size_t m, std::size_t n, bool& in_long_line) {
  const bool has_lf = line[m - 1] == '\n';
  const bool stopped_full = !has_lf && m == LINE_READ_SIZE - 1;
  const bool tail_of_long_line = in_long_line;
  in_long_line = stopped_full;
  return !stopped_full && !tail_of_long_line && m - has_lf == n;
}

// Tests and writes the lines of a batch that the bulk pass found regular
// (see bulk_cursor::regular), the one in stands at first: each is a word of
// n bytes as it stands in the block, so none is read. in is moved behind
// the last.
bool write_regular_lines(byte_stream& in, const word_template& t, bulk_cursor& bulk,
                         line_writer& out) {
  // Locals, which the writer's stores can't be taken to change.
  const word_template tl = t;
  const auto n = static_cast<std::size_t>(t.length);
  const unsigned char* const block = in.block;
  std::size_t base = bulk.wanted_base;
  std::uint64_t rest = bulk.wanted;
  const int groups = bulk.more_groups;
  bulk.wanted = 0;
  bulk.regular = false;
  bool found = false;
  std::size_t at = in.next;
  for (int k = 0;;) {
    const char* const word = reinterpret_cast<const char*>(block + at);
    if (fits_template(word, tl)) {
      write_word(out, word, n);
      found = true;
    }
    if (rest == 0) {
      if (k == groups) break;
      rest = bulk.more[k++];  // never 0
      base += 64;
    }
    at = base + static_cast<std::size_t>(std::countr_zero(rest));
    rest &= rest - 1;
  }
  in.next = at + n + 1;
  return found;
}

}  // namespace

word_template prepare_template(const char* text, int n) {
  // Built byte by byte and loaded the way a candidate is, so that each byte
  // lands in the candidate's lane whatever the byte order.
  unsigned char want[24] = {};
  unsigned char care[24] = {};
  word_template t;
  for (int i = 0; i < n; ++i) {
    if (text[i] == '?') continue;
    want[i] = static_cast<unsigned char>(text[i]);
    care[i] = 0xff;
    t.sieve.position[t.sieve.count] = static_cast<std::uint8_t>(i);
    t.sieve.byte[t.sieve.count] = want[i];
    ++t.sieve.count;
  }
  std::memcpy(t.want, want, sizeof want);
  std::memcpy(t.care, care, sizeof care);
  t.words = (n + 7) / 8;
  t.length = n;
  t.sieve.length = n;
  return t;
}

bool scan_word_list(byte_stream& list, const word_template& t, line_writer& out) {
  const auto n = static_cast<std::size_t>(t.length);
  char line[LINE_BUFFER_SIZE] = {};
  bool found = false;
  // Whether the previous read stopped full without reaching a LF.
  bool in_long_line = false;
  // Whether the next read begins a line of the list.
  bool at_line_start = true;
  bulk_cursor bulk;
  for (;;) {
    // Lines that can't be a fitting word need no read.
    if (at_line_start) {
      pass_to_candidate(list, t.sieve, bulk);
      if (bulk.regular) {
        found |= write_regular_lines(list, t, bulk, out);
        continue;
      }
    }
    const std::size_t m = read_text_line(list, line, LINE_READ_SIZE);
    if (m == 0) break;
    at_line_start = line[m - 1] == '\n';
    // The first test takes a line of the list's own format, n bytes and
    // the LF, at once; the second decides for every other read.
    const bool is_word = (m == n + 1 && line[n] == '\n' && !in_long_line) ||
                         is_word_of_length(line, m, n, in_long_line);
    if (is_word && fits_template(line, t)) {
      write_word(out, line, n);
      found = true;
    }
  }
  if (!found) write_line(out, NO_MATCH);
  return found;
}
