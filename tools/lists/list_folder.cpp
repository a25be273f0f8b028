#include "list_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "word_list.hpp"

namespace fs = std::filesystem;

// The lookup's own name for the list.
std::string list_name(int n) { return word_list_name(n).data(); }

namespace {

constexpr const char* LOCK_NAME = ".quintaro-lists.lock";
constexpr const char* MARKER_NAME = ".quintaro-lists.replacing";
constexpr const char* SIBLING_NAME = ".quintaro-lists.sibling";
constexpr const char* PREVIOUS_NAME = ".quintaro-lists.previous";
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
// QUINTARO_LISTS_KILL_WITH=TERM, INT or HUP sends that signal instead.
#ifdef QUINTARO_LISTS_KILL_HOOK
void stage(const char* name) {
  const char* at = std::getenv("QUINTARO_LISTS_KILL_AT");
  if (at == nullptr || std::strcmp(at, name) != 0) return;
  const char* with = std::getenv("QUINTARO_LISTS_KILL_WITH");
  const std::string_view signal = with ? with : "KILL";
  std::raise(signal == "TERM"  ? SIGTERM
             : signal == "INT" ? SIGINT
             : signal == "HUP" ? SIGHUP
                               : SIGKILL);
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

// The number of the list name names, or -1 when it names none: X0 ... X20.
int list_number(std::string_view name) {
  for (int n = 0; n < LISTS; ++n) {
    if (name == list_name(n)) return n;
  }
  return -1;
}

bool is_leftover(std::string_view name) {
  for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
    const std::string list = hidden(n, ".");
    if (name.starts_with(list + "old") || name.starts_with(list + "new-")) return true;
  }
  return false;
}

// The names of the folder for which keep(name, type) holds.
std::vector<std::string> names_in(int dir_fd, const fs::path& shown,
                                  const std::function<bool(std::string_view)>& keep) {
  DIR* listing = fdopendir(dup(dir_fd));
  if (listing == nullptr) fail("cannot read " + shown.string(), errno);
  // The copy shares the place where the last reading stopped.
  rewinddir(listing);
  std::vector<std::string> names;
  while (const dirent* e = readdir(listing)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != ".." && keep(name)) names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

// Every file of a folder that a builder makes: the lists, the lock, the
// records and what a run that died leaves.
bool is_own(std::string_view name) {
  return list_number(name) >= 0 || name == LOCK_NAME || name == MARKER_NAME ||
         name == SIBLING_NAME || is_leftover(name);
}

// Removes the files of the folder that a builder makes; gives whether the
// folder is then empty.
bool remove_own_files(int dir_fd, const fs::path& shown) {
  bool other = false;
  for (const auto& name : names_in(dir_fd, shown, [](std::string_view) { return true; })) {
    struct stat st {};
    if (is_own(name) && exists(dir_fd, name, &st) && !S_ISDIR(st.st_mode)) {
      unlinkat(dir_fd, name.c_str(), 0);
    } else {
      other = true;
    }
  }
  return !other;
}

// The stop signals: while a run changes its folder they wait, and the run
// takes them at points where it can undo what it did.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

bool stop_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1 ||
         sigismember(&pending, SIGHUP) == 1;
}

std::string owner_text(uid_t uid, gid_t gid) {
  const passwd* user = getpwuid(uid);
  const group* team = getgrgid(gid);
  return (user ? std::string(user->pw_name) : std::to_string(uid)) + ":" +
         (team ? std::string(team->gr_name) : std::to_string(gid));
}

// Gives the new file fd the owner, group and mode of the list it replaces,
// old, where the system lets it; says on standard error what it could not
// keep. A file system without owners or modes (FAT) has no call for it.
// False with errno on any other failure.
bool keep_owner_and_mode(int fd, const struct stat& old, const fs::path& shown) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    const int error = errno;
    // Where the group at least can be kept, it is.
    if (made.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
      made.st_gid = old.st_gid;
    std::cerr << "quintaro-lists: cannot keep the owner of " << shown.string() << " ("
              << owner_text(old.st_uid, old.st_gid) << "): " << std::strerror(error)
              << "; it is now " << owner_text(made.st_uid, made.st_gid) << "\n";
  }
  const mode_t mode = old.st_mode & 07777;
  if ((made.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
    const int error = errno;
    // (EOPNOTSUPP, which Linux also names ENOTSUP.)
    if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP) return false;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    std::cerr << "quintaro-lists: cannot keep the mode " << octal << " of " << shown.string()
              << ": " << std::strerror(error) << "\n";
  }
  return true;
}

