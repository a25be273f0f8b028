#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

std::vector<std::string> command_from(const char* variable, const char* fallback) {
  std::vector<std::string> words;
  const char* env = std::getenv(variable);
  std::istringstream in(env && *env ? env : fallback);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> program_command() {
  return command_from("QUINTARO_COMMAND", QUINTARO_BINARY);
}

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

}  // namespace

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    const auto name = e.path().filename().string();
    if (e.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      // Small files by their bytes; large ones by size and time of change.
      const auto size = e.file_size();
      entries[name] = size < (1u << 20)
                          ? "file " + read_file(e.path())
                          : "file of " + std::to_string(size) + " bytes changed at " +
                                std::to_string(e.last_write_time().time_since_epoch().count());
    } else if (e.is_directory()) {
      entries[name] = "directory";
    } else {
      entries[name] = "other";
    }
  }
  return entries;
}

run_result run_program(const std::vector<std::string>& command, const fs::path& dir,
                       const run_options& options) {
  // The captured streams live apart from dir, which must stay as it was.
  scratch_dir io;
  io.write("stdin", options.input);
  const int in_fd = open((io.path() / "stdin").c_str(), O_RDONLY);
  const int out_fd = open((io.path() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = open((io.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(in_fd >= 0 && out_fd >= 0 && err_fd >= 0, "open");
  int pipe_fds[2] = {-1, -1};
  if (options.out == output_mode::first_line_then_close) check(pipe(pipe_fds) == 0, "pipe");
  const bool dialogue = options.in == input_mode::after_prompt;
  int to_program[2] = {-1, -1};
  int from_program[2] = {-1, -1};
  if (dialogue) check(pipe(to_program) == 0 && pipe(from_program) == 0, "pipe");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);

  const pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    switch (options.in) {
      case input_mode::bytes:
        dup2(in_fd, 0);
        break;
      case input_mode::closed:
        close(0);
        break;
      case input_mode::dev_null:
        dup2(open("/dev/null", O_RDONLY), 0);
        break;
      case input_mode::after_prompt:
        dup2(to_program[0], 0);
        break;
    }
    switch (options.out) {
      case output_mode::capture:
        dup2(out_fd, 1);
        break;
      case output_mode::closed:
        close(1);
        break;
      case output_mode::dev_full:
        dup2(open("/dev/full", O_WRONLY), 1);
        break;
      case output_mode::first_line_then_close:
        dup2(pipe_fds[1], 1);
        break;
    }
    if (dialogue) dup2(from_program[1], 1);
    dup2(err_fd, 2);
    // Leave only 0, 1 and 2 open in the program.
    for (int fd = 3; fd < 64; ++fd) close(fd);
    std::vector<char*> argv;
    for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  run_result r;
  if (options.out == output_mode::first_line_then_close) {
    // Read up to the first line end, then go away as `head -n 1` would.
    close(pipe_fds[1]);
    char c;
    while (read(pipe_fds[0], &c, 1) == 1) {
      r.out += c;
      if (c == '\n') break;
    }
    close(pipe_fds[0]);
  }

  if (dialogue) {
    close(to_program[0]);
    close(from_program[1]);
    // Whatever arrives before the deadline, in pieces as it comes; the
    // input goes in once the banner and prompt are there.
    bool typed = false;
    for (;;) {
      if (!typed && r.out.starts_with(kBanner)) {
        check(write(to_program[1], options.input.data(), options.input.size()) ==
                  static_cast<ssize_t>(options.input.size()),
              "write");
        close(to_program[1]);
        typed = true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{from_program[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char piece[4096];
      const ssize_t got = read(from_program[0], piece, sizeof piece);
      if (got <= 0) break;
      r.out.append(piece, static_cast<std::size_t>(got));
    }
    if (!typed) close(to_program[1]);
    close(from_program[0]);
  }

  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!r.timed_out && WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
  if (!r.timed_out && WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.max_rss_kb = usage.ru_maxrss;
  r.input_offset = lseek(in_fd, 0, SEEK_CUR);
  close(in_fd);
  close(out_fd);
  close(err_fd);
  if (options.out == output_mode::capture && !dialogue) r.out = read_file(io.path() / "stdout");
  r.err = read_file(io.path() / "stderr");
  return r;
}

fs::path lookup_batch::add(std::string input) {
  // Short upper-case names, which DOS takes as they stand.
  std::string name = "C";
  name += std::to_string(dirs_.size() + 1);
  fs::path dir = root_.path() / name;
  fs::create_directory(dir);
  dirs_.push_back(dir);
  inputs_.push_back(std::move(input));
  return dir;
}

namespace {

// The batch under DOSBox: the cases' folders C1, C2... beside the program
// Q.COM and the folders IN, OUT and ERR for each case's standard input,
// standard output and exit status, all on drive C:. DOS's shell can't
// redirect standard error, so r.err stays empty: the program has no
// handle but 1 to write to.
std::vector<run_result> run_in_dosbox(const fs::path& program, const fs::path& root,
                                      const std::vector<std::string>& inputs) {
  fs::copy_file(program, root / "Q.COM");
  for (const char* d : {"IN", "OUT", "ERR"}) fs::create_directory(root / d);
  std::ostringstream batch;
  batch << "@ECHO OFF\r\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::size_t n = i + 1;
    std::ofstream(root / "IN" / (std::to_string(n) + ".TXT"), std::ios::binary) << inputs[i];
    // The shell makes the ERR file whether or not the condition holds: it
    // is its size that tells.
    batch << "CD \\C" << n << "\r\n..\\Q.COM < ..\\IN\\" << n << ".TXT > ..\\OUT\\" << n
          << ".TXT\r\nIF ERRORLEVEL 1 ECHO x > ..\\ERR\\" << n << ".TXT\r\n";
  }
  std::ofstream(root / "RUN.BAT", std::ios::binary) << batch.str();

  // DOSBox's settings and home apart from drive C:, which holds the cases.
  scratch_dir home;
  std::ofstream(home.path() / "dosbox.conf")
      << "[cpu]\ncore=dynamic\ncycles=max\n[mixer]\nnosound=true\n[midi]\nmpu401=none\n"
         "mididevice=none\n[autoexec]\nmount c \""
      << root.string() << "\"\nc:\ncall RUN.BAT\nexit\n";
  const char* dosbox = std::getenv("QUINTARO_DOSBOX");
  run_options opts;
  opts.timeout_seconds = 120;
  const run_result emulator = run_program(
      {"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home.path().string(),
       dosbox && *dosbox ? dosbox : "dosbox", "-conf", (home.path() / "dosbox.conf").string()},
      home.path(), opts);

  std::vector<run_result> results(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string n = std::to_string(i + 1) + ".TXT";
    run_result& r = results[i];
    r.timed_out = emulator.timed_out;
    if (!fs::exists(root / "OUT" / n)) continue;  // never started: no exit status
    r.out = read_file(root / "OUT" / n);
    r.exit_status = fs::exists(root / "ERR" / n) && fs::file_size(root / "ERR" / n) > 0 ? 1 : 0;
  }
  return results;
}

// The batch through a runner that takes all cases at once (the browser's):
// the command QUINTARO_BATCH_RUNNER with the root and the count appended
// runs each case n in its folder C<n> with standard input IN/<n>, and
// leaves standard output, standard error and the exit status in OUT/<n>,
// ERR/<n> and STATUS/<n>.
std::vector<run_result> run_in_batch(const char* runner, const fs::path& root,
                                     const std::vector<std::string>& inputs) {
  for (const char* d : {"IN", "OUT", "ERR", "STATUS"}) fs::create_directory(root / d);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::ofstream(root / "IN" / std::to_string(i + 1), std::ios::binary) << inputs[i];
  }
  std::vector<std::string> command;
  std::istringstream words(runner);
  for (std::string w; words >> w;) command.push_back(w);
  command.push_back(root.string());
  command.push_back(std::to_string(inputs.size()));
  run_options opts;
  opts.timeout_seconds = 120;
  const run_result batch = run_program(command, root, opts);
  if (batch.exit_status != 0) {
    throw std::runtime_error("the batch runner failed: " + batch.out + batch.err);
  }
  std::vector<run_result> results(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    run_result& r = results[i];
    if (!fs::exists(root / "STATUS" / n)) continue;  // never run: no exit status
    r.out = read_file(root / "OUT" / n);
    r.err = read_file(root / "ERR" / n);
    r.exit_status = std::stoi(read_file(root / "STATUS" / n));
  }
  return results;
}

}  // namespace

std::vector<run_result> lookup_batch::run() const {
  const char* dos_program = std::getenv("QUINTARO_DOS_PROGRAM");
  if (dos_program && *dos_program) return run_in_dosbox(dos_program, root_.path(), inputs_);
  const char* runner = std::getenv("QUINTARO_BATCH_RUNNER");
  if (runner && *runner) return run_in_batch(runner, root_.path(), inputs_);
  const auto command = program_command();
  std::vector<run_result> results;
  for (std::size_t i = 0; i < dirs_.size(); ++i) {
    run_options opts;
    opts.input = inputs_[i];
    results.push_back(run_program(command, dirs_[i], opts));
  }
  return results;
}
