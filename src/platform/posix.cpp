// The operating-system layer on POSIX systems: the descriptor calls are in
// unistd.cpp; here the signals that would end a run.
#include <csignal>

#include "platform.hpp"

void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
