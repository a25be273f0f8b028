// Times two commands side by side without a shell: each run forks and execs
// the command (a full path) in DIR with standard input from IN and standard
// output to OUT, truncated, alternating A and B so that both see the same
// machine, and prints the median wall time of each in milliseconds and
// their ratio A/B. OUT belongs on tmpfs or is /dev/null: ext4 writes a
// truncated file back when it is closed, which would time the file system.
// Usage: spawn RUNS DIR IN OUT A... -- B...
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double run_once(char** argv, const char* dir, const char* in, const char* out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open(in, O_RDONLY);
    const int out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || chdir(dir) != 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  // grep exits 1 when it finds nothing; only a command that could not run
  // or was killed spoils the timing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "spawn: %s failed\n", argv[0]);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fputs("usage: spawn RUNS DIR IN OUT A... -- B...\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  char** a = argv + 5;
  char** b = a;
  while (*b != nullptr && std::strcmp(*b, "--") != 0) ++b;
  if (*b == nullptr) return 2;
  *b++ = nullptr;  // ends A's arguments
  std::vector<double> ta, tb;
  for (int i = 0; i < 3; ++i) {  // warm-up
    run_once(a, argv[2], argv[3], argv[4]);
    run_once(b, argv[2], argv[3], argv[4]);
  }
  for (int i = 0; i < runs; ++i) {
    ta.push_back(run_once(a, argv[2], argv[3], argv[4]));
    tb.push_back(run_once(b, argv[2], argv[3], argv[4]));
  }
  std::printf("%.3f %.3f %.3f\n", median(ta), median(tb), median(ta) / median(tb));
  return 0;
}
