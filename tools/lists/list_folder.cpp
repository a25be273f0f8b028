#include "list_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Appended piece by piece: g++ 12 warns wrongly of overlapping copies in
// "X" + std::to_string(n).
std::string list_name(int n) {
  std::string name = "X";
  name += std::to_string(n);
  return name;
}

namespace {

constexpr const char* LOCK_NAME = ".quintaro-lists.lock";
constexpr const char* MARKER_NAME = ".quintaro-lists.replacing";
constexpr const char* MARKER_HEAD = "quintaro-lists replacing";
constexpr int LISTS = MAX_TEMPLATE_LENGTH + 1;

std::string hidden(int n, const char* suffix) {
  std::string name = ".";
  name += list_name(n);
  name += suffix;
  return name;
}
std::string backup_name(int n, const std::string& run) { return hidden(n, ".old-") + run; }
std::string new_name(int n, const std::string& run) { return hidden(n, ".new-") + run; }

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// The tests' builder stops dead at the stage that QUINTARO_LISTS_KILL_AT
// names, as a power cut or SIGKILL would stop it; the shipped builder is
// compiled without this.
#ifdef QUINTARO_LISTS_KILL_HOOK
void stage(const char* name) {
  const char* at = std::getenv("QUINTARO_LISTS_KILL_AT");
  if (at != nullptr && std::strcmp(at, name) == 0) std::raise(SIGKILL);
}
#else
void stage(const char*) {}
#endif

bool exists(int dir_fd, const std::string& name, struct stat* st = nullptr) {
  struct stat local {};
  return fstatat(dir_fd, name.c_str(), st ? st : &local, AT_SYMLINK_NOFOLLOW) == 0;
}

// The inode of the regular file name in the folder, or 0 when there is none.
ino_t inode_of(int dir_fd, const std::string& name) {
  struct stat st {};
  return exists(dir_fd, name, &st) && S_ISREG(st.st_mode) ? st.st_ino : 0;
}

bool write_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the backup of list: a hard link, or where the file system has none
// (FAT, some network file systems), a copy created as the new files are
// and flushed to the disk, removed again when it can't be made whole.
// False with errno.
bool keep_backup(int dir_fd, const std::string& list, const std::string& backup) {
  if (linkat(dir_fd, list.c_str(), dir_fd, backup.c_str(), 0) == 0) return true;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
  const int from = openat(dir_fd, list.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return false;
  struct stat st {};
  const int to =
      fstat(from, &st) == 0
          ? openat(dir_fd, backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 0777)
          : -1;
  bool copied = to >= 0;
  char block[1 << 16];
  while (copied) {
    const ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0 && fsync(to) == 0;
      break;
    }
    copied = write_all(to, {block, static_cast<std::size_t>(got)});
  }
  int error = errno;
  close(from);
  if (to >= 0 && close(to) != 0 && copied) {
    copied = false;
    error = errno;
  }
  if (!copied) {
    if (to >= 0) unlinkat(dir_fd, backup.c_str(), 0);
    errno = error;
  }
  return copied;
}

// A name for one run: eight random letters, which every file it makes
// carries.
std::string new_run_id() {
  static constexpr char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
  std::string id;
  for (int i = 0; i < 8; ++i) id += LETTERS[pick(random)];
  return id;
}

// What the marker records of one list: the inode of its backup (0 when
// there was no list to back up) and of its new file.
struct marked_list {
  ino_t backup = 0;
  ino_t fresh = 0;
};

// The marker's text: its head line with the run's name, a line for each
// list, "end". A marker cut short is no record.
std::string marker_text(const std::string& run, const std::array<marked_list, LISTS>& lists) {
  std::string text = MARKER_HEAD;
  text += " " + run + "\n";
  for (int n = 1; n < LISTS; ++n) {
    const marked_list& m = lists[static_cast<std::size_t>(n)];
    text += list_name(n) + " " + std::to_string(m.backup) + " " + std::to_string(m.fresh) + "\n";
  }
  return text + "end\n";
}

// Reads a marker's record into run and lists; false when it is none.
bool read_marker(int dir_fd, std::string& run, std::array<marked_list, LISTS>& lists) {
  const int fd = openat(dir_fd, MARKER_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 4096) {
    char block[4096];
    const ssize_t got = read(fd, block, sizeof block);
    if (got > 0) text.assign(block, static_cast<std::size_t>(got));
  }
  close(fd);
  std::istringstream in(text);
  std::string word;
  if (!(in >> word) || word != "quintaro-lists" || !(in >> word) || word != "replacing" ||
      !(in >> run) || run.size() != 8)
    return false;
  for (int n = 1; n < LISTS; ++n) {
    marked_list& m = lists[static_cast<std::size_t>(n)];
    if (!(in >> word) || word != list_name(n) || !(in >> m.backup >> m.fresh) || m.fresh == 0)
      return false;
  }
  return (in >> word) && word == "end" && !(in >> word);
}

bool is_leftover(std::string_view name) {
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
    const std::string list = hidden(n, ".");
    if (name.starts_with(list + "old") || name.starts_with(list + "new-")) return true;
  }
  return false;
}

}  // namespace