// Writes bytes to the new file name in the folder dir_fd, created
// exclusively and never through a link, with the owner and mode of old
// when there was a list, and flushes it to the disk. Gives its inode, or 0
// with errno.
ino_t write_list(int dir_fd, const std::string& name, std::string_view bytes,
                 const struct stat* old, const fs::path& shown) {
  const int fd =
      openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  struct stat made {};
  const bool written = (old == nullptr || keep_owner_and_mode(fd, *old, shown)) &&
                       write_all(fd, bytes) && fsync(fd) == 0 && fstat(fd, &made) == 0;
  int error = errno;
  if (close(fd) != 0 && written)
    error = errno;
  else if (written)
    return made.st_ino;
  errno = error;
  return 0;
}

// The folder a folder of lists stands in, found by its real path, and the
// name it has there.
struct parent_folder {
  int fd = -1;
  std::string name;
  ~parent_folder() {
    if (fd >= 0) close(fd);
  }
};

// Finds the parent of the folder dir_fd, opened as dir; false when it has
// none or it can't be opened.
bool find_parent(const fs::path& dir, int dir_fd, parent_folder& parent) {
  char* real = realpath(dir.c_str(), nullptr);
  if (real == nullptr) return false;
  const fs::path path = real;
  std::free(real);
  if (!path.has_parent_path() || path == path.root_path()) return false;
  parent.name = path.filename().string();
  parent.fd = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat held {};
  struct stat named {};
  return parent.fd >= 0 && fstat(dir_fd, &held) == 0 &&
         fstatat(parent.fd, parent.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The sibling folder of a run: where its new set is made, and, once the two
// are exchanged, where the old set stands until it is removed.
std::string sibling_name(const std::string& folder, const std::string& run) {
  return "." + folder + ".quintaro-lists-" + run;
}

// The record of a sibling, in a folder of lists: its name, and its inode
// when it is known (a line of its own, written once the sibling is made).
bool write_record(int dir_fd, const std::string& text, bool create) {
  const int fd =
      openat(dir_fd, SIBLING_NAME,
             O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : O_APPEND), 0666);
  if (fd < 0) return false;
  const bool written = write_all(fd, text) && fsync(fd) == 0;
  return close(fd) == 0 && written;
}

bool read_record(int dir_fd, const std::string& folder, std::string& sibling, ino_t& inode) {
  const int fd = openat(dir_fd, SIBLING_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char block[1024];
  struct stat st {};
  const ssize_t got =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, block, sizeof block) : -1;
  close(fd);
  if (got <= 0) return false;
  std::istringstream in(std::string(block, static_cast<std::size_t>(got)));
  std::string word;
  inode = 0;
  if (!(in >> word) || word != "quintaro-lists" || !(in >> word) || word != "sibling" ||
      !(in >> sibling))
    return false;
  const std::string prefix = sibling_name(folder, "");
  if (!sibling.starts_with(prefix) || sibling.size() != prefix.size() + 8) return false;
  if (in >> inode) return !(in >> word);
  return true;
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
  // From here on a stop signal waits for a point where the run can undo
  // what it did: tidying is finished first.
  hold_signals();
  tidy();
  if (why == purpose::check) release_signals();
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
  if (exists(dir_fd_, MARKER_NAME) || exists(dir_fd_, SIBLING_NAME)) return true;
  return !names_in(dir_fd_, dir_, is_leftover).empty();
}

list_folder::~list_folder() {
  release_signals();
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
  if (exists(dir_fd_, SIBLING_NAME)) tidy_sibling();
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
  const std::vector<std::string> leftovers = names_in(dir_fd_, dir_, is_leftover);
  for (const auto& name : leftovers) must(unlinkat(dir_fd_, name.c_str(), 0), name);
  if (!leftovers.empty()) {
    note("removed " + std::to_string(leftovers.size()) +
         (leftovers.size() == 1 ? " file" : " files") + " left by a run that was stopped");
  }
  if (changed && fsync(dir_fd_) != 0) fail("cannot tidy " + dir_.string(), errno);
}

void list_folder::hold_signals() {
  if (holding_) return;
  const sigset_t stops = stop_signals();
  pthread_sigmask(SIG_BLOCK, &stops, &saved_mask_);
  holding_ = true;
}

void list_folder::release_signals() {
  if (!holding_) return;
  holding_ = false;
  // A stop signal that came meanwhile ends the run here.
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void list_folder::stop_if_asked(const std::function<void()>& undo) {
  if (!stop_pending()) return;
  undo();
  release_signals();
  throw std::runtime_error("stopped by a signal: " + dir_.string() + " left as it was");
}

void list_folder::tidy_sibling() {
  std::string sibling;
  ino_t inode = 0;
  parent_folder parent;
  const bool found = find_parent(dir_, dir_fd_, parent);
  if (!found || !read_record(dir_fd_, parent.name, sibling, inode)) {
    note(std::string(SIBLING_NAME) + " is no record of a run of quintaro-lists: removed");
  } else {
    struct stat st {};
    const int fd =
        openat(parent.fd, sibling.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const fs::path shown = dir_.parent_path() / sibling;
    if (fd >= 0 && fstat(fd, &st) == 0) {
      // Only the run's own folder is emptied; any other of that name only
      // when it is empty already.
      const bool empty = inode != 0 && st.st_ino == inode ? remove_own_files(fd, shown)
                                                          : names_in(fd, shown, is_own).empty();
      if (empty && unlinkat(parent.fd, sibling.c_str(), AT_REMOVEDIR) == 0) {
        fsync(parent.fd);
        note("removed " + shown.string() + ", the folder of a run that was stopped");
      } else {
        note(shown.string() +
             ", the folder of a run that was stopped, holds other files: left as it is");
      }
    }
    if (fd >= 0) close(fd);
  }
  if (unlinkat(dir_fd_, SIBLING_NAME, 0) != 0 && errno != ENOENT)
    fail("cannot tidy " + (dir_ / SIBLING_NAME).string(), errno);
  if (fsync(dir_fd_) != 0) fail("cannot tidy " + dir_.string(), errno);
}

void list_folder::replace(const std::function<std::string(int n)>& text) {
  hold_signals();
  const std::string run = new_run_id();
  if (!switch_whole(text, run)) replace_in_place(text, run);
  release_signals();
}

bool list_folder::switch_whole(const std::function<std::string(int n)>& text,
                               const std::string& run) {
#ifndef RENAME_EXCHANGE
  (void)text;
  (void)run;
  return false;
#else
  // Only a folder that holds nothing but lists and this program's files,
  // and nothing a new folder would lack: no extended attribute, not a
  // mount's root, not the current folder, whose users would be left in the
  // old one. And only where the file system can exchange the two.
  struct stat folder {};
  struct stat here {};
  if (fstat(dir_fd_, &folder) != 0) return false;
  if (stat(".", &here) == 0 && here.st_dev == folder.st_dev && here.st_ino == folder.st_ino)
    return false;
  std::array<struct stat, LISTS> old{};
  std::array<bool, LISTS> had{};
  for (const auto& name : names_in(dir_fd_, dir_, [](std::string_view) { return true; })) {
    const int n = list_number(name);
    struct stat st {};
    if (name == LOCK_NAME) continue;
    if (name == PREVIOUS_NAME && exists(dir_fd_, name, &st) && S_ISDIR(st.st_mode)) continue;
    if (n < 0 || !exists(dir_fd_, name, &st) || !S_ISREG(st.st_mode)) return false;
    old[static_cast<std::size_t>(n)] = st;
    had[static_cast<std::size_t>(n)] = true;
  }
  if (flistxattr(dir_fd_, nullptr, 0) != 0) return false;
  struct statx mount {};
  if (statx(dir_fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &mount) != 0 ||
      (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
      (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
    return false;
  parent_folder parent;
  if (!find_parent(dir_, dir_fd_, parent)) return false;
  struct statx above {};
  if (statx(parent.fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &above) != 0 ||
      above.stx_dev_major != mount.stx_dev_major || above.stx_dev_minor != mount.stx_dev_minor ||
      ((above.stx_mask & mount.stx_mask & STATX_MNT_ID) != 0 &&
       above.stx_mnt_id != mount.stx_mnt_id))
    return false;

  // The set before the last switch goes, unless someone put a file of
  // their own in it.
  if (exists(dir_fd_, PREVIOUS_NAME)) {
    const int previous =
        openat(dir_fd_, PREVIOUS_NAME, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool emptied = previous >= 0 && remove_own_files(previous, dir_ / PREVIOUS_NAME);
    if (previous >= 0) close(previous);
    if (!emptied || unlinkat(dir_fd_, PREVIOUS_NAME, AT_REMOVEDIR) != 0) return false;
  }
  // The new set is made in a sibling folder, which a record in this one
  // names, so that a run that died leaves nothing that the next can't find.
  const std::string sibling = sibling_name(parent.name, run);
  const fs::path sibling_shown = dir_.parent_path() / sibling;
  if (!write_record(dir_fd_, "quintaro-lists sibling " + sibling + "\n", true) ||
      fsync(dir_fd_) != 0) {
    unlinkat(dir_fd_, SIBLING_NAME, 0);
    return false;
  }
  int made = -1;
  int new_lock = -1;
  // Removes the sibling and its record, leaving this folder as it was.
  const auto discard = [&] {
    if (new_lock >= 0) close(new_lock);
    if (made >= 0) {
      remove_own_files(made, sibling_shown);
      close(made);
    }
    unlinkat(parent.fd, sibling.c_str(), AT_REMOVEDIR);
    fsync(parent.fd);
    unlinkat(dir_fd_, SIBLING_NAME, 0);
    fsync(dir_fd_);
  };
  const auto failed = [&](const std::string& name) {
    const int error = errno;
    discard();
    fail("cannot write " + (name.empty() ? dir_ : dir_ / name).string(), error);
  };
  struct stat st {};
  if (mkdirat(parent.fd, sibling.c_str(), 0700) != 0) {
    discard();
    return false;
  }
  made = openat(parent.fd, sibling.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made < 0 || fstat(made, &st) != 0 ||
      !write_record(dir_fd_, std::to_string(st.st_ino) + "\n", false))
    failed(SIBLING_NAME);
  // The folder keeps its owner, group and mode, or the switch is not made.
  if (((st.st_uid != folder.st_uid || st.st_gid != folder.st_gid) &&
       fchown(made, folder.st_uid, folder.st_gid) != 0) ||
      fchmod(made, folder.st_mode & 07777) != 0) {
    discard();
    return false;
  }
  for (int n = 1; n < LISTS; ++n) {
    const std::string list = list_name(n);
    const auto i = static_cast<std::size_t>(n);
    if (write_list(made, list, text(n), had[i] ? &old[i] : nullptr, dir_ / list) == 0) failed(list);
    stop_if_asked(discard);
  }
  if (had[0] && linkat(dir_fd_, "X0", made, "X0", 0) != 0) {
    discard();
    return false;
  }
  // The new folder's lock, held from before anyone can open it.
  struct stat lock {};
  fstat(lock_fd_, &lock);
  new_lock =
      openat(made, LOCK_NAME, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
             lock.st_mode & 0777);
  if (new_lock < 0 || flock(new_lock, LOCK_EX | LOCK_NB) != 0) failed(LOCK_NAME);
  keep_owner_and_mode(new_lock, lock, dir_ / LOCK_NAME);
  if (!write_record(
          made, "quintaro-lists sibling " + sibling + "\n" + std::to_string(folder.st_ino) + "\n",
          true) ||
      fsync(made) != 0 || fsync(parent.fd) != 0)
    failed("");
  stage("written");
  stop_if_asked(discard);
  if (renameat2(parent.fd, parent.name.c_str(), parent.fd, sibling.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EXDEV ||
        errno == EBUSY || errno == EPERM || errno == EACCES) {
      discard();
      return false;
    }
    failed("");
  }
  // The new set holds from here on; the old one stands in the sibling.
  const bool durable = fsync(parent.fd) == 0;
  const int error = errno;
  stage("switched");
  // The old set is kept in the new folder until the next switch, so that
  // a lookup, or a shell, that entered the folder before goes on reading
  // it whole; only the lists of this program go with it.
  unlinkat(dir_fd_, LOCK_NAME, 0);
  unlinkat(dir_fd_, SIBLING_NAME, 0);
  const bool own =
      names_in(dir_fd_, sibling_shown, [](std::string_view name) { return !is_own(name); }).empty();
  if (!own || renameat(parent.fd, sibling.c_str(), made, PREVIOUS_NAME) != 0) {
    if (!remove_own_files(dir_fd_, sibling_shown) ||
        unlinkat(parent.fd, sibling.c_str(), AT_REMOVEDIR) != 0) {
      note("the old lists' folder, " + sibling_shown.string() +
           ", holds files that came in while this run wrote: left as it is");
    }
  }
  unlinkat(made, SIBLING_NAME, 0);
  fsync(made);
  fsync(parent.fd);
  close(lock_fd_);
  close(dir_fd_);
  dir_fd_ = made;
  lock_fd_ = new_lock;
  stage("committed");
  if (!durable) fail("cannot write " + dir_.string(), error);
  return true;
#endif
}

void list_folder::replace_in_place(const std::function<std::string(int n)>& text,
                                   const std::string& run) {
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
    struct stat old {};
    const bool had = fstatat(dir_fd_, list.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    fresh[i] = new_name(n, run);
    marked[i].fresh = write_list(dir_fd_, fresh[i], text(n), had ? &old : nullptr, dir_ / list);
    if (marked[i].fresh == 0) failed("cannot write", list);
    stop_if_asked(undo);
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
  stop_if_asked(undo);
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
  // The set that a switch before kept is older than the one just replaced.
  const int previous =
      openat(dir_fd_, PREVIOUS_NAME, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (previous >= 0) {
    if (remove_own_files(previous, dir_ / PREVIOUS_NAME))
      unlinkat(dir_fd_, PREVIOUS_NAME, AT_REMOVEDIR);
    close(previous);
  }
}
