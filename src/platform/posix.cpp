// The operating-system layer on POSIX systems: the descriptor calls are in
// unistd.cpp; here the signals that would end a run.
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform.hpp"

void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void end_if_reader_gone() {
  if (errno != EPIPE) return;
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  std::raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // not reached, unless the signal was held back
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
