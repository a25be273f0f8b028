// Whether this build uses the x86-64 vector instructions, in the bulk pass
// and the line reader's fast path: the one place that decides. Not on DOS,
// not with QUINTARO_PORTABLE (which builds the code a processor without
// vectors runs), and not on other processors.
#pragma once

#if defined(__x86_64__) && defined(__SSE2__) && !defined(QUINTARO_DOS) && \
    !defined(QUINTARO_PORTABLE)
#define QUINTARO_VECTORS_X86 1
#else
#define QUINTARO_VECTORS_X86 0
#endif
