// The operating-system layer under WASI (the WebAssembly build): the
// descriptor calls are in unistd.cpp. WASI has no signals, so a reader that
// has gone away or a full file system is already a failed write, and
// descriptors carry no text mode: nothing to prepare.
#include <cerrno>
#include <cstdlib>

#include "platform.hpp"

void prepare_standard_streams() {}

// The host hands the module a closed pipe as EPIPE.
void end_if_reader_gone() {
  if (errno == EPIPE) std::_Exit(128 + 13);
}

// A module has no file of its own that the host names.
bool program_path(char*, std::size_t) { return false; }
