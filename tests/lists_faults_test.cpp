// The list builder under faults and hostile input: failed reads and
// renames, runs killed between stages, two runs at once, links planted at
// its names, signals at every stage, lookups during rebuilds, and input
// built to exhaust memory or time. Whatever happens, the folder ends up
// with the whole old set of lists or the whole new one, and nothing
// outside it is written but the run's own sibling folder, gone by the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    if (name.starts_with(".") && name != ".quintaro-lists.lock" &&
        name != ".quintaro-lists.previous")
      names.push_back(name);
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
      {"ulimit -f 1; exec $L -q -o part fruit.txt",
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

// The names beside dir that a run leaves only when it died: its sibling
// folders.
std::vector<std::string> siblings(const fs::path& dir) {
  std::vector<std::string> names;
  std::string prefix = ".";  // appended piece by piece, which g++ 12 can follow
  prefix += dir.filename().string();
  prefix += ".quintaro-lists-";
  for (const auto& e : fs::directory_iterator(dir.parent_path())) {
    if (e.path().filename().string().starts_with(prefix)) names.push_back(e.path().filename());
  }
  return names;
}

TEST(ListsFaults, KilledRunLeavesOneWholeSet) {
  struct kill_case {
    std::string stage;
    bool in_place;  // the folder holds another file, so its lists are
                    // replaced one by one; else they are switched at once
    bool new_set;   // which set holds once the next run has tidied up
  };
  const kill_case kKills[] = {
      {"written", true, false},  {"backed-up", true, false}, {"marked", true, false},
      {"renaming", true, false}, {"renamed", true, false},   {"committed", true, true},
      {"written", false, false}, {"switched", false, true},  {"committed", false, true},
  };
  // What the folder held before the killed run: a whole set, none (a
  // fresh folder), or a set that lacks some lengths.
  const char* const kStarts[] = {"whole", "fresh", "partial"};
  for (const auto& c : kKills) {
    for (const std::string start : kStarts) {
      for (const std::string tidier : {"--check", "build"}) {
        SCOPED_TRACE(c.stage + (c.in_place ? " in place" : " switched") + " from " + start +
                     " then " + tidier);
        scratch_dir dir;
        dir.write("old.txt", dictionary('o'));
        dir.write("new.txt", dictionary('n'));
        dir.write("other.txt", "yak\n");
        dir.write("nothing.txt", "R2D2\n");
        ASSERT_EQ(build_lists(dir, {"-q", "-o", "new", "new.txt"}).exit_status, 0);
        const auto new_set = lists_of(dir.path() / "new");
        fs::create_directory(dir.path() / "out");
        if (c.in_place) dir.write("out/notes.txt", "mine\n");
        if (start != "fresh") {
          ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "old.txt"}).exit_status, 0);
        }
        if (start == "partial") {
          fs::remove(dir.path() / "out/X4");
          fs::remove(dir.path() / "out/X17");
        }
        const auto old_set = lists_of(dir.path() / "out");
        const run_result killed =
            run(dir, {"env", std::string("QUINTARO_LISTS_KILL_AT=") += c.stage,
                      QUINTARO_LISTS_KILLABLE_BINARY, "-q", "-o", "out", "new.txt"});
        ASSERT_EQ(killed.exit_status, -1) << "the run was not killed";
        const auto& expected = c.new_set ? new_set : old_set;
        if (!c.in_place) {
          // Lookups never see a mixed set, not even before tidying.
          EXPECT_EQ(lists_of(dir.path() / "out"), expected);
        }
        run_result tidied;
        if (tidier == "--check") {
          tidied = build_lists(dir, {"-q", "--check", "out"});
          EXPECT_EQ(tidied.exit_status, expected.empty() ? 1 : 0) << tidied.err;
          EXPECT_EQ(lists_of(dir.path() / "out"), expected);
        } else {
          // A run that fails after tidying up still leaves the set it found.
          tidied = build_lists(dir, {"-q", "-o", "out", "nothing.txt"});
          EXPECT_EQ(tidied.exit_status, 1);
          EXPECT_EQ(lists_of(dir.path() / "out"), expected);
          EXPECT_EQ(build_lists(dir, {"-q", "-o", "out", "other.txt"}).exit_status, 0);
          EXPECT_EQ(read_file(dir.path() / "out/X3"), "YAK\r\n");
        }
        // Tidying says what it did, even under -q; a run killed once its
        // lists were in place, none of which it backed up, left nothing.
        if (c.stage != "committed" || (c.in_place && start != "fresh")) {
          EXPECT_TRUE(tidied.err.starts_with("quintaro-lists: out: ")) << tidied.err;
        }
        EXPECT_EQ(tidied.err.find("may be the old list"), std::string::npos) << tidied.err;
        EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
        EXPECT_EQ(siblings(dir.path() / "out"), std::vector<std::string>{});
        if (c.in_place) {
          EXPECT_EQ(read_file(dir.path() / "out/notes.txt"), "mine\n");
        }
      }
    }
  }
}

