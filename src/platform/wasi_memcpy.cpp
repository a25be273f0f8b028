// memcpy for the WebAssembly modules with bulk memory: one memory.copy.
// The program's own copies are memory.copy already (clang emits it for
// every copy it sees, with -mbulk-memory); this one is for the copies made
// by calls into the C and C++ libraries, which are built without bulk
// memory, and whose memcpy copies four bytes a step in 1.3 KB of code that
// the page downloads. memory.copy also copies overlapping bytes as memmove
// does, which memcpy need not.
#include <cstddef>

#if !defined(__wasm_bulk_memory__)
#error "wasi_memcpy.cpp is for modules built with -mbulk-memory: its memcpy would call itself"
#endif

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name
extern "C" void* memcpy(void* __restrict dst, const void* __restrict src, std::size_t n) {
  __builtin_memcpy(dst, src, n);
  return dst;
}
