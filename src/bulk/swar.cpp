// The bulk pass in 8-byte chunks, plain 64-bit integers: the width
// every processor has, and the widest on those that have no vector width
// here (RISC-V, WebAssembly, and the portable build).
#include "bulk/vectors.hpp"

#if QUINTARO_BULK_SWAR
#include "bulk/pass_over_groups.hpp"
#include "chunk.hpp"
#include "text_format.hpp"

namespace {

using namespace chunk;

struct swar {
  static constexpr width_choices choices{
      // Chunks test a group at about an operation a byte: the C library's
      // memchr finds the groups worth testing faster, on every platform.
      .seeks = true,
      // And a list of one length costs a few loads a line as records, four
      // tested at once with no branch between them.
      .records_at_once = 4,
      // And the exact masks cost about an operation a byte each: most
      // groups are cleared at first sight.
      .clears_at_first_sight = true,
  };

  // Whether the group at p holds no odd byte (a 0x1A or a lone CR), and no
  // line that begins in it (behind a LF from p - 1 on) holds the plan's
  // Count fixed bytes at their positions: then no line of the group is a
  // candidate and none is odd, and the group is passed over without exact
  // masks. Clean: the pass knows already that p[0, 64) holds no CR or 0x1A. The test is made in
  // the bytes' own lanes, with loads that put the byte before a line, and
  // each of its fixed bytes, in the lane of the line's first byte. A byte
  // is zero where (x - ONES) & ~x sets its high bit; a byte just above a
  // zero one may be set too, which can only keep a group from being passed
  // over, never pass over a candidate.
  template <int Count, bool Clean>
  static bool clear_at_first_sight(const unsigned char* p, const bulk_state::test_plan& plan) {
    const auto zero = [](std::uint64_t x) { return (x - ONES) & ~x; };
    static_assert(Count > 0);
    // cppcheck reads the pass for every count (Count FROM_PLAN, -2) into
    // the call of this, which if constexpr (Count > 0) keeps from it.
    // cppcheck-suppress negativeArraySize
    const unsigned char* at[Count];
    // cppcheck-suppress negativeArraySize
    std::uint64_t want[Count];
    for (int f = 0; f < Count; ++f) {
      at[f] = p + plan.position[f];
      want[f] = ONES * plan.byte[f];
    }
    std::uint64_t found = 0;
    for (std::size_t k = 0; k < 64; k += 8) {
      // Zero in each lane where the byte before is a LF and every fixed
      // byte stands where it should.
      std::uint64_t differs = load(p - 1 + k) ^ (ONES * LF);
      for (int f = 0; f < Count; ++f) differs |= load(at[f] + k) ^ want[f];
      found |= zero(differs);
      if constexpr (!Clean) {
        // A 0x1A, or a lone CR: one that neither a CR nor a LF follows,
        // told exactly, so that no lone CR is taken for a line's end.
        const std::uint64_t w = load(p + k);
        const std::uint64_t behind = load(p + 1 + k);
        const std::uint64_t ends =
            zero_bytes(behind ^ (ONES * LF)) | zero_bytes(behind ^ (ONES * CR));
        found |= (zero(w ^ (ONES * CR)) & ~ends) | zero(w ^ (ONES * END_OF_TEXT));
      }
    }
    return (found & HIGH) == 0;
  }

  // The mask of the bytes of p[0, 64) that equal c.
  static std::uint64_t eq64(const unsigned char* p, unsigned char c) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      m |= gather(zero_bytes(load(p + 8 * k) ^ (ONES * c))) << (8 * k);
    }
    return m;
  }
  // The mask of the bytes of p[0, 64) from lo to hi, for hi below 0x80. A
  // byte b below 0x80 is at most hi when b + 0x7f - hi leaves its high bit
  // clear, and at least lo when b + 0x80 - lo sets it; neither sum carries
  // out of its byte.
  static std::uint64_t range64(const unsigned char* p, unsigned char lo, unsigned char hi) {
    const std::uint64_t to_hi = ONES * static_cast<unsigned char>(0x7f - hi);
    const std::uint64_t to_lo = ONES * static_cast<unsigned char>(0x80 - lo);
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      const std::uint64_t w = load(p + 8 * k);
      const std::uint64_t low = w & LOW7;
      const std::uint64_t in = ~(low + to_hi) & ~w & (low + to_lo) & HIGH;
      m |= gather(in) << (8 * k);
    }
    return m;
  }
};

}  // namespace

bulk_next pass_swar(byte_stream& in, bulk_state& state) { return pass<swar>(in, state); }
#endif
