// The operating-system layer: every call the program makes on descriptors,
// and the sizes of its blocks. Each system has its own implementation in
// platform/ (POSIX, Windows, DOS), chosen by the build; nothing else in the
// program knows which one it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int STDIN_FD = 0;
inline constexpr int STDOUT_FD = 1;
inline constexpr int STDERR_FD = 2;

// The line end of the system's own text files: what quintaro-find writes.
// (quintaro itself writes CR LF everywhere, as DOS did.)
#ifdef _WIN32
inline constexpr char NATIVE_LINE_END[] = "\r\n";
#else
inline constexpr char NATIVE_LINE_END[] = "\n";
#endif

// Whether c ends a folder's name in a path: / everywhere, and \ too on
// Windows and DOS. (Elsewhere a \ is a byte of the name.)
constexpr bool is_path_separator(char c) {
#if defined(_WIN32) || defined(QUINTARO_DOS)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Whether the program's code is downloaded before its first run, as the
// WebAssembly modules are by the page: there, the tests that are unrolled
// elsewhere for each count (of a pattern's fixed bytes, of a word's bytes)
// are made once for the count that the run gives, a fraction of the code.
#ifdef __wasm__
inline constexpr bool COMPACT_CODE = true;
#else
inline constexpr bool COMPACT_CODE = false;
#endif

// The blocks that standard input, the word list and standard output are
// buffered in: the most one read takes and the most one write gives.
// The list's block begins on a page (LIST_BLOCK_ALIGNMENT), so that each
// read copies whole pages of the file into whole pages of the block: 2 to 5%
// faster on large lists than a block that begins anywhere.
#ifdef QUINTARO_DOS
// A .COM holds its code, data, stack and every block in one 64 KiB segment.
inline constexpr std::size_t INPUT_BLOCK_SIZE = 1024;
inline constexpr std::size_t LIST_BLOCK_SIZE = std::size_t{32} * 1024;
inline constexpr std::size_t OUTPUT_BLOCK_SIZE = std::size_t{4} * 1024;
inline constexpr std::size_t LIST_BLOCK_ALIGNMENT = 2;
#else
inline constexpr std::size_t INPUT_BLOCK_SIZE = std::size_t{128} * 1024;
inline constexpr std::size_t LIST_BLOCK_SIZE = std::size_t{128} * 1024;
inline constexpr std::size_t OUTPUT_BLOCK_SIZE = std::size_t{16} * 1024;
inline constexpr std::size_t LIST_BLOCK_ALIGNMENT = 4096;
#endif

// Puts standard input, output and error into binary mode, so that no CR is added or
// removed behind the program's back, and ignores SIGPIPE and SIGXFSZ, so
// that a reader that has gone away or a file-size limit turns writes into
// failed writes instead of a signal that ends the run.
void prepare_standard_streams();

// Whether fd is a terminal (a console on Windows and DOS).
bool is_terminal(int fd);

// Reads up to cap bytes from fd, returning what the source has at once (a
// typed line on a terminal) rather than waiting to fill cap. Gives the count,
// 0 at the end of the input, -1 when the read failed. Retries interruptions.
std::ptrdiff_t read_some(int fd, unsigned char* dst, std::size_t cap);

// Writes all len bytes to fd. False when the system refused any of them.
bool write_all(int fd, const unsigned char* src, std::size_t len);

// Called at once after a write_all that failed: where it failed because fd
// is a pipe whose reader has gone away, ends the program quietly, as a
// filter ends when the command it writes to has read enough (head): on
// POSIX by SIGPIPE, set back to its default for it, so that the shell sees
// the status of a process ended by it; where the system has no such
// signal, with that same status, 128 + 13. Returns where the write failed
// for any other reason (a full disk). quintaro-find's alone: quintaro ends
// each run the same way, whatever its output does.
void end_if_reader_gone();

// Opens name, relative to the current directory, for reading only. Gives the
// descriptor and sets size to the file's size at the open, or gives -1 when
// it cannot be opened or is no regular file (a directory, FIFO or device).
// Never creates a file and never blocks on a FIFO.
int open_regular_file(const char* name, std::uint64_t& size);

// Moves fd's position back by count bytes where fd is seekable, so that
// input read ahead but never used stays for whoever reads fd next.
void give_back(int fd, std::size_t count);

// Whether anything stands under name: a file, a folder, a link (dangling
// or not). Tells a list that is missing from one that can't be opened.
bool name_exists(const char* name);

// Stores the running program's own path, NUL-terminated, in buf[0, cap).
// False where the system doesn't tell it (WASI) or it doesn't fit.
bool program_path(char* buf, std::size_t cap);
