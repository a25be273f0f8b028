// The bulk pass at each vector width of x86-64, each from a file of its own
// built for that width. Only bulk_pass.cpp calls them, and only a width
// that bulk_width_available gives.
#pragma once

#include "bulk_pass.hpp"

#if defined(__x86_64__) && defined(__SSE2__) && !defined(QUINTARO_NO_BULK)
#define QUINTARO_BULK_X86 1
void pass_sse2(byte_stream& in, bulk_cursor& cursor);
void pass_avx2(byte_stream& in, bulk_cursor& cursor);
void pass_avx512(byte_stream& in, bulk_cursor& cursor);
#else
#define QUINTARO_BULK_X86 0
#endif
