// Which widths of the bulk pass this build has (the table in widths.hpp
// names each row's flag here), and whether it uses the x86-64 vector
// instructions, there and in the line reader's fast path: the one place
// that decides. Not on DOS, not with QUINTARO_PORTABLE (which builds the
// code a processor without vectors runs), and not on other processors.
#pragma once

// The pass in plain 64-bit words is built everywhere but on DOS, whose
// 16-bit code for 64-bit arithmetic would not fit the .COM's segment (DOS
// runs the records alone, which every build has), and the WebAssembly
// module built with SIMD128, which no engine without SIMD128 can run: the
// page loads the portable module there, which has it.
#if defined(QUINTARO_DOS) || (defined(__wasm_simd128__) && !defined(QUINTARO_PORTABLE))
#define QUINTARO_BULK_SWAR 0
#else
#define QUINTARO_BULK_SWAR 1
#endif

// The pass over records alone is built everywhere but in the WebAssembly
// module built with SIMD128, whose pass is always SIMD128's: the page
// downloads the module, and the records' pass would be code it never runs.
#if defined(__wasm_simd128__) && !defined(QUINTARO_PORTABLE)
#define QUINTARO_BULK_RECORDS 0
#else
#define QUINTARO_BULK_RECORDS 1
#endif

#if defined(__x86_64__) && defined(__SSE2__) && !defined(QUINTARO_DOS) && \
    !defined(QUINTARO_PORTABLE)
#define QUINTARO_VECTORS_X86 1
#else
#define QUINTARO_VECTORS_X86 0
#endif

// SIMD128 is in the WebAssembly module built with -msimd128; the page
// loads the module without it where the engine lacks it.
#if defined(__wasm_simd128__) && !defined(QUINTARO_PORTABLE)
#define QUINTARO_BULK_SIMD128 1
#else
#define QUINTARO_BULK_SIMD128 0
#endif

// NEON is part of AArch64: every such processor has it.
#if defined(__aarch64__) && !defined(QUINTARO_PORTABLE)
#define QUINTARO_BULK_NEON 1
#else
#define QUINTARO_BULK_NEON 0
#endif
