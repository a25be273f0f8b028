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

// The CRs among the len bytes at p, counted in a byte for each run of up to
// 240 bytes, a multiple of 16 that stays below 256, so that the compiler
// counts them in vector lanes with no byte by byte between the runs.
std::size_t count_crs(const unsigned char* p, std::size_t len) {
  constexpr std::size_t RUN = 240;
  std::size_t crs = 0;
  while (len > 0) {
    const std::size_t run = len < RUN ? len : RUN;
    unsigned char in_run = 0;
    for (std::size_t i = 0; i < run; ++i)
      in_run = static_cast<unsigned char>(in_run + (p[i] == '\r'));
    crs += in_run;
    p += run;
    len -= run;
  }
  return crs;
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

bool is_word_of_length(const char* line, std::size_t m, std::size_t n, bool& in_long_line) {
  const bool has_lf = line[m - 1] == LF;
  const bool stopped_full = !has_lf && m == LINE_READ_SIZE - 1;
  const bool tail_of_long_line = in_long_line;
  in_long_line = stopped_full;
  return !stopped_full && !tail_of_long_line && m - has_lf == n;
}

long_line_end pass_over_long_line(byte_stream& list) {
  constexpr std::size_t READ = LINE_READ_SIZE - 1;
  std::size_t stored = 0;  // by the read that the stream stands in, of READ
  for (;;) {
    if (list.next == list.end && !refill(list)) return long_line_end::list_end;
    const unsigned char* const from = list.block + list.next;
    const std::size_t len = list.end - list.next;
    const void* const lf = std::memchr(from, '\n', len);
    const std::size_t before_lf =
        lf == nullptr ? len
                      : static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - from);
    const void* const eot = std::memchr(from, 0x1a, before_lf);
    if (eot == nullptr && lf != nullptr) {
      list.next += before_lf + 1;
      return long_line_end::line_start;
    }
    const std::size_t span =
        eot == nullptr ? len
                       : static_cast<std::size_t>(static_cast<const unsigned char*>(eot) - from);
    std::size_t crs = 0;
    if (const void* const cr = std::memchr(from, '\r', span); cr != nullptr) {
      const auto* const at = static_cast<const unsigned char*>(cr);
      crs = count_crs(at, span - static_cast<std::size_t>(at - from));
    }
    stored = (stored + span - crs) % READ;
    list.next += span;
    if (eot == nullptr) continue;
    ++list.next;  // the 0x1A, consumed by the read that meets it
    return stored == 0 ? long_line_end::list_end : long_line_end::inside_line;
  }
}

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
    // The rest of an over-long line, however long, is passed over unread.
    if (in_long_line) {
      const long_line_end end = pass_over_long_line(list);
      if (end == long_line_end::list_end) break;
      in_long_line = false;
      at_line_start = end == long_line_end::line_start;
    }
  }
  if (!found) write_line(out, NO_MATCH);
  return found;
}
