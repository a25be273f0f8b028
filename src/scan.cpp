#include "scan.hpp"

#include "bulk/bulk_pass.hpp"
#include "messages.hpp"
#include "text_format.hpp"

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
  const bool has_lf = line[m - 1] == LF;
  const bool stopped_full = !has_lf && m == LINE_READ_SIZE - 1;
  const bool tail_of_long_line = in_long_line;
  in_long_line = stopped_full;
  return !stopped_full && !tail_of_long_line && m - has_lf == n;
}

// What the bulk pass is to look for: lines of t's length with its fixed
// bytes, which are those under care.
line_sieve sieve_of(const word_template& t) {
  unsigned char want[24];
  unsigned char care[24];
  std::memcpy(want, t.want, sizeof want);
  std::memcpy(care, t.care, sizeof care);
  line_sieve sieve;
  sieve.length = t.length;
  for (int i = 0; i < t.length; ++i) {
    if (care[i] == 0) continue;
    sieve.position[sieve.count] = static_cast<std::uint8_t>(i);
    sieve.byte[sieve.count] = want[i];
    ++sieve.count;
  }
  return sieve;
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
  }
  std::memcpy(t.want, want, sizeof want);
  std::memcpy(t.care, care, sizeof care);
  t.lanes = (n + 7) / 8;
  t.length = n;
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
  bulk_pass bulk(sieve_of(t));
  for (;;) {
    // Lines that can't be a fitting word need no read, and those of an
    // LF-only run none either: each is a word as it stands in the block.
    if (at_line_start && bulk.advance(list) == bulk_next::words) {
      // Locals, which the writer's stores can't be taken to change.
      const word_template local = t;
      bool wrote = false;
      bulk.for_each_word(list, [&](const char* word) {
        if (fits_template(word, local)) {
          write_word(out, word, n);
          wrote = true;
        }
      });
      found |= wrote;
      continue;
    }
    const std::size_t m = read_text_line(list, line, LINE_READ_SIZE);
    // Nothing stored is the end of the list: every line stores at least
    // its LF, so only the end of the input or a 0x1A at a line start
    // gives no byte.
    if (m == 0) break;
    at_line_start = line[m - 1] == LF;
    // The first test takes a line of the list's own format, n bytes and
    // the LF, at once; the second decides for every other read.
    const bool is_word = (m == n + 1 && line[n] == LF && !in_long_line) ||
                         is_word_of_length(line, m, n, in_long_line);
    if (is_word && fits_template(line, t)) {
      write_word(out, line, n);
      found = true;
    }
  }
  if (!found) write_line(out, NO_MATCH);
  return found;
}
