// The operating-system layer on POSIX systems: the descriptor calls are in
// unistd.cpp; here the signals that would end a run.
#include <unistd.h>

#include <csignal>

#include "platform.hpp"

void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool program_path(char* buf, std::size_t cap) {
#ifdef __linux__
  // The kernel's (and qemu-user's) link to the program's own file.
  const ssize_t len = readlink("/proc/self/exe", buf, cap);
  if (len <= 0 || static_cast<std::size_t>(len) >= cap) return false;
  buf[len] = '\0';
  return true;
#else
  (void)buf;
  (void)cap;
  return false;
#endif
}