TEST(ListsFaults, StoppedRunUndoesItselfAndEndsByTheSignal) {
  struct stop_case {
    std::string stage;
    bool in_place;
    bool new_set;  // a signal while renaming waits for the last rename
  };
  const stop_case kStops[] = {
      {"written", true, false},  {"backed-up", true, false}, {"marked", true, true},
      {"renaming", true, true},  {"renamed", true, true},    {"committed", true, true},
      {"written", false, false}, {"switched", false, true},  {"committed", false, true},
  };
  const std::pair<const char*, int> kSignals[] = {{"TERM", 143}, {"INT", 130}, {"HUP", 129}};
  for (const auto& c : kStops) {
    for (const auto& [signal, status] : kSignals) {
      SCOPED_TRACE(c.stage + (c.in_place ? " in place" : " switched") + " by " + signal);
      scratch_dir dir;
      dir.write("old.txt", dictionary('o'));
      dir.write("new.txt", dictionary('n'));
      ASSERT_EQ(build_lists(dir, {"-q", "-o", "new", "new.txt"}).exit_status, 0);
      fs::create_directory(dir.path() / "out");
      if (c.in_place) dir.write("out/notes.txt", "mine\n");
      ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "old.txt"}).exit_status, 0);
      const auto old_set = lists_of(dir.path() / "out");
      // (The shell's own word on the signal goes to its standard error.)
      const run_result r = run(
          dir, shell("(QUINTARO_LISTS_KILL_AT=" + c.stage + " QUINTARO_LISTS_KILL_WITH=" + signal +
                     " exec " + QUINTARO_LISTS_KILLABLE_BINARY +
                     " -q -o out new.txt 2>err); echo $?; cat err"));
      // The status of a run ended by the signal, and not a word more.
      EXPECT_EQ(r.out, std::to_string(status) + "\n");
      // At once, with no run or check to tidy up.
      EXPECT_EQ(lists_of(dir.path() / "out"), c.new_set ? lists_of(dir.path() / "new") : old_set);
      EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
      EXPECT_EQ(siblings(dir.path() / "out"), std::vector<std::string>{});
    }
  }
}

TEST(ListsFaults, TheSwitchKeepsTheFolderWhereItsUsersAre) {
  scratch_dir dir;
  dir.write("old.txt", dictionary('o'));
  dir.write("new.txt", dictionary('n'));
  fs::create_directory(dir.path() / "real");
  fs::create_directory_symlink("real", dir.path() / "link");
  const std::string script =
      // a folder named through a link: the link stays, the folder is switched
      "$L -q -o link old.txt && $L -q -o link new.txt || exit\n"
      "test -L link && echo link; cat real/X3\n"
      // the current folder, where a lookup run next must find the new lists
      "cd real && $L -q -o . ../old.txt && cat X3 && $L -q ../new.txt && cat X3\n"
      // a list open as the folder is switched is read to its end, and a
      // shell left in the folder reads the old set whole, kept until the
      // next switch
      "(exec 3<X3; (cd .. && $L -q -o real old.txt); cat <&3; cat X1 X3; ls -A | wc -l)\n"
      "cd .. && ls -A | grep quintaro-lists; cat real/X3; cat real/.quintaro-lists.previous/X3\n"
      "$L -q -o real new.txt && ls -A real/.quintaro-lists.previous | wc -l";
  const run_result r = run(dir, shell(script));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "link\nNNN\r\n"
            "OOO\r\nNNN\r\n"
            "NNN\r\nN\r\nNNN\r\n20\n"
            "OOO\r\nNNN\r\n"
            "20\n");
}

