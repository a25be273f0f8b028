// The widths of the bulk pass, in one table, narrowest first and widest
// last: the widest that the processor has is used unless the tests choose
// another. A row names a width (the enum's value and its name in traces),
// says whether this build has it (a flag of vectors.hpp, which also guards
// the width's own file) and whether the processor running the program has
// it (an expression bulk_pass.cpp evaluates only where the build has it),
// and names its pass, which the width's file defines. Everything else
// follows from here: bulk_width, ALL_BULK_WIDTHS, bulk_width_name,
// bulk_width_available and the dispatch.
//  - none: every line read;
//  - records: a line at a time by a few of its bytes (records.cpp),
//    everywhere but the WebAssembly module built with SIMD128, and the
//    widest on DOS;
//  - swar: 8-byte chunks (swar.cpp), everywhere but DOS and the
//    WebAssembly module built with SIMD128;
//  - neon: on AArch64; simd128: in the WebAssembly module built for it;
//  - sse2, avx2, avx512: on x86-64, each file built for its instructions;
//  - avx512vbmi2: avx512's pass, and the words of a group copied by a
//    byte compress (avx512vbmi2.cpp).
#pragma once

#include "bulk/vectors.hpp"

// X(name, built, available, pass, copy, find) for each width; copy names the
// width's copy of a group's words (group_copy_fn), or is nullptr where the
// width has none and the words are moved one by one; find names its look
// for the marks of a text (text_find_fn), or is nullptr where
// quintaro-find's pass over lines without a text goes 8 bytes a step alone.
#define QUINTARO_BULK_WIDTHS(X)                                                                 \
  X(none, 1, true, pass_none, nullptr, nullptr)                                                 \
  X(records, QUINTARO_BULK_RECORDS, true, pass_records, nullptr, nullptr)                       \
  X(swar, QUINTARO_BULK_SWAR, true, pass_swar, nullptr, nullptr)                                \
  X(neon, QUINTARO_BULK_NEON, true, pass_neon, nullptr, find_text_neon)                         \
  X(simd128, QUINTARO_BULK_SIMD128, true, pass_simd128, nullptr, find_text_simd128)             \
  X(sse2, QUINTARO_VECTORS_X86, true, pass_sse2, nullptr,                                       \
    find_text_sse2) /* every x86-64 processor has it */                                         \
  X(avx2, QUINTARO_VECTORS_X86, QUINTARO_CPU_HAS(AVX2, "avx2"), pass_avx2, nullptr,             \
    find_text_avx2)                                                                             \
  X(avx512, QUINTARO_VECTORS_X86, QUINTARO_CPU_HAS(AVX512BW, "avx512bw"), pass_avx512, nullptr, \
    find_text_avx512)                                                                           \
  X(avx512vbmi2, QUINTARO_VECTORS_X86,                                                          \
    QUINTARO_CPU_HAS(AVX512BW, "avx512bw") && QUINTARO_CPU_HAS(AVX512_VBMI2, "avx512vbmi2"),    \
    pass_avx512, copy_group_avx512vbmi2, find_text_avx512)
