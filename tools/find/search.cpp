#include "search.hpp"

#include <array>
#include <bit>
#include <utility>

#include "bulk/bulk_pass.hpp"
#include "scan.hpp"
#include "skip.hpp"
#include "text_format.hpp"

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
  sieve.outside = letters_outside_at_length(plan, n, sieve.letters);
  return sieve;
}

// The longest stretch of the pattern's positions, between runs, that each
// take one byte alone; without one, the first letter -w asks for. (An
// anagram's letters are those most words hold some of: looking for one
// costs more than it saves.)
required_text required_of(const find_plan& plan) {
  required_text best;
  required_text here;
  for (int t = 0; t <= plan.tokens; ++t) {
    if (t < plan.tokens && plan.literal[t] >= 0 && (plan.runs >> t & 1) == 0) {
      here.bytes[here.length++] = static_cast<unsigned char>(plan.literal[t]);
      continue;
    }
    if (here.length > best.length) best = here;
    here.length = 0;
  }
  if (best.length == 0 && plan.with_letter != 0) {
    best.bytes[0] = plan.with_letter;
    best.length = 1;
  }
  return best;
}

// The words of one group of the bulk pass, bit i of lines for the word of
// n bytes at words + i, that fit the packed counts: for each, a run of
// look-ups and no branch. One loop for every length where the code is to
// be small (7.5 KB of the page's module less), and else one for each,
// fitting_packed<N>, its run fixed.
[[gnu::always_inline]] inline std::uint64_t fitting_packed_of_length(const find_plan& plan,
                                                                     const char* words,
                                                                     std::uint64_t lines, int n) {
  std::uint64_t fit = 0;
  for (; lines != 0; lines &= lines - 1) {
    const int i = std::countr_zero(lines);
    const auto* w = reinterpret_cast<const unsigned char*>(words + i);
    fit |= std::uint64_t{plan.fits_packed_counts(w, n)} << i;
  }
  return fit;
}

template <int N>
std::uint64_t fitting_packed(const find_plan& plan, const char* words, std::uint64_t lines) {
  return fitting_packed_of_length(plan, words, lines, N);
}

using fitting_fn = std::uint64_t (*)(const find_plan&, const char*, std::uint64_t);

template <std::size_t... N>
constexpr std::array<fitting_fn, sizeof...(N) + 1> fitting_packed_at(std::index_sequence<N...>) {
  return {nullptr, fitting_packed<static_cast<int>(N) + 1>...};
}

// fitting_packed for each length, 1 to 20.
constexpr auto FITTING_PACKED =
    fitting_packed_at(std::make_index_sequence<static_cast<std::size_t>(MAX_TEMPLATE_LENGTH)>());

// Hands sink those of the words of n bytes in one group of the bulk pass
// (as take_lines_in_block takes them) that fit the packed counts. Where
// the words go out as they stand, and where the pass's bound on the bytes
// outside the letters has left them (most of them fit), each is tested and
// moved in one loop, whether it fits or not, and the output moves on only
// behind those that fit: one pass over the group's words, and no branch on
// the test. Otherwise (most of them don't) only those that fit are moved.
void take_fitting_packed(const find_plan& plan, const char* words, std::uint64_t lines,
                         word_sink& sink, std::uint64_t every_line, bool within_outside, int n) {
  line_writer* const out = sink.out;
  if (!within_outside || out == nullptr || out->flush_each_line ||
      NATIVE_LINE_END != std::string_view("\n")) {
    if constexpr (COMPACT_CODE) {
      const std::uint64_t fit = fitting_packed_of_length(plan, words, lines, n);
      if (fit != 0) sink.take_lines_in_block(words, fit, static_cast<std::size_t>(n), every_line);
      return;
    }
    const std::uint64_t fit = FITTING_PACKED[static_cast<std::size_t>(n)](plan, words, lines);
    if (fit != 0) sink.take_lines_in_block(words, fit, static_cast<std::size_t>(n), every_line);
    return;
  }
  sink.end_words();
  // The words and their LFs lie in the group's 64 bytes and the 20 behind.
  if (out->capacity - out->used < 64 + MAX_TEMPLATE_LENGTH + WORD_COPY_SIZE) flush(*out);
  const find_plan::packed_test test = plan.packed_test_of();
  unsigned char* const from = out->block + out->used;
  unsigned char* to = from;
  const auto line = static_cast<std::size_t>(n) + 1;
  std::uint64_t found = 0;
  for (; lines != 0; lines &= lines - 1) {
    const auto* w = reinterpret_cast<const unsigned char*>(words + std::countr_zero(lines));
    const bool fit = test.fits(plan.packed_sum(w, n));
    // The word and its LF; what comes with them, or a word that doesn't
    // fit, the next word or the next write overwrites.
    std::memcpy(to, w, WORD_COPY_SIZE);
    to += std::size_t{fit} * line;
    found += std::uint64_t{fit};
  }
  sink.found += found;
  out->used += static_cast<std::size_t>(to - from);
}

}  // namespace