TEST(ListsFaults, LookupsDuringRebuildsReadOneWholeSet) {
  // Readers enter the folder as a lookup does and read all its lists, as
  // twenty lookups one after the other would, while it is rebuilt from
  // two dictionaries in turn. The folder holds only lists: each reader
  // sees the one set or the other, whole.
  scratch_dir dir;
  std::string a;
  std::string b;
  for (int i = 0; i < 200; ++i) {
    a += dictionary(static_cast<char>('a' + i % 13));
    b += dictionary(static_cast<char>('n' + i % 13));
  }
  dir.write("a.txt", a);
  dir.write("b.txt", b);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "a", "a.txt"}).exit_status, 0);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "b", "b.txt"}).exit_status, 0);
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "a.txt"}).exit_status, 0);
  // Appended piece by piece, which g++ 12 can follow.
  const auto name = [](int n) {
    std::string x = "X";
    x += std::to_string(n);
    return x;
  };
  const auto all_lists = [&](const fs::path& folder) {
    std::string bytes;
    for (int n = 1; n <= 20; ++n) bytes += read_file(folder / name(n));
    return bytes;
  };
  const std::string set_a = all_lists(dir.path() / "a");
  const std::string set_b = all_lists(dir.path() / "b");
  std::atomic<bool> done = false;
  int whole = 0;
  int other = 0;
  int late = 0;
  std::thread reader([&] {
    // (Once the rebuilds are over, until a read is decided.)
    while (!done || whole + other == 0) {
      // Opened once, as a lookup's current folder is entered once.
      const int folder = open((dir.path() / "out").c_str(), O_RDONLY | O_DIRECTORY);
      std::string bytes;
      for (int n = 1; n <= 20 && folder >= 0; ++n) {
        const int fd = openat(folder, name(n).c_str(), O_RDONLY);
        char block[4096];
        ssize_t got = 0;
        while (fd >= 0 && (got = read(fd, block, sizeof block)) > 0)
          bytes.append(block, static_cast<std::size_t>(got));
        if (fd < 0) bytes += "(missing)";
        if (fd >= 0) close(fd);
      }
      // A reader slower than a whole rebuild finds its set removed under
      // it, since a switch keeps the set before it only until the next:
      // its folder is no longer the lists' folder, and lists are missing.
      struct stat was {};
      struct stat now {};
      const bool overtaken =
          folder >= 0 && fstat(folder, &was) == 0 &&
          (stat((dir.path() / "out").c_str(), &now) != 0 || now.st_ino != was.st_ino) &&
          bytes.find("(missing)") != std::string::npos;
      if (folder >= 0) close(folder);
      if (overtaken) ++late;
      else ++(bytes == set_a || bytes == set_b ? whole : other);
    }
  });
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(build_lists(dir, {"-q", "-o", "out", round % 2 ? "a.txt" : "b.txt"}).exit_status, 0);
  }
  done = true;
  reader.join();
  EXPECT_GT(whole, 0);
  EXPECT_EQ(other, 0) << late << " reads were overtaken by two rebuilds";
  EXPECT_EQ(all_lists(dir.path() / "out"), set_a);
}

