// The list builder under faults and hostile input: failed reads and
// renames, runs killed between stages, two runs at once, links planted at
// its names, and input built to exhaust memory or time. Whatever happens,
// the folder ends up with the whole old set of lists or the whole new one,
// and nothing outside it is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "lists_run.hpp"

namespace {

namespace fs = std::filesystem;

// A dictionary with a word of each length from 1 to 20, so that a mixed
// set of lists would show in every list.
std::string dictionary(char letter) {
  std::string words;
  for (int n = 1; n <= 20; ++n) (words += std::string(static_cast<std::size_t>(n), letter)) += '\n';
  return words;
}

// The lists of dir alone: X1 ... X20 with their bytes.
std::map<std::string, std::string> lists_of(const fs::path& dir) {
  std::map<std::string, std::string> lists;
  for (const auto& [name, what] : snapshot(dir)) {
    if (name.starts_with("X")) lists[name] = what;
  }
  return lists;
}

// The names in dir that a run leaves only when it died, or fails to tidy.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& [name, what] : snapshot(dir)) {
    if (name.starts_with(".") && name != ".quintaro-lists.lock") names.push_back(name);
  }
  return names;
}

// A command run by sh after setup, with the builder's path as $L.
std::vector<std::string> shell(const std::string& script) {
  return {"/bin/sh", "-c", "L=" QUINTARO_LISTS_BINARY "\n" + script};
}

run_result run(const scratch_dir& dir, const std::vector<std::string>& command,
               const std::string& input = "") {
  run_options opts;
  opts.input = input;
  opts.timeout_seconds = 30;
  return run_program(command, dir.path(), opts);
}

TEST(ListsFaults, FailedReadOfStandardInputWritesNothing) {
  scratch_dir dir;
  std::string words = "cat\ndog\n";
  for (int i = 0; i < 20000; ++i) words += "word\n";
  dir.write("words.txt", words);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "words.txt"}).exit_status, 0);
  const auto before = snapshot(dir.path() / "out");
  struct read_case {
    std::string script;
    std::string message;
  };
  std::vector<read_case> cases = {
      {"exec $L -q -o out < out", "quintaro-lists: cannot read standard input: Is a directory\n"},
  };
  if (access("/usr/bin/strace", X_OK) == 0) {
    // The second read of the dictionary fails, with lines already taken.
    // (LeakSanitizer can't work under a tracer.)
    cases.push_back(
        {"ASAN_OPTIONS=detect_leaks=0 exec strace -o /dev/null -P words.txt -e trace=read "
         "-e inject=read:error=EIO:when=2 $L -q -o out < words.txt",
         "quintaro-lists: cannot read standard input: Input/output error\n"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const run_result r = run(dir, shell(c.script));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
    EXPECT_EQ(snapshot(dir.path() / "out"), before);
  }
}

TEST(ListsFaults, FailedWritesLeaveTheOldLists) {
  scratch_dir dir;
  dir.write("small.txt", "cat\ndog\ncrosswording\n");
  // Its X4 is larger than the file-size limit below.
  std::string fruit = "fig\nkiwi\nblackcurrant\n";
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) fruit += std::string{'p', 'e', a, b, '\n'};
  }
  dir.write("fruit.txt", fruit);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "part", "small.txt"}).exit_status, 0);
  struct write_case {
    std::string script;
    std::string message;  // how standard error ends
  };
  const write_case kWrites[] = {
      // the last rename fails: the eleven before it are undone
      {"rm part/X12; mkdir -p part/X12/keep; exec $L -q -o part fruit.txt",
       "quintaro-lists: cannot write part/X12: Is a directory\n"},
      // no room for a list: no byte of it may be lost unnoticed
      {"ulimit -f 1; trap '' XFSZ; exec $L -q -o part fruit.txt",
       "quintaro-lists: cannot write part/X4: File too large\n"},
  };
  for (const auto& c : kWrites) {
    SCOPED_TRACE(c.script);
    const auto before = lists_of(dir.path() / "part");
    const run_result r = run(dir, shell(c.script));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
    auto after = lists_of(dir.path() / "part");
    after.erase("X12");
    auto expected = before;
    expected.erase("X12");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(read_file(dir.path() / "part/X3"), "CAT\r\nDOG\r\n");
    EXPECT_EQ(leftovers(dir.path() / "part"), std::vector<std::string>{});
  }
}