void search_list(byte_stream& list, int n, find_plan& plan, word_sink& sink) {
  const auto len = static_cast<std::size_t>(n);
  char line[LINE_BUFFER_SIZE] = {};
  // Whether the previous read stopped full without reaching a LF.
  bool in_long_line = false;
  bool at_line_start = true;
  const line_sieve sieve = sieve_at_length(plan, n);
  bulk_pass bulk(sieve);
  sink.copy_group = chosen_group_copy();
  const text_find_fn find_text = chosen_text_find();
  const bool within_outside_fits_n = within_outside_fits(plan, n);
  const bool every_word_fits = within_outside_fits_n && n <= plan.blanks;
  // Where the fixed bytes decide, the words of the pass that has tested
  // them all fit as they stand (every line of the length, for ????).
  const bool fixed_bytes_fit = fixed_bytes_decide(plan);
  // The counts alone, packed: tested by the look-ups for n bytes.
  const bool packed_alone = !plan.has_pattern && plan.counts && plan.packed;
  // A bit at each place where a line of n bytes and a LF begins, after one
  // at 0 that every line starts.
  std::uint64_t every_line = 0;
  for (std::size_t i = 0; i < 64; i += len + 1) every_line |= std::uint64_t{1} << i;
  // Where the pattern fixes no byte at its place in a word of this length,
  // the lines that lack what every fitting word holds are passed over.
  const required_text required = sieve.count == 0 ? required_of(plan) : required_text{};
  // Where the text is common, looking for it costs more than reading the
  // lines it lets pass: after a few short moves in a row the bulk pass
  // takes the next lines.
  constexpr std::size_t SHORT_MOVE = 64;
  constexpr int SHORT_MOVES = 4;
  constexpr int LINES_PAUSED = 32;
  int paused = 0;
  int short_moves = 0;
  for (;;) {
    // The bulk pass takes the lines that the pass over lines without the
    // text doesn't.
    bool bulk_next_line = at_line_start;
    if (at_line_start && required.length > 0) {
      if (paused > 0) {
        --paused;
      } else {
        const std::size_t from = list.next;
        skip_lines_without(list, required, find_text);
        short_moves = list.next - from < SHORT_MOVE ? short_moves + 1 : 0;
        if (short_moves == SHORT_MOVES) {
          short_moves = 0;
          paused = LINES_PAUSED;
        }
        bulk_next_line = false;
      }
    }
    if (bulk_next_line && bulk.advance(list) == bulk_next::words) {
      // Where the pass's test decides, no word is tested again.
      if (every_word_fits || (within_outside_fits_n && bulk.words_within_outside()) ||
          (fixed_bytes_fit && bulk.words_have_every_fixed_byte())) {
        bulk.for_each_group_of_words(list, [&](const char* words, std::uint64_t lines) {
          sink.take_lines_in_block(words, lines, len, every_line);
        });
      } else {
        const bool within_outside = bulk.words_within_outside();
        bulk.for_each_group_of_words(list, [&](const char* words, std::uint64_t lines) {
          if (packed_alone) {
            take_fitting_packed(plan, words, lines, sink, every_line, within_outside, n);
            return;
          }
          std::uint64_t fit = 0;
          for (std::uint64_t m = lines; m != 0; m &= m - 1) {
            const int i = std::countr_zero(m);
            if (plan.fits(words + i, n)) fit |= std::uint64_t{1} << i;
          }
          if (fit != 0) sink.take_lines_in_block(words, fit, len, every_line);
        });
      }
      sink.end_words();
      continue;
    }
    const std::size_t m = read_text_line(list, line, LINE_READ_SIZE);
    if (m == 0) break;  // the end of the list, or a 0x1A at a line start
    at_line_start = line[m - 1] == LF;
    if (is_word_of_length(line, m, len, in_long_line) && plan.fits(line, n)) sink.take(line, len);
    // The rest of an over-long line, however long, is passed over unread.
    if (in_long_line) {
      const long_line_end end = pass_over_long_line(list);
      if (end == long_line_end::list_end) break;
      in_long_line = false;
      at_line_start = end == long_line_end::line_start;
    }
  }
}
