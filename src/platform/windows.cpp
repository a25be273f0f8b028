// The operating-system layer on Windows, through the C runtime's descriptor
// calls: standard input and output in binary mode, so that CR and 0x1A
// bytes pass as they stand.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform.hpp"

void prepare_standard_streams() {
  _setmode(STDIN_FD, _O_BINARY);
  _setmode(STDOUT_FD, _O_BINARY);
  _setmode(STDERR_FD, _O_BINARY);
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

std::ptrdiff_t read_some(int fd, unsigned char* dst, std::size_t cap) {
  const unsigned int ask = cap > INT_MAX ? INT_MAX : static_cast<unsigned int>(cap);
  return _read(fd, dst, ask);
}

bool write_all(int fd, const unsigned char* src, std::size_t len) {
  while (len > 0) {
    const unsigned int ask = len > INT_MAX ? INT_MAX : static_cast<unsigned int>(len);
    const int done = _write(fd, src, ask);
    if (done <= 0) return false;
    src += done;
    len -= static_cast<std::size_t>(done);
  }
  return true;
}

// A pipe whose reader has gone: the system's error for the failed write,
// which the C runtime keeps in _doserrno (its errno is EINVAL for some):
// ERROR_NO_DATA as Windows gives it, ERROR_PIPE_NOT_CONNECTED as Wine does.
void end_if_reader_gone() {
  const unsigned long error = _doserrno;
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
      errno == EPIPE) {
    std::_Exit(128 + 13);
  }
}

int open_regular_file(const char* name, std::uint64_t& size) {
  const int fd = _open(name, _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool name_exists(const char* name) {
  struct _stat64 st {};
  return _stat64(name, &st) == 0;
}

bool program_path(char* buf, std::size_t cap) {
  const DWORD size = cap > MAXDWORD ? MAXDWORD : static_cast<DWORD>(cap);
  const DWORD len = GetModuleFileNameA(nullptr, buf, size);
  return len > 0 && len < size;
}

void give_back(int fd, std::size_t count) {
  if (count > 0) _lseeki64(fd, -static_cast<long long>(count), SEEK_CUR);
}