TEST(ListsFaults, KilledRunLeavesOneWholeSet) {
  struct kill_case {
    std::string stage;
    bool new_set;  // which set holds once the next run has tidied up
  };
  const kill_case kKills[] = {
      {"written", false},  {"backed-up", false}, {"marked", false},
      {"renaming", false}, {"renamed", false},   {"committed", true},
  };
  for (const auto& c : kKills) {
    for (const char* tidier : {"--check", "build"}) {
      SCOPED_TRACE(c.stage + " then " + tidier);
      scratch_dir dir;
      dir.write("old.txt", dictionary('o'));
      dir.write("new.txt", dictionary('n'));
      dir.write("other.txt", "yak\n");
      dir.write("nothing.txt", "R2D2\n");
      ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "new.txt"}).exit_status, 0);
      const auto new_set = lists_of(dir.path() / "out");
      ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "old.txt"}).exit_status, 0);
      const auto old_set = lists_of(dir.path() / "out");
      const run_result killed =
          run(dir, {"env", std::string("QUINTARO_LISTS_KILL_AT=") += c.stage,
                    QUINTARO_LISTS_KILLABLE_BINARY, "-q", "-o", "out", "new.txt"});
      ASSERT_EQ(killed.exit_status, -1) << "the run was not killed";
      if (std::string(tidier) == "--check") {
        EXPECT_EQ(build_lists(dir, {"-q", "--check", "out"}).exit_status, 0);
        EXPECT_EQ(lists_of(dir.path() / "out"), c.new_set ? new_set : old_set);
      } else {
        // A run that fails after tidying up still leaves the set it found.
        EXPECT_EQ(build_lists(dir, {"-q", "-o", "out", "nothing.txt"}).exit_status, 1);
        EXPECT_EQ(lists_of(dir.path() / "out"), c.new_set ? new_set : old_set);
        EXPECT_EQ(build_lists(dir, {"-q", "-o", "out", "other.txt"}).exit_status, 0);
        EXPECT_EQ(read_file(dir.path() / "out/X3"), "YAK\r\n");
      }
      EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
    }
  }
}

TEST(ListsFaults, BackupsAreCopiesWhereTheFolderHasNoLinks) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  // As on FAT: every hard link is refused. A run killed while renaming is
  // then undone from the copies.
  scratch_dir dir;
  dir.write("old.txt", dictionary('o'));
  dir.write("new.txt", dictionary('n'));
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "old.txt"}).exit_status, 0);
  const auto old_set = lists_of(dir.path() / "out");
  const run_result killed =
      run(dir, {"env", "QUINTARO_LISTS_KILL_AT=renaming", "ASAN_OPTIONS=detect_leaks=0", "strace",
                "-o", "/dev/null", "-e", "inject=linkat:error=EPERM",
                QUINTARO_LISTS_KILLABLE_BINARY, "-q", "-o", "out", "new.txt"});
  EXPECT_NE(killed.exit_status, 0);
  EXPECT_EQ(read_file(dir.path() / "out/.X3.old"), "OOO\r\n");
  EXPECT_EQ(build_lists(dir, {"-q", "--check", "out"}).exit_status, 0);
  EXPECT_EQ(lists_of(dir.path() / "out"), old_set);
  EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
}

TEST(ListsFaults, BuildersAtOnceTakeTurns) {
  scratch_dir dir;
  std::string a;
  std::string b;
  for (int i = 0; i < 20000; ++i) {
    a += dictionary('a');
    b += dictionary('b');
  }
  dir.write("a.txt", a);
  dir.write("b.txt", b);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "a", "a.txt"}).exit_status, 0);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "b", "b.txt"}).exit_status, 0);
  const auto set_a = lists_of(dir.path() / "a");
  const auto set_b = lists_of(dir.path() / "b");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    run_result ra;
    run_result rb;
    std::thread other([&] { ra = build_lists(dir, {"-q", "-o", "out", "a.txt"}); });
    rb = build_lists(dir, {"-q", "-o", "out", "b.txt"});
    other.join();
    EXPECT_EQ(ra.exit_status, 0);
    EXPECT_EQ(rb.exit_status, 0);
    const auto got = lists_of(dir.path() / "out");
    EXPECT_TRUE(got == set_a || got == set_b);
    EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
  }
}

TEST(ListsFaults, PlantedLinksAreNeverFollowed) {
  scratch_dir dir;
  dir.write("victim", "secret\n");
  dir.write("words.txt", "cat\ndog\n");
  fs::create_directory(dir.path() / "shared");
  const fs::path victim = dir.path() / "victim";
  // At every name a run uses but the random part of its new files.
  const auto plant = [&](int n, const char* suffix) {
    std::string name = ".X";
    name += std::to_string(n);
    name += suffix;
    fs::create_symlink(victim, dir.path() / "shared" / name);
  };
  for (int n = 1; n <= 20; ++n) {
    plant(n, ".new-aaaaaa");
    // And a regular file, as a run that died leaves it, at one of them.
    if (n == 7) {
      dir.write("shared/.X7.old", "stale\n");
    } else {
      plant(n, ".old");
    }
  }
  fs::create_symlink(victim, dir.path() / "shared/.quintaro-lists.replacing");
  const run_result r = build_lists(dir, {"-q", "-o", "shared", "words.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(victim), "secret\n");
  EXPECT_EQ(read_file(dir.path() / "shared/X3"), "CAT\r\nDOG\r\n");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "shared/X3"));
  EXPECT_EQ(leftovers(dir.path() / "shared"), std::vector<std::string>{});

  // The lock itself, planted as a link: refused, and nothing written.
  fs::create_directory(dir.path() / "locked");
  fs::create_symlink(victim, dir.path() / "locked/.quintaro-lists.lock");
  const run_result locked = build_lists(dir, {"-q", "-o", "locked", "words.txt"});
  EXPECT_EQ(locked.exit_status, 1);
  EXPECT_TRUE(locked.err.starts_with("quintaro-lists: cannot lock locked/.quintaro-lists.lock: "))
      << locked.err;
  EXPECT_EQ(read_file(victim), "secret\n");
  EXPECT_FALSE(fs::exists(dir.path() / "locked/X3"));
}

