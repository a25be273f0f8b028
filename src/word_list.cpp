#include "word_list.hpp"

#include "platform.hpp"

namespace {

std::ptrdiff_t read_descriptor(byte_stream& self, unsigned char* dst, std::size_t cap) {
  return read_some(self.fd, dst, cap);
}

}  // namespace

byte_stream descriptor_stream(int fd, unsigned char* block, std::size_t capacity) {
  byte_stream s;
  s.read = read_descriptor;
  s.fd = fd;
  s.block = block;
  s.capacity = capacity;
  return s;
}

bool refill(byte_stream& in) {
  in.next = 0;
  in.end = 0;
  if (in.exhausted) return false;
  const std::ptrdiff_t got = in.read(in, in.block, in.capacity);
  if (got <= 0) {
    in.exhausted = true;
    return false;
  }
  in.end = static_cast<std::size_t>(got);
  return true;
}

std::size_t read_text_line_slowly(byte_stream& in, char* buf, std::size_t size) {
  const std::size_t room = size - 1;
  std::size_t stored = 0;
  // The position is kept in a local while bytes are stored, since a store
  // through buf could otherwise change in.next for all the compiler knows.
  std::size_t next = in.next;
  while (stored < room) {
    if (next == in.end) {
      in.next = next;
      const bool more = refill(in);
      next = in.next;
      if (!more) break;
    }
    const unsigned char c = in.block[next++];
    if (c == '\r') continue;
    if (c == 0x1a) break;
    buf[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  in.next = next;
  buf[stored] = '\0';
  return stored;
}

std::array<char, 4> word_list_name(int n) {
  std::array<char, 4> name{'X'};
  if (n < 10) {
    name[1] = static_cast<char>('0' + n);
  } else {
    name[1] = static_cast<char>('0' + n / 10);
    name[2] = static_cast<char>('0' + n % 10);
  }
  return name;
}

bool open_word_list(int n, byte_stream& list) {
  const int fd = open_regular_file(word_list_name(n).data());
  if (fd < 0) return false;
  list = descriptor_stream(fd, list.block, list.capacity);
  return true;
}

#ifdef __SSE2__
namespace {

std::uint64_t bits_of(__m128i hits) { return static_cast<std::uint16_t>(_mm_movemask_epi8(hits)); }

__m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Whether the 64 bytes at p hold a 0x1A, or a CR without a LF right behind
// it; p[64] is looked at too.
bool is_irregular(const unsigned char* p) {
  __m128i bad = _mm_setzero_si128();
  for (int j = 0; j < 64; j += 16) {
    const __m128i v = load16(p + j);
    const __m128i lf_behind = _mm_cmpeq_epi8(load16(p + j + 1), _mm_set1_epi8('\n'));
    const __m128i lone_cr = _mm_andnot_si128(lf_behind, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    bad = _mm_or_si128(bad, _mm_or_si128(lone_cr, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1a))));
  }
  return bits_of(bad) != 0;
}

// Where skip_lines stops, before it walks back to where a line begins: the
// beginning of the first line from in.next on that may hold the Count bytes
// of the sieve, the first of 64 bytes not known to be regular, or the first
// byte that can't yet be tested.
template <int Count>
std::size_t first_possible(const byte_stream& in, const line_sieve& sieve) {
  std::size_t at[Count];
  __m128i want[Count];
  for (int k = 0; k < Count; ++k) {
    at[k] = sieve.position[k];
    want[k] = _mm_set1_epi8(static_cast<char>(sieve.byte[k]));
  }
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i sub = _mm_set1_epi8(0x1a);
  // 64 bytes are tested at a time, once they, the byte behind them and the
  // bytes the sieve looks at from each of them are buffered. A line begins
  // behind each LF, and at in.next.
  std::uint64_t lf_before = 1;
  for (std::size_t base = in.next;; base += 64) {
    if (base + 65 + at[Count - 1] > in.end) return base;
    const unsigned char* const p = in.block + base;
    std::uint64_t lfs = 0;
    std::uint64_t holding = 0;
    __m128i low = _mm_set1_epi8(-1);
    for (int j = 0; j < 64; j += 16) {
      const __m128i v = load16(p + j);
      const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
      lfs |= bits_of(is_lf) << j;
      // The least byte other than a LF, which is taken as 0xff here.
      low = _mm_min_epu8(low, _mm_or_si128(v, is_lf));
      __m128i all = _mm_cmpeq_epi8(load16(p + j + at[0]), want[0]);
      for (int k = 1; k < Count; ++k) {
        all = _mm_and_si128(all, _mm_cmpeq_epi8(load16(p + j + at[k]), want[k]));
      }
      holding |= bits_of(all) << j;
    }
    // CR and 0x1A are bytes of at most 0x1A. Only where there is such a
    // byte besides the LFs is it seen whether the lines read otherwise than
    // they stand: a CR of CR LF, or a tab, changes nothing.
    const bool has_low_byte = bits_of(_mm_cmpeq_epi8(_mm_min_epu8(low, sub), low)) != 0;
    if (has_low_byte && is_irregular(p)) return base;
    const std::uint64_t found = (lfs << 1 | lf_before) & holding;
    if (found != 0) return base + static_cast<std::size_t>(std::countr_zero(found));
    lf_before = lfs >> 63;
  }
}

}  // namespace
#endif

void skip_lines(byte_stream& in, const line_sieve& sieve) {
  std::size_t stop = in.next;
#ifdef __SSE2__
  switch (sieve.count) {
    case 1:
      stop = first_possible<1>(in, sieve);
      break;
    case 2:
      stop = first_possible<2>(in, sieve);
      break;
    case 3:
      stop = first_possible<3>(in, sieve);
      break;
    default:
      break;
  }
#else
  // Without the bulk compares every line is read.
  static_cast<void>(sieve);
#endif
  // Back to where the line holding stop begins: every line before it has
  // been tested whole and can be passed over.
  while (stop > in.next && in.block[stop - 1] != '\n') --stop;
  in.next = stop;
}