TEST(ListsFaults, PlantedMarkerPutsNothingBack) {
  scratch_dir dir;
  dir.write("words.txt", dictionary('w'));
  dir.write("new.txt", dictionary('n'));
  // Another file in the folder: its lists are replaced one by one.
  fs::create_directory(dir.path() / "out");
  dir.write("out/notes.txt", "mine\n");
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "words.txt"}).exit_status, 0);
  const auto lists = lists_of(dir.path() / "out");
  // A marker that no run wrote whole: empty, foreign, or cut short.
  const std::string kMarkers[] = {
      "",
      "hello\n",
      "quintaro-lists replacing abcdefgh\nX1 0 123\n",
  };
  for (const auto& marker : kMarkers) {
    SCOPED_TRACE(marker);
    dir.write("out/.quintaro-lists.replacing", marker);
    const run_result r = build_lists(dir, {"-q", "--check", "out"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err,
              "quintaro-lists: out: .quintaro-lists.replacing is no record of a run of "
              "quintaro-lists: removed, the lists left as they are\n");
    EXPECT_EQ(lists_of(dir.path() / "out"), lists);
    EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
  }
  // A folder copied, hidden files and all, from one whose run was killed
  // while renaming, but without the backups: no list is removed, and the
  // check says that the set may be mixed.
  const run_result killed =
      run(dir, {"env", "QUINTARO_LISTS_KILL_AT=renaming", QUINTARO_LISTS_KILLABLE_BINARY, "-q",
                "-o", "out", "new.txt"});
  ASSERT_EQ(killed.exit_status, -1);
  ASSERT_EQ(run(dir, shell("mkdir copy && cp out/X* out/.quintaro-lists.* copy/")).exit_status, 0);
  const auto copied = lists_of(dir.path() / "copy");
  const run_result r = build_lists(dir, {"-q", "--check", "copy"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      r.err.starts_with("quintaro-lists: copy: X1 may be the old list or the new one: "
                        "its backup .X1.old-"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("the lists may be of two runs; make them again\n")) << r.err;
  EXPECT_EQ(lists_of(dir.path() / "copy"), copied);
  // The folder itself is put back whole.
  EXPECT_EQ(build_lists(dir, {"-q", "--check", "out"}).exit_status, 0);
  EXPECT_EQ(lists_of(dir.path() / "out"), lists);
}

TEST(ListsFaults, BackupsAreCopiesWhereTheFolderHasNoLinks) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  // As on FAT: every hard link is refused. A run killed while renaming is
  // then undone from the copies.
  scratch_dir dir;
  dir.write("old.txt", dictionary('o'));
  dir.write("new.txt", dictionary('n'));
  fs::create_directory(dir.path() / "out");
  dir.write("out/notes.txt", "mine\n");
  ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "old.txt"}).exit_status, 0);
  const auto old_set = lists_of(dir.path() / "out");
  const run_result killed =
      run(dir, {"env", "QUINTARO_LISTS_KILL_AT=renaming", "ASAN_OPTIONS=detect_leaks=0", "strace",
                "-o", "/dev/null", "-e", "inject=linkat:error=EPERM",
                QUINTARO_LISTS_KILLABLE_BINARY, "-q", "-o", "out", "new.txt"});
  EXPECT_NE(killed.exit_status, 0);
  std::string backup;
  for (const auto& name : leftovers(dir.path() / "out")) {
    if (name.starts_with(".X3.old-")) backup = name;
  }
  EXPECT_EQ(read_file(dir.path() / "out" / backup), "OOO\r\n");
  EXPECT_EQ(build_lists(dir, {"-q", "--check", "out"}).exit_status, 0);
  EXPECT_EQ(lists_of(dir.path() / "out"), old_set);
  EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
}

