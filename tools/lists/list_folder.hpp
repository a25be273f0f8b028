// A folder of lists, replaced as a whole or not at all.
//
// Every run holds an exclusive lock on the folder (a lock file,
// .quintaro-lists.lock, taken with flock), so builders take turns, and a
// file that a run leaves behind is one of a run that died:
//  - .X<n>.new-XXXXXX  a new list being written, created exclusively and
//                      never through a link;
//  - .X<n>.old         a hard link to the list it replaces (a copy where
//                      the file system has no links), kept until every
//                      new list is in place;
//  - .quintaro-lists.replacing
//                      present while the new lists are being renamed into
//                      place: until it is gone, the old set is the one
//                      that holds.
// The next run, or a check, tidies up under the lock before anything else:
// with the marker present it puts back the old set (each backup over its
// list, and a list without a backup removed, there having been none
// before), then removes the marker, the new files and the backups. So a
// run killed at any point leaves the whole old set or the whole new set
// once that has happened.
#pragma once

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
  // flushed to the disk before the first is renamed into place; a replaced
  // list keeps its mode, a new one gets 0666 less the umask. When anything
  // fails the old lists are put back and the error is thrown, naming the
  // list and the system's reason.
  void replace(const std::function<std::string(int n)>& text);

 private:
  void tidy();

  std::filesystem::path dir_;
  int dir_fd_ = -1;
  int lock_fd_ = -1;
};
