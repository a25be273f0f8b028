#include "bulk/bulk_pass.hpp"

#include <iterator>
#include <utility>

#include "text_format.hpp"

#if QUINTARO_VECTORS_X86 && defined(__GLIBC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
// The C library read the processor's features when the program started.
// libgcc's __builtin_cpu_supports would read them again with CPUID, which
// in a virtual machine costs as much as a lookup in a small list. (clang,
// which builds only the checked builds, can't read the header as C++.)
#include <sys/platform/x86.h>
#define QUINTARO_CPU_HAS(glibc_name, gcc_name) CPU_FEATURE_ACTIVE(glibc_name)
#elif QUINTARO_VECTORS_X86
#define QUINTARO_CPU_HAS(glibc_name, gcc_name) __builtin_cpu_supports(gcc_name)
#else
#define QUINTARO_CPU_HAS(glibc_name, gcc_name) false
#endif

// Passes over nothing: every line is read.
bulk_next pass_none(byte_stream&, bulk_state&) { return bulk_next::read_line; }

namespace {

using pass_fn = bulk_next (*)(byte_stream&, bulk_state&);

// What the pass uses of a width: its pass, its copy and its look for a
// text's marks (nullptr where it has none).
struct width_parts {
  pass_fn pass = pass_none;
  group_copy_fn copy = nullptr;
  text_find_fn find = nullptr;
};

// The parts of a width the build has; pass_none alone for any other.
width_parts parts_of(bulk_width w) {
  switch (w) {
#define QUINTARO_WIDTH_CASE(name, built, available, pass, copy, find) \
  case bulk_width::name:                                              \
    if constexpr (built) {                                            \
      return {pass, copy, find};                                      \
    } else {                                                          \
      return {};                                                      \
    }
    // Rows expand alike where the build lacks their widths (and none's
    // pass is pass_none either way), which the check for cloned branches
    // takes for a slip.
    // NOLINTBEGIN(bugprone-branch-clone)
    QUINTARO_BULK_WIDTHS(QUINTARO_WIDTH_CASE)
    // NOLINTEND(bugprone-branch-clone)
#undef QUINTARO_WIDTH_CASE
  }
  return {};
}

// Chosen on the first pass (or the first ask for the copy or the look),
// unless the tests chose first.
width_parts chosen = {nullptr, nullptr, nullptr};

void choose_unless_chosen() {
  if (chosen.pass == nullptr) chosen = parts_of(widest_bulk_width());
}

// The lines the plan is made from: those in the first bytes of the list.
constexpr std::size_t SAMPLE_BYTES = std::size_t{4} * 1024;
constexpr int SAMPLE_LINES = 512;

// Chooses which of the sieve's fixed bytes the pass tests, from the lines
// at in's read position: those lines hold least often first, and no more
// of them than it takes for all but a line in 256 of the sample to fail
// them, at most MAX_BYTES. Each byte tested costs a compare for every 64
// bytes of the list; each line that passes costs a read.
bulk_state::test_plan plan_from_sample(const byte_stream& in, const line_sieve& sieve) {
  // Bit k of a line's mask: the line holds fixed byte k.
  std::uint32_t holds[SAMPLE_LINES];
  int lines = 0;
  std::size_t hits[MAX_TEMPLATE_LENGTH] = {};
  const std::size_t end = in.end - in.next > SAMPLE_BYTES ? in.next + SAMPLE_BYTES : in.end;
  for (std::size_t line = in.next; line < end && lines < SAMPLE_LINES; ++lines) {
    std::size_t lf = line;
    while (lf < end && in.block[lf] != LF) ++lf;
    holds[lines] = 0;
    for (int k = 0; k < sieve.count; ++k) {
      const std::size_t at = line + sieve.position[k];
      if (at < lf && in.block[at] == sieve.byte[k]) {
        holds[lines] |= std::uint32_t{1} << k;
        ++hits[k];
      }
    }
    line = lf + 1;
  }
  int order[MAX_TEMPLATE_LENGTH] = {};
  for (int k = 0; k < sieve.count; ++k) order[k] = k;
  // The fewest hits first; among equals, the earlier position.
  for (int i = 1; i < sieve.count; ++i) {
    for (int j = i; j > 0 && hits[order[j]] < hits[order[j - 1]]; --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  bulk_state::test_plan plan;
  plan.length = sieve.length;
  if (sieve.count == 0 && sieve.outside >= 0 && sieve.outside <= plan.MAX_OUTSIDE &&
      sieve.outside < sieve.length) {
    plan.outside = sieve.outside;
    for (int k = 0; k < 32; ++k) {
      if ((sieve.letters >> k & 1) != 0) plan.letter_rows[k & 15] |= k < 16 ? 1 : 2;
    }
  }
  constexpr int MAX_BYTES = bulk_state::test_plan::MAX_BYTES;
  const int most = sieve.count < MAX_BYTES ? sieve.count : MAX_BYTES;
  const int enough = 1 + lines / 256;
  std::uint32_t chosen_bits = 0;
  while (plan.count < most) {
    const int k = order[plan.count];
    plan.position[plan.count] = sieve.position[k];
    plan.byte[plan.count] = sieve.byte[k];
    ++plan.count;
    chosen_bits |= std::uint32_t{1} << k;
    int passing = 0;
    for (int i = 0; i < lines; ++i) passing += (holds[i] & chosen_bits) == chosen_bits;
    if (passing <= enough) break;
  }
  return plan;
}

}  // namespace

const char* bulk_width_name(bulk_width w) {
  switch (w) {
#define QUINTARO_WIDTH_NAME(name, built, available, pass, copy, find) \
  case bulk_width::name:                                              \
    return #name;
    QUINTARO_BULK_WIDTHS(QUINTARO_WIDTH_NAME)
#undef QUINTARO_WIDTH_NAME
  }
  return "?";
}

bool bulk_width_available(bulk_width w) {
  switch (w) {
    // The test of the processor is an expression every build compiles
    // (QUINTARO_CPU_HAS is false where there are no x86-64 widths).
#define QUINTARO_WIDTH_AVAILABLE(name, built, available, pass, copy, find) \
  case bulk_width::name:                                                   \
    return (built) && (available);
    // Rows alike, as in parts_of.
    // NOLINTBEGIN(bugprone-branch-clone)
    QUINTARO_BULK_WIDTHS(QUINTARO_WIDTH_AVAILABLE)
    // NOLINTEND(bugprone-branch-clone)
#undef QUINTARO_WIDTH_AVAILABLE
  }
  return false;
}

// ALL_BULK_WIDTHS lists them widest last, none first and always there.
bulk_width widest_bulk_width() {
  for (auto w = std::rbegin(ALL_BULK_WIDTHS); w != std::rend(ALL_BULK_WIDTHS); ++w) {
    if (bulk_width_available(*w)) return *w;
  }
  return bulk_width::none;
}

void use_bulk_width(bulk_width w) { chosen = parts_of(w); }

group_copy_fn chosen_group_copy() {
  choose_unless_chosen();
  return chosen.copy;
}

text_find_fn chosen_text_find() {
  choose_unless_chosen();
  return chosen.find;
}

bulk_next advance_further(byte_stream& in, const line_sieve& sieve, bulk_state& state) {
  choose_unless_chosen();
  if (chosen.pass == pass_none || sieve.length == 0 || in.fills == 0) return bulk_next::read_line;
  if (!state.planned) {
    state.plan = plan_from_sample(in, sieve);
    state.planned = true;
  }
  return chosen.pass(in, state);
}
