// A folder of lists, replaced as a whole or not at all.
//
// Every run holds an exclusive lock on the folder (a lock file,
// .quintaro-lists.lock, taken with flock; a check takes it shared), so
// builders take turns, and a file that a run leaves behind is one of a run
// that died. Each run has a name of its own, eight random letters R, which
// its files carry. A set is replaced in one of two ways.
//
// Switched whole, where the folder holds only lists and the files below,
// is not the current folder nor a mount's root, and keeps no extended
// attribute: the new set is made in a sibling folder .<folder>.quintaro-
// lists-R, and the two are exchanged with renameat2(RENAME_EXCHANGE).
//  - .quintaro-lists.sibling  in the folder, naming the sibling and its
//                             inode, from before the sibling is made until
//                             it is gone: in the old folder before the
//                             exchange, in the new one after;
//  - .quintaro-lists.previous the old folder, moved into the new one after
//                             the exchange, for lookups that entered it
//                             before; the next switch removes it.
//
// Replaced one by one, elsewhere:
//  - .X<n>.new-R  a new list being written, created exclusively and never
//                 through a link;
//  - .X<n>.old-R  a hard link to the list it replaces (a copy where the
//                 file system has no links), kept until every new list is
//                 in place;
//  - .quintaro-lists.replacing
//                 present while the new lists are being renamed into place:
//                 until it is gone, the old set is the one that holds. It
//                 records R and, for each list, the inodes of its backup
//                 (none when there was no list) and of its new file.
//
// The next run, or a check, tidies up under the lock before anything else:
// it removes the sibling that a record names (emptied only when its inode
// is the one recorded); with a marker that is a whole record it puts back
// the old set, each backup of R over its list, and removes a list that had
// none only when it is the new file the marker names. A marker that is no
// record (cut short, planted, copied) puts nothing back. Then the marker,
// the new files and the backups go. So a run killed at any point leaves
// the whole old set or the whole new set once that has happened, and
// tidying says what it did.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "limits.hpp"

// The name the lookup opens for words of n letters: X and n in decimal.
std::string list_name(int n);

// The lock on a folder of lists, with the folder tidied up after any run
// that died. Throws std::runtime_error naming the folder when it cannot be
// opened, locked or tidied.
class list_folder {
 public:
  // To build, the folder is made when missing, and so is the lock file. To
  // check, nothing is made, and the folder is written only when a run that
  // died left something to tidy.
  enum class purpose { build, check };
  list_folder(const std::filesystem::path& dir, purpose why);
  ~list_folder();
  list_folder(const list_folder&) = delete;
  list_folder& operator=(const list_folder&) = delete;

  // Replaces X1 ... X20 with text(n) each. Every new list is written and
  // flushed to the disk before the first is put in place; a replaced list
  // keeps its owner, group and mode where the system lets it, a new one
  // gets 0666 less the umask. When anything fails the old lists are put
  // back and the error is thrown, naming the list and the system's reason.
  // SIGTERM, SIGINT or SIGHUP undoes the run and ends it by the signal,
  // except while the new set is put in place, which it waits for.
  void replace(const std::function<std::string(int n)>& text);

  // What tidying could not set right: a list left as a stopped run left it.
  int unresolved() const { return unresolved_; }

 private:
  // Takes the lock, flock's how, on the folder's lock file, made when
  // create; says once on standard error that it waits when another run
  // holds it. False when there is no lock file and it is not to be made.
  bool lock(int how, bool create);
  // Whether a run that died left something to tidy.
  bool untidy() const;
  void tidy();
  // Removes the sibling folder that a run that died left, which the
  // folder's record names.
  void tidy_sibling();
  // The whole set switched in one step: made in a sibling folder that is
  // then exchanged with this one. False, with nothing left behind, where
  // this folder or its file system does not allow it.
  bool switch_whole(const std::function<std::string(int n)>& text, const std::string& run);
  // The set replaced list by list, with backups and a marker.
  void replace_in_place(const std::function<std::string(int n)>& text, const std::string& run);
  // SIGTERM, SIGINT and SIGHUP wait, from taking the lock on, until the
  // run reaches a point where it can undo what it did (stop_if_asked,
  // which then undoes it and ends the run by the signal) or is done.
  void hold_signals();
  void release_signals();
  void stop_if_asked(const std::function<void()>& undo);
  // Says on standard error what tidying found and did.
  void note(const std::string& what);

  std::filesystem::path dir_;
  int dir_fd_ = -1;
  int lock_fd_ = -1;
  int unresolved_ = 0;
  bool holding_ = false;
  sigset_t saved_mask_{};
};
