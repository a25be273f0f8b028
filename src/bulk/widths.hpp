// The widths this build of the pass has, as vectors.hpp decides: records
// everywhere (records.cpp), plain 64-bit words everywhere but on DOS, NEON
// on AArch64, SIMD128 in the WebAssembly module built for it, and on
// x86-64 SSE2, AVX2 and AVX-512BW, each from a file of its own built for
// that width (the build gives each its flags). Only bulk_pass.cpp calls
// these, and only a width that bulk_width_available gives.
#pragma once

#include "bulk/vectors.hpp"
#include "bulk_pass.hpp"

bulk_next pass_records(byte_stream& in, bulk_state& state);

#if QUINTARO_BULK_SWAR
bulk_next pass_swar(byte_stream& in, bulk_state& state);
#endif

#if QUINTARO_VECTORS_X86
#define QUINTARO_BULK_X86 1
bulk_next pass_sse2(byte_stream& in, bulk_state& state);
bulk_next pass_avx2(byte_stream& in, bulk_state& state);
bulk_next pass_avx512(byte_stream& in, bulk_state& state);
#else
#define QUINTARO_BULK_X86 0
#endif

#if QUINTARO_BULK_SIMD128
bulk_next pass_simd128(byte_stream& in, bulk_state& state);
#endif

#if QUINTARO_BULK_NEON
bulk_next pass_neon(byte_stream& in, bulk_state& state);
#endif