TEST(ListsFaults, FailedFlushesCopiesAndModes) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs strace";
  struct fault_case {
    std::string what;
    bool in_place;
    std::string inject;  // strace's -e inject
    int status;
    std::string err;  // the whole of standard error
  };
  const fault_case kFaults[] = {
      // every new list is flushed before any is put in place (a switch
      // flushes the record of its sibling, and this folder, before)
      {"first flush", false, "fsync:error=EIO:when=4", 1,
       "quintaro-lists: cannot write out/X1: Input/output error\n"},
      {"first flush", true, "fsync:error=EIO:when=1", 1,
       "quintaro-lists: cannot write out/X1: Input/output error\n"},
      // as on FAT, full: the copy that stands for a link is removed
      {"backup copy", true, "linkat:error=EPERM -e inject=fsync:error=ENOSPC:when=21", 1,
       "quintaro-lists: cannot keep a backup of out/X1: No space left on device\n"},
      // a file system without modes: the lists are written all the same
      {"modes", false, "fchmod:error=ENOSYS", 0,
       "quintaro-lists: cannot keep the mode 0640 of out/X5: Function not implemented\n"},
      {"modes", true, "fchmod:error=ENOSYS", 0,
       "quintaro-lists: cannot keep the mode 0640 of out/X5: Function not implemented\n"},
      // a file system that can't exchange two folders: one by one instead
      {"no exchange", false, "renameat2:error=EINVAL", 0, ""},
  };
  for (const auto& c : kFaults) {
    SCOPED_TRACE(c.what + (c.in_place ? " in place" : " switched"));
    scratch_dir dir;
    dir.write("old.txt", dictionary('o'));
    dir.write("new.txt", dictionary('n'));
    fs::create_directory(dir.path() / "out");
    if (c.in_place) dir.write("out/notes.txt", "mine\n");
    ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "old.txt"}).exit_status, 0);
    fs::permissions(dir.path() / "out/X5", fs::perms(0640));
    const auto old_set = lists_of(dir.path() / "out");
    const run_result r = run(
        dir, shell("ASAN_OPTIONS=detect_leaks=0 exec strace -o /dev/null -e inject=" + c.inject +
                   " $L -q -o out new.txt"));
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(lists_of(dir.path() / "out"), old_set);
    } else {
      EXPECT_EQ(read_file(dir.path() / "out/X3"), "NNN\r\n");
    }
    EXPECT_EQ(leftovers(dir.path() / "out"), std::vector<std::string>{});
    EXPECT_EQ(siblings(dir.path() / "out"), std::vector<std::string>{});
  }
}

