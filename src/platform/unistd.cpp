// The descriptor calls of the operating-system layer, as POSIX systems and
// WASI's C library both give them; posix.cpp and wasi.cpp add what differs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform.hpp"

bool is_terminal(int fd) { return isatty(fd) != 0; }

std::ptrdiff_t read_some(int fd, unsigned char* dst, std::size_t cap) {
  for (;;) {
    const ssize_t got = read(fd, dst, cap);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool write_all(int fd, const unsigned char* src, std::size_t len) {
  while (len > 0) {
    const ssize_t done = write(fd, src, len);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    src += done;
    len -= static_cast<std::size_t>(done);
  }
  return true;
}

int open_regular_file(const char* name, std::uint64_t& size) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the
  // fstat below then turns it away with everything else that is not a file.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool name_exists(const char* name) {
  struct stat st {};
  return lstat(name, &st) == 0;
}

void give_back(int fd, std::size_t count) {
  if (count > 0) lseek(fd, -static_cast<off_t>(count), SEEK_CUR);
}