TEST(ListsFaults, ListsKeepTheirModeWhateverTheUmask) {
  scratch_dir dir;
  dir.write("words.txt", "cat\n");
  ASSERT_EQ(run(dir, shell("umask 022; exec $L -q -o shared words.txt")).exit_status, 0);
  fs::permissions(dir.path() / "shared/X5", fs::perms(0640));
  ASSERT_EQ(run(dir, shell("umask 077; exec $L -q -o shared words.txt")).exit_status, 0);
  EXPECT_EQ(fs::status(dir.path() / "shared/X3").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(dir.path() / "shared/X5").permissions(), fs::perms(0640));
  // New lists: 0666 less the umask, as any new file.
  ASSERT_EQ(run(dir, shell("umask 077; exec $L -q -o private words.txt")).exit_status, 0);
  EXPECT_EQ(fs::status(dir.path() / "private/X3").permissions(), fs::perms(0600));
}

// Input built to exhaust memory or time: each case must end, with what it
// is due, and where memory is measured (the sanitizers' shadow memory is
// not) within 64 MiB. The ending is guarded against a hang only, far above
// what any build takes (a run that grows with the square of its input
// would take hours); how fast a build is, is not the test's to say. The
// sanitized builds, whose memory is not measured, take a tenth of the
// copies, which follow the same path.
TEST(ListsFaults, HostileInputInBoundedMemoryAndTime) {
#ifdef QUINTARO_SANITIZED
  const std::string copies = "1000000";
#else
  const std::string copies = "10000000";
#endif
  struct hostile_case {
    std::string what;
    std::string script;
    int status;
    std::string x3;  // the list made, if any
  };
  const std::string long_line = "head -c 50000000 /dev/zero | tr '\\0' a";
  const hostile_case kHostile[] = {
      {"endless zeros", "exec $L -q -o out /dev/zero", 1, ""},
      {"a line of 50 MB", "{ " + long_line + "; echo; echo cat; } | exec $L -q -o out", 0,
       "CAT\r\n"},
      {"a line of 1 MB of accents",
       "{ head -c 1000000 /dev/zero | sed 's/\\x0/\\xc3\\xa9/g'; echo; echo cat; } | "
       "exec $L -q -o out",
       0, "CAT\r\n"},
      {"lines of 4 KiB of accents",
       "{ for i in $(seq 250); do head -c 2000 /dev/zero | sed 's/\\x0/\\xc3\\xa9/g'; echo; done; "
       "echo cat; } | exec $L -q -o out",
       0, "CAT\r\n"},
      {"millions of copies of a word", "yes cat | head -n " + copies + " | exec $L -q -o out", 0,
       "CAT\r\n"},
  };
  for (const auto& c : kHostile) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    run_options opts;
    opts.timeout_seconds = 120;
    const run_result r = run_program(shell(c.script), dir.path(), opts);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_EQ(read_file(dir.path() / "out/X3"), c.x3);
#ifndef QUINTARO_SANITIZED
    EXPECT_LE(r.max_rss_kb, 64 * 1024);
#endif
  }
}

TEST(ListsFaults, CheckOpensListsAsTheLookupDoes) {
  scratch_dir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory(dir.path() / "lists");
  const fs::path lists = dir.path() / "lists";
  ASSERT_EQ(mkfifo((lists / "X3").c_str(), 0644), 0);
  fs::create_directory(lists / "X4");
  fs::create_symlink("/dev/zero", lists / "X5");
  dir.write("lists/X6", "TIGERS\n");
  fs::permissions(lists / "X6", fs::perms::none);
  dir.write("lists/X7", "GIRAFFE\n");
  // As root every file is readable: the check then runs as nobody.
  std::vector<std::string> command = {QUINTARO_LISTS_BINARY, "--check", "lists"};
  if (geteuid() == 0) {
    command.insert(command.begin(),
                   {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  run_options opts;
  opts.timeout_seconds = 10;
  const run_result r = run_program(command, dir.path(), opts);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "X3: not a regular file, which the lookup does not open\n"
            "X4: not a regular file, which the lookup does not open\n"
            "X5: not a regular file, which the lookup does not open\n"
            "X6: cannot open: Permission denied\n");
  EXPECT_EQ(r.err, "checked 5 lists in lists: 4 problems\n");
}

}  // namespace