TEST(ListsFaults, ListsKeepTheirOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give lists away";
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "switched");
    scratch_dir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    dir.write("words.txt", dictionary('w'));
    fs::create_directory(dir.path() / "out");
    if (in_place) dir.write("out/notes.txt", "mine\n");
    ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "words.txt"}).exit_status, 0);
    // nobody:users, as a shared folder of lists might be
    const fs::path out = dir.path() / "out";
    ASSERT_EQ(chown(out.c_str(), 65534, 100), 0);
    ASSERT_EQ(chown((out / "X5").c_str(), 65534, 100), 0);
    fs::permissions(out / "X5", fs::perms(0640));
    const run_result r = build_lists(dir, {"-q", "-o", "out", "words.txt"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    struct stat st {};
    ASSERT_EQ(stat((out / "X5").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 100u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 100u);
    ASSERT_EQ(stat((out / "X3").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // Run by nobody, who may not give a list to root: said, and built.
    for (const auto& e : fs::directory_iterator(out)) {
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown((out / "X5").c_str(), 0, 0), 0);
    fs::permissions(out / "X5", fs::perms(0644));
    const run_result as_nobody =
        run(dir, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  QUINTARO_LISTS_BINARY, "-q", "-o", "out", "words.txt"});
    EXPECT_EQ(as_nobody.exit_status, 0);
    EXPECT_TRUE(as_nobody.err.starts_with(
        "quintaro-lists: cannot keep the owner of out/X5 (root:root): Operation not permitted; "
        "it is now "))
        << as_nobody.err;
    EXPECT_EQ(std::count(as_nobody.err.begin(), as_nobody.err.end(), '\n'), 1) << as_nobody.err;
    ASSERT_EQ(stat((out / "X5").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(read_file(out / "X5"), "WWWWW\r\n");
  }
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

TEST(ListsFaults, TheLockNeverHangs) {
  struct lock_case {
    std::string what;
    std::string script;
    std::string out;  // all that the script writes
  };
  const lock_case kLocks[] = {
      {"a FIFO at the lock's name",
       "mkdir fifo && mkfifo fifo/.quintaro-lists.lock\n"
       "$L -q -o fifo words.txt; echo $?; $L --check fifo; echo $?",
       "1\n1\n"},
      // A builder still reading its input holds no lock.
      {"a builder reading",
       "mkfifo in && exec 4<>in\n"
       "$L -q -o out - <in 4>&- & builder=$!\n"
       "until grep -q pipe_read /proc/$builder/wchan; do sleep 0.01; done\n"
       "$L -q --check out; echo $?\n"
       "echo yak >&4; exec 4>&-; wait $builder; echo $?",
       "0\n0\n"},
      // A builder waits for the lock, says so once, and goes on when it is
      // free; checks share it.
      {"a builder waiting",
       "exec 9<out/.quintaro-lists.lock; flock -s 9\n"
       "$L -q --check out; echo $?\n"
       "$L -q -o out words.txt 2>err & builder=$!\n"
       "until grep -q waiting err; do sleep 0.01; done\n"
       "flock -u 9; wait $builder; echo $?; cat err",
       "0\n0\nquintaro-lists: waiting for another run of quintaro-lists to finish with out "
       "(it holds out/.quintaro-lists.lock)\n"},
  };
  for (const auto& c : kLocks) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    dir.write("words.txt", "yak\n");
    ASSERT_EQ(build_lists(dir, {"-q", "-o", "out", "words.txt"}).exit_status, 0);
    run_options opts;
    opts.timeout_seconds = 20;
    const run_result r = run_program(shell(c.script), dir.path(), opts);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    if (c.what.starts_with("a FIFO")) {
      EXPECT_EQ(r.err,
                "quintaro-lists: cannot lock fifo/.quintaro-lists.lock: not a regular file\n"
                "quintaro-lists: cannot lock fifo/.quintaro-lists.lock: not a regular file\n");
    }
    EXPECT_EQ(read_file(dir.path() / "out/X3"), "YAK\r\n");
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

TEST(ListsFaults, ManyDistinctWordsTakeLittleMoreThanTheirLetters) {
  // A million distinct words of eight letters, 8 MB of letters: the run
  // takes at most three times that over a run on one word (each word kept
  // in a string of a hash map took some 96 bytes, twelve times its
  // letters), the lists included that it writes.
#ifdef QUINTARO_SANITIZED
  GTEST_SKIP() << "the sanitizers' own bookkeeping grows with the memory used";
#endif
  constexpr std::uint64_t kWords = 1000000;
  scratch_dir dir;
  {
    std::string words;
    for (std::uint64_t i = 0; i < kWords; ++i) {
      // i times an odd number, modulo 26^8, is a different word for each i.
      std::uint64_t code = i * 0x9e3779b1 % 208827064576;
      for (int k = 0; k < 8; ++k, code /= 26) words += static_cast<char>('a' + code % 26);
      words += '\n';
    }
    dir.write("many.txt", words);
  }
  dir.write("one.txt", "cat\n");
  const run_result one = run(dir, {QUINTARO_LISTS_BINARY, "-q", "-o", "one", "one.txt"});
  const run_result many = run(dir, {QUINTARO_LISTS_BINARY, "-q", "-o", "many", "many.txt"});
  ASSERT_EQ(many.exit_status, 0) << many.err;
  EXPECT_EQ(fs::file_size(dir.path() / "many/X8"), kWords * 10);
  EXPECT_LE(many.max_rss_kb - one.max_rss_kb, static_cast<long>(3 * 8 * kWords / 1024))
      << "many: " << many.max_rss_kb << " KiB"
      << ", one word: " << one.max_rss_kb << " KiB";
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
