// The heap of the WebAssembly modules that the page runs, in place of
// wasi-libc's dlmalloc: blocks handed out in order from the end of the
// program's data, the memory grown where they need it, and a block taken
// back only when it is the last one handed out (so a string made and
// dropped at once costs nothing). A module runs one command and ends: the
// page puts its memory back as instantiation left it before the next run,
// and any other host starts a new instance. The programs allocate a few
// short strings a run (a list's path, a message) and nothing that grows
// with a list, so this is all they need, in 0.5 KB of code where dlmalloc
// takes 8 KB for the page to download. The unit tests, which allocate
// much more, keep dlmalloc.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Where wasm-ld puts the end of the data and the stack: the heap begins there.
extern "C" unsigned char __heap_base;  // NOLINT(bugprone-reserved-identifier): the linker's name

namespace {

constexpr std::uintptr_t PAGE = 65536;
// Every block is aligned to this, and its size stands just before it.
constexpr std::uintptr_t ALIGN = 16;

std::uintptr_t top = 0;   // where the next block may begin
std::uintptr_t last = 0;  // the last block handed out, or 0

std::size_t& size_of(std::uintptr_t block) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a heap hands out addresses
  return *reinterpret_cast<std::size_t*>(block - sizeof(std::size_t));
}

// Makes the memory reach end: false where it can't grow so far.
bool reach(std::uintptr_t end) {
  const std::uintptr_t have = __builtin_wasm_memory_size(0) * PAGE;
  if (end <= have) return true;
  return __builtin_wasm_memory_grow(0, (end - have + PAGE - 1) / PAGE) != SIZE_MAX;
}

void* take(std::size_t size, std::size_t align) {
  if (top == 0) top = reinterpret_cast<std::uintptr_t>(&__heap_base);
  if (align < ALIGN) align = ALIGN;
  const std::uintptr_t limit = UINTPTR_MAX - align - ALIGN;
  if (size > limit || top > limit - size) return nullptr;
  const std::uintptr_t block = (top + ALIGN + align - 1) & ~(align - 1);
  if (!reach(block + size)) return nullptr;
  size_of(block) = size;
  top = block + size;
  last = block;
  return reinterpret_cast<void*>(block);  // NOLINT(performance-no-int-to-ptr): as above
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return take(size, ALIGN); }

void free(void* p) {
  const auto block = reinterpret_cast<std::uintptr_t>(p);
  if (block != 0 && block == last) {
    top = block - ALIGN;
    last = 0;
  }
}

void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* p = take(count * size, ALIGN);
  if (p != nullptr) std::memset(p, 0, count * size);
  return p;
}

void* realloc(void* p, std::size_t size) {
  const auto block = reinterpret_cast<std::uintptr_t>(p);
  if (block == 0) return take(size, ALIGN);
  if (block == last && size <= UINTPTR_MAX - block && reach(block + size)) {
    size_of(block) = size;
    top = block + size;
    return p;
  }
  void* moved = take(size, ALIGN);
  if (moved == nullptr) return nullptr;
  const std::size_t old = size_of(block);
  std::memcpy(moved, p, old < size ? old : size);
  return moved;
}

void* aligned_alloc(std::size_t align, std::size_t size) {
  if (align == 0 || (align & (align - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  return take(size, align);
}

int posix_memalign(void** out, std::size_t align, std::size_t size) {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = take(size, align);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