list_folder::list_folder(const fs::path& dir, purpose why) : dir_(dir) {
  if (why == purpose::build) {
    // Past the file-size limit a write fails with EFBIG, reported and
    // undone, instead of the builder dying with its files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  }
  // A check reads the lists beside others, and takes the lock as a
  // builder does only when a run that died left something to tidy.
  if (!lock(why == purpose::build ? LOCK_EX : LOCK_SH, why == purpose::build)) return;
  if (why == purpose::check && !untidy()) return;
  if (why == purpose::check && !lock(LOCK_EX, false)) return;
  tidy();
}

bool list_folder::lock(int how, bool create) {
  const std::string lock_path = (dir_ / LOCK_NAME).string();
  bool said = false;
  for (;;) {
    if (lock_fd_ >= 0) close(lock_fd_);
    if (dir_fd_ >= 0) close(dir_fd_);
    lock_fd_ = -1;
    dir_fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) fail("cannot open " + dir_.string(), errno);
    // Never a FIFO or a device, which could block the open, nor a link.
    lock_fd_ =
        openat(dir_fd_, LOCK_NAME,
               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (lock_fd_ < 0) {
      // A folder that no builder has written holds nothing to tidy.
      if (!create && errno == ENOENT) return false;
      fail("cannot lock " + lock_path, errno);
    }
    struct stat held {};
    if (fstat(lock_fd_, &held) != 0) fail("cannot lock " + lock_path, errno);
    if (!S_ISREG(held.st_mode))
      throw std::runtime_error("cannot lock " + lock_path + ": not a regular file");
    if (flock(lock_fd_, how | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) fail("cannot lock " + lock_path, errno);
      if (!said) {
        std::cerr << "quintaro-lists: waiting for another run of quintaro-lists to finish with "
                  << dir_.string() << " (it holds " << lock_path << ")\n";
        said = true;
      }
      while (flock(lock_fd_, how) != 0) {
        if (errno != EINTR) fail("cannot lock " + lock_path, errno);
      }
    }
    // The run before may have put another folder, or another lock file, in
    // the place of these: the lock counts only while both are still the
    // ones of that name.
    struct stat dir_now {};
    struct stat dir_held {};
    struct stat lock_now {};
    if (fstat(lock_fd_, &held) == 0 && held.st_nlink > 0 && fstat(dir_fd_, &dir_held) == 0 &&
        stat(dir_.c_str(), &dir_now) == 0 && dir_now.st_dev == dir_held.st_dev &&
        dir_now.st_ino == dir_held.st_ino &&
        fstatat(dir_fd_, LOCK_NAME, &lock_now, AT_SYMLINK_NOFOLLOW) == 0 &&
        lock_now.st_dev == held.st_dev && lock_now.st_ino == held.st_ino)
      return true;
  }
}

bool list_folder::untidy() const {
  if (exists(dir_fd_, MARKER_NAME)) return true;
  DIR* listing = fdopendir(dup(dir_fd_));
  if (listing == nullptr) fail("cannot read " + dir_.string(), errno);
  bool found = false;
  while (const dirent* e = readdir(listing)) found |= is_leftover(e->d_name);
  closedir(listing);
  return found;
}

list_folder::~list_folder() {
  if (lock_fd_ >= 0) close(lock_fd_);  // which releases the lock
  if (dir_fd_ >= 0) close(dir_fd_);
}

void list_folder::note(const std::string& what) {
  std::cerr << "quintaro-lists: " << dir_.string() << ": " << what << "\n";
}

void list_folder::tidy() {
  bool changed = false;
  const auto must = [&](int result, const std::string& name) {
    if (result != 0 && errno != ENOENT) fail("cannot tidy " + (dir_ / name).string(), errno);
    changed = true;
  };
  struct stat marker {};
  if (exists(dir_fd_, MARKER_NAME, &marker)) {
    std::string run;
    std::array<marked_list, LISTS> lists{};
    if (!read_marker(dir_fd_, run, lists)) {
      // Not a record that a run wrote: nothing is put back on its word.
      note(std::string(MARKER_NAME) +
           " is no record of a run of quintaro-lists: removed, the lists left as they are");
    } else {
      // A run stopped while renaming: its old set is put back whole, and of
      // each list only the file it made is touched.
      int restored = 0;
      int removed = 0;
      for (int n = 1; n < LISTS; ++n) {
        const marked_list& m = lists[static_cast<std::size_t>(n)];
        const std::string list = list_name(n);
        const std::string backup = backup_name(n, run);
        const ino_t now = inode_of(dir_fd_, list);
        if (m.backup != 0 && inode_of(dir_fd_, backup) != 0) {
          must(renameat(dir_fd_, backup.c_str(), dir_fd_, list.c_str()), list);
          ++restored;
        } else if (m.backup == 0 && now != 0 && now == m.fresh) {
          must(unlinkat(dir_fd_, list.c_str(), 0), list);
          ++removed;
        } else if (m.backup != 0 ? now != m.backup : now != 0) {
          // A folder copied or restored without its backups: which set X<n>
          // belongs to can't be told.
          note(list + " may be the old list or the new one: " +
               (m.backup != 0 ? "its backup " + backup + " is gone" : "it is not the file made") +
               "; left as it is");
          ++unresolved_;
        }
      }
      if (fsync(dir_fd_) != 0) fail("cannot tidy " + dir_.string(), errno);
      const std::string did = std::to_string(restored) + " put back from backups, " +
                              std::to_string(removed) + " new removed";
      note(unresolved_ == 0
               ? "a run was stopped while renaming: its old set is back (" + did + ")"
               : "a run was stopped while renaming, and its old set can't be put back whole (" +
                     did + "): the lists may be of two runs; make them again");
    }
    must(unlinkat(dir_fd_, MARKER_NAME, 0), MARKER_NAME);
  }
  // The backups of a run that finished, and the new files of any that died:
  // never the lists, whichever set holds.
  DIR* listing = fdopendir(dup(dir_fd_));
  if (listing == nullptr) fail("cannot read " + dir_.string(), errno);
  std::vector<std::string> leftovers;
  while (const dirent* e = readdir(listing)) {
    if (is_leftover(e->d_name)) leftovers.emplace_back(e->d_name);
  }
  closedir(listing);
  for (const auto& name : leftovers) must(unlinkat(dir_fd_, name.c_str(), 0), name);
  if (!leftovers.empty()) {
    note("removed " + std::to_string(leftovers.size()) +
         (leftovers.size() == 1 ? " file" : " files") + " left by a run that was stopped");
  }
  if (changed && fsync(dir_fd_) != 0) fail("cannot tidy " + dir_.string(), errno);
}

void list_folder::replace(const std::function<std::string(int n)>& text) {
  const std::string run = new_run_id();
  std::array<std::string, LISTS> fresh;  // the new files, until renamed
  std::array<marked_list, LISTS> marked{};
  int renamed = 0;  // X1 ... X<renamed> are new
  bool marker_made = false;
  // Puts the old set back and removes every file of this run.
  const auto undo = [&] {
    bool restored = true;
    for (int n = 1; n <= renamed; ++n) {
      const std::string list = list_name(n);
      const int result = marked[static_cast<std::size_t>(n)].backup != 0
                             ? renameat(dir_fd_, backup_name(n, run).c_str(), dir_fd_, list.c_str())
                             : unlinkat(dir_fd_, list.c_str(), 0);
      restored &= result == 0;
    }
    for (int n = renamed + 1; n < LISTS; ++n) {
      const auto i = static_cast<std::size_t>(n);
      if (!fresh[i].empty()) unlinkat(dir_fd_, fresh[i].c_str(), 0);
      if (marked[i].backup != 0) unlinkat(dir_fd_, backup_name(n, run).c_str(), 0);
    }
    fsync(dir_fd_);
    // Should a rename back have failed, the marker stays, and the next run
    // tries again.
    if (restored && marker_made) unlinkat(dir_fd_, MARKER_NAME, 0);
  };
  // name is a file of the folder, or empty for the folder itself.
  const auto failed = [&](const std::string& what, const std::string& name) {
    const int error = errno;
    undo();
    fail(what + " " + (name.empty() ? dir_ : dir_ / name).string(), error);
  };

  for (int n = 1; n < LISTS; ++n) {
    const std::string list = list_name(n);
    const auto i = static_cast<std::size_t>(n);
    const std::string name = new_name(n, run);
    const int fd =
        openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) failed("cannot write", list);
    fresh[i] = name;
    struct stat old {};
    const bool keep_mode = fstatat(dir_fd_, list.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    struct stat made {};
    const bool written = (!keep_mode || fchmod(fd, old.st_mode & 0777) == 0) &&
                         write_all(fd, text(n)) && fsync(fd) == 0 && fstat(fd, &made) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written) {
      if (!written) errno = error;
      failed("cannot write", list);
    }
    marked[i].fresh = made.st_ino;
  }
  stage("written");
  for (int n = 1; n < LISTS; ++n) {
    const std::string list = list_name(n);
    struct stat st {};
    // A directory can't be backed up; renaming onto it fails below.
    if (!exists(dir_fd_, list, &st) || S_ISDIR(st.st_mode)) continue;
    const std::string backup = backup_name(n, run);
    if (!keep_backup(dir_fd_, list, backup)) failed("cannot keep a backup of", list);
    marked[static_cast<std::size_t>(n)].backup = inode_of(dir_fd_, backup);
    if (marked[static_cast<std::size_t>(n)].backup == 0) failed("cannot keep a backup of", list);
  }
  stage("backed-up");
  const int marker =
      openat(dir_fd_, MARKER_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (marker < 0) failed("cannot write", MARKER_NAME);
  marker_made = true;
  const bool recorded = write_all(marker, marker_text(run, marked)) && fsync(marker) == 0;
  const int error = errno;
  if (close(marker) != 0 || !recorded) {
    if (!recorded) errno = error;
    renamed = 0;
    failed("cannot write", MARKER_NAME);
  }
  if (fsync(dir_fd_) != 0) failed("cannot write", MARKER_NAME);
  stage("marked");
  for (int n = 1; n < LISTS; ++n) {
    const std::string list = list_name(n);
    if (renameat(dir_fd_, fresh[static_cast<std::size_t>(n)].c_str(), dir_fd_, list.c_str()) != 0)
      failed("cannot write", list);
    renamed = n;
    if (n == 1) stage("renaming");
  }
  if (fsync(dir_fd_) != 0) failed("cannot write", "");
  stage("renamed");
  // The new set holds from here on.
  if (unlinkat(dir_fd_, MARKER_NAME, 0) != 0) failed("cannot remove", MARKER_NAME);
  if (fsync(dir_fd_) != 0) fail("cannot write " + dir_.string(), errno);
  stage("committed");
  for (int n = 1; n < LISTS; ++n) {
    if (marked[static_cast<std::size_t>(n)].backup != 0)
      unlinkat(dir_fd_, backup_name(n, run).c_str(), 0);
  }
}
