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
#include <random>
#include <stdexcept>

#include "word_list.hpp"

namespace fs = std::filesystem;

// The lookup's own name for the list.
std::string list_name(int n) { return word_list_name(n).data(); }

namespace {

constexpr const char* LOCK_NAME = ".quintaro-lists.lock";
constexpr const char* MARKER_NAME = ".quintaro-lists.replacing";

std::string hidden(int n, const char* suffix) {
  std::string name = ".";
  name += list_name(n);
  name += suffix;
  return name;
}
std::string backup_name(int n) { return hidden(n, ".old"); }
std::string new_prefix(int n) { return hidden(n, ".new-"); }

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

bool write_all(int fd, const std::string& bytes) {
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
// and flushed to the disk. False with errno.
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
    copied = write_all(to, std::string(block, static_cast<std::size_t>(got)));
  }
  const int error = errno;
  close(from);
  if (to >= 0 && close(to) != 0) copied = false;
  if (!copied) errno = error;
  return copied;
}

// Creates a file named new_prefix(n) and six random letters in the folder,
// one that did not exist before: never an existing file, never through a
// link that someone else planted. Gives the descriptor, or -1 with errno.
int create_new(int dir_fd, int n, std::string& name) {
  static constexpr char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
  for (int tries = 0; tries < 100; ++tries) {
    name = new_prefix(n);
    for (int i = 0; i < 6; ++i) name += LETTERS[pick(random)];
    const int fd =
        openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

list_folder::list_folder(const fs::path& dir, purpose why) : dir_(dir) {
  if (why == purpose::build) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  }
  dir_fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) fail("cannot open " + dir.string(), errno);
  const int create = why == purpose::build ? O_CREAT : 0;
  lock_fd_ = openat(dir_fd_, LOCK_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | create, 0666);
  if (lock_fd_ < 0) {
    // A folder that no builder has written holds nothing to tidy.
    if (why == purpose::check && errno == ENOENT) return;
    fail("cannot lock " + (dir / LOCK_NAME).string(), errno);
  }
  while (flock(lock_fd_, LOCK_EX) != 0) {
    if (errno != EINTR) fail("cannot lock " + (dir / LOCK_NAME).string(), errno);
  }
  tidy();
}

list_folder::~list_folder() {
  if (lock_fd_ >= 0) close(lock_fd_);  // which releases the lock
  if (dir_fd_ >= 0) close(dir_fd_);
}

void list_folder::tidy() {
  bool changed = false;
  const auto must = [&](int result, const std::string& name) {
    if (result != 0 && errno != ENOENT) fail("cannot tidy " + (dir_ / name).string(), errno);
    changed = true;
  };
  struct stat marker {};
  const bool has_marker = exists(dir_fd_, MARKER_NAME, &marker);
  // Only a run's own marker, a regular file, puts the old set back; any
  // other thing of its name is removed below as a leftover.
  if (has_marker && S_ISREG(marker.st_mode)) {
    // A run died while renaming: the old set is put back whole.
    for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
      const std::string list = list_name(n);
      if (exists(dir_fd_, backup_name(n))) {
        must(renameat(dir_fd_, backup_name(n).c_str(), dir_fd_, list.c_str()), list);
      } else if (unlinkat(dir_fd_, list.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR &&
                 errno != EPERM) {
        fail("cannot tidy " + (dir_ / list).string(), errno);
      }
    }
    if (fsync(dir_fd_) != 0) fail("cannot tidy " + dir_.string(), errno);
  }
  if (has_marker) must(unlinkat(dir_fd_, MARKER_NAME, 0), MARKER_NAME);
  // The backups of a run that finished, and the new files of any that died.
  DIR* listing = fdopendir(dup(dir_fd_));
  if (listing == nullptr) fail("cannot read " + dir_.string(), errno);
  std::vector<std::string> leftovers;
  while (const dirent* e = readdir(listing)) {
    const std::string_view name = e->d_name;
    for (int n = 1; n <= MAX_TEMPLATE_LENGTH; ++n) {
      if (name == backup_name(n) || name.starts_with(new_prefix(n))) leftovers.emplace_back(name);
    }
  }
  closedir(listing);
  for (const auto& name : leftovers) must(unlinkat(dir_fd_, name.c_str(), 0), name);
  if (changed && fsync(dir_fd_) != 0) fail("cannot tidy " + dir_.string(), errno);
}

void list_folder::replace(const std::function<std::string(int n)>& text) {
  constexpr int LISTS = MAX_TEMPLATE_LENGTH + 1;
  std::array<std::string, LISTS> fresh;    // the new files, until renamed
  std::array<bool, LISTS> backed_up = {};  // the old list has a backup
  int renamed = 0;                         // X1 ... X<renamed> are new
  // Puts the old set back and removes every file of this run.
  const auto undo = [&] {
    bool restored = true;
    for (int n = 1; n <= renamed; ++n) {
      const std::string list = list_name(n);
      const int result = backed_up[static_cast<std::size_t>(n)]
                             ? renameat(dir_fd_, backup_name(n).c_str(), dir_fd_, list.c_str())
                             : unlinkat(dir_fd_, list.c_str(), 0);
      restored &= result == 0;
    }
    for (int n = renamed + 1; n < LISTS; ++n) {
      const auto i = static_cast<std::size_t>(n);
      if (!fresh[i].empty()) unlinkat(dir_fd_, fresh[i].c_str(), 0);
      if (backed_up[i]) unlinkat(dir_fd_, backup_name(n).c_str(), 0);
    }
    fsync(dir_fd_);
    // Should a rename back have failed, the marker stays, and the next run
    // tries again.
    if (restored) unlinkat(dir_fd_, MARKER_NAME, 0);
  };
  // name is a file of the folder, or empty for the folder itself.
  const auto failed = [&](const std::string& what, const std::string& name) {
    const int error = errno;
    undo();
    fail(what + " " + (name.empty() ? dir_ : dir_ / name).string(), error);
  };

  for (int n = 1; n < LISTS; ++n) {
    const std::string list = list_name(n);
    std::string& name = fresh[static_cast<std::size_t>(n)];
    const int fd = create_new(dir_fd_, n, name);
    if (fd < 0) {
      name.clear();
      failed("cannot write", list);
    }
    struct stat old {};
    const bool keep_mode = fstatat(dir_fd_, list.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    const bool written = (!keep_mode || fchmod(fd, old.st_mode & 0777) == 0) &&
                         write_all(fd, text(n)) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written) {
      if (!written) errno = error;
      failed("cannot write", list);
    }
  }
  stage("written");
  for (int n = 1; n < LISTS; ++n) {
    const std::string list = list_name(n);
    struct stat st {};
    // A directory can't be backed up; renaming onto it fails below.
    if (!exists(dir_fd_, list, &st) || S_ISDIR(st.st_mode)) continue;
    if (!keep_backup(dir_fd_, list, backup_name(n))) failed("cannot keep a backup of", list);
    backed_up[static_cast<std::size_t>(n)] = true;
  }
  stage("backed-up");
  const int marker =
      openat(dir_fd_, MARKER_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (marker < 0) failed("cannot write", MARKER_NAME);
  close(marker);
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
    if (backed_up[static_cast<std::size_t>(n)]) unlinkat(dir_fd_, backup_name(n).c_str(), 0);
  }
}
