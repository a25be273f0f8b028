// The operating-system layer on DOS, through INT 21h, for a .COM built as
// 16-bit real-mode code. Handles are DOS file handles; 0 and 1 are standard
// input and output, redirected or the console. DOS passes every byte of a
// file through unchanged, so there is no text mode to leave. From the
// keyboard a read gives one line as DOS's own line editing makes it, ended
// by CR LF, with Ctrl-Z as 0x1A: the line reader takes it as it takes a file.
//
// There is no C library either: this file also defines the few functions of
// it that the program and the compiler call.
#include <cstdint>
#include <cstring>

#include "platform.hpp"

namespace {

struct dos_registers {
  unsigned ax = 0;
  unsigned bx = 0;
  unsigned cx = 0;
  unsigned dx = 0;
};

// Calls INT 21h with r and leaves the registers it gives back in r. False
// when DOS reports failure, by the carry flag.
bool int21(dos_registers& r) {
  bool failed = false;
  // DS and ES already hold the program's one segment, as a .COM starts.
  __asm__ volatile("int $0x21"
                   : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                   :
                   : "memory", "cc");
  r.ax &= 0xffff;
  r.cx &= 0xffff;
  r.dx &= 0xffff;
  return !failed;
}

// A pointer as the 16-bit offset that DS:DX takes: the whole program lives
// below 64 KiB.
unsigned offset_of(const void* p) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p));
}

// The device information word of handle fd (AX=4400h), or 0 when DOS
// refuses it.
unsigned device_info(int fd) {
  dos_registers r{0x4400, static_cast<unsigned>(fd)};
  return int21(r) ? r.dx : 0;
}

void close_handle(int fd) {
  dos_registers r{0x3e00, static_cast<unsigned>(fd)};
  int21(r);
}

constexpr unsigned IS_DEVICE = 0x80;
constexpr unsigned IS_CONSOLE = 0x03;  // console input or output

// One read or write takes at most this many bytes: CX is 16 bits, and
// 0xFFFF itself is near enough the end of the segment to be left out.
constexpr std::size_t MOST_AT_ONCE = 0x8000;

}  // namespace

// DOS neither adds nor removes CRs on a file or a redirected stream, and it
// has no signals.
void prepare_standard_streams() {}

bool is_terminal(int fd) {
  const unsigned info = device_info(fd);
  return (info & IS_DEVICE) != 0 && (info & IS_CONSOLE) != 0;
}

std::ptrdiff_t read_some(int fd, unsigned char* dst, std::size_t cap) {
  dos_registers r{0x3f00, static_cast<unsigned>(fd),
                  static_cast<unsigned>(cap < MOST_AT_ONCE ? cap : MOST_AT_ONCE), offset_of(dst)};
  if (!int21(r)) return -1;
  return static_cast<std::ptrdiff_t>(r.ax);
}

bool write_all(int fd, const unsigned char* src, std::size_t len) {
  while (len > 0) {
    const std::size_t ask = len < MOST_AT_ONCE ? len : MOST_AT_ONCE;
    dos_registers r{0x4000, static_cast<unsigned>(fd), static_cast<unsigned>(ask), offset_of(src)};
    // Fewer bytes than asked for means a full disk.
    if (!int21(r) || r.ax == 0) return false;
    src += r.ax;
    len -= r.ax;
  }
  return true;
}

int open_regular_file(const char* name, std::uint64_t& size) {
  // A directory can't be opened as a file on every DOS, but its attributes
  // (AX=4300h) say what it is before anything is opened.
  dos_registers attributes{0x4300, 0, 0, offset_of(name)};
  if (!int21(attributes)) return -1;
  constexpr unsigned DIRECTORY_OR_VOLUME = 0x18;
  if ((attributes.cx & DIRECTORY_OR_VOLUME) != 0) return -1;

  dos_registers open{0x3d00, 0, 0, offset_of(name)};  // read-only, compatible sharing
  if (!int21(open)) return -1;
  const int fd = static_cast<int>(open.ax);
  // A name DOS reserves for a device (CON, NUL, AUX...) opens as that device.
  if ((device_info(fd) & IS_DEVICE) != 0) {
    close_handle(fd);
    return -1;
  }
  // AX=4202h moves the position to the end, giving it in DX:AX; AX=4200h
  // moves it back to the start.
  dos_registers end{0x4202, static_cast<unsigned>(fd)};
  dos_registers start{0x4200, static_cast<unsigned>(fd)};
  if (!int21(end) || !int21(start)) {
    close_handle(fd);
    return -1;
  }
  size = std::uint32_t{end.dx} << 16 | end.ax;
  return fd;
}

void give_back(int fd, std::size_t count) {
  if (count == 0 || (device_info(fd) & IS_DEVICE) != 0) return;
  // AX=4201h moves the position by the signed 32-bit CX:DX from where it is.
  const auto back = static_cast<std::uint32_t>(-static_cast<std::int32_t>(count));
  dos_registers r{0x4201, static_cast<unsigned>(fd), back >> 16, back & 0xffff};
  int21(r);
}

// What the compiler and the program call of the C library.
extern "C" {

void* memcpy(void* dst, const void* src, std::size_t len) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  while (len-- > 0) *d++ = *s++;
  return dst;
}

void* memset(void* dst, int c, std::size_t len) {
  auto* d = static_cast<unsigned char*>(dst);
  while (len-- > 0) *d++ = static_cast<unsigned char>(c);
  return dst;
}

std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// The count of trailing zeros of a 64-bit word, which a 32-bit processor
// takes in two halves. libgcc has it too, but its code is not fit to run in
// 16-bit mode, so it is not linked.
int __ctzdi2(unsigned long long x) {
  const auto low = static_cast<std::uint32_t>(x);
  return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<std::uint32_t>(x >> 32));
}

// memchr, whose C++ overloads in <cstring> leave the C name free only to the
// assembler. REPNE SCASB searches with the 16-bit registers, as real mode
// addresses; an emulator runs its repeats as its own code, far faster than
// a loop of instructions.
void* find_byte(const void* s, int c, std::size_t len) __asm__("memchr");
void* find_byte(const void* s, int c, std::size_t len) {
  if (len == 0) return nullptr;
  auto at = reinterpret_cast<std::uintptr_t>(s);
  bool found = false;
  // ES is DS, as in a .COM; the direction flag is clear, as on every call.
  __asm__("repne scasb"
          : "+D"(at), "+c"(len), "=@ccz"(found)
          : "a"(c), "m"(*static_cast<const unsigned char(*)[0x10000]>(s))
          : "cc");
  return found ? reinterpret_cast<void*>(at - 1) : nullptr;
}

}  // extern "C"
