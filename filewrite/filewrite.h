// Safe file writing: a file's new content is put in place whole or not at all, on disk before
// its name points at it, with nothing left behind on failure or on a signal that ends the batch
// tool. Knows only bytes and file names, not what the bytes hold. Uses only the C++ standard
// library and POSIX.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Makes bytes the whole content of the file named by fileName, taken as bytes as the system takes
// them. The folder is looked up once and everything after works relative to it, so a name
// swapped meanwhile cannot send the content or the permissions elsewhere.
// - A regular file, or a missing one, is replaced only once the new content is complete on disk
//   and the folder is synced after the rename: until then the old file stays as it was, and a
//   failure removes every trace of the attempt. The new file keeps the old one's permissions, and
//   its owner and group where the caller may set them; other hard links keep the old content.
// - A symbolic link is followed and its final target replaced, so the link stays; in a sticky
//   folder anyone may write to, only a link of the caller's or of the folder's owner is
//   followed (as the kernel's protected_symlinks does), any other one is refused.
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are written to that open descriptor;
//   an existing device, fifo or socket is written to directly, never replaced.
// Raises EFileWriteError (below) "Cannot write file NAME: REASON".
void WriteFileBytes(const std::string& fileName, std::string_view bytes);

// Files written as WriteFileBytes writes each, with the same guarantee for each (the old file or
// the whole new one, never a part), but made durable together: Add writes a file's bytes beside
// its name, as an unnamed file when the name is new and under a temporary name when it replaces
// a file; Sync makes them all durable with one syncfs for each file system; Place then puts each
// at its name in the order added (a link for a new name, a rename over an old file) and syncs
// each folder once. One sync for many files costs far less than a sync for each, and one batch
// may be placed while the next is synced. A file that is no regular file (a descriptor, a
// device, a fifo) is written at once, as WriteFileBytes writes it, and so is any file while too
// many others wait, as each waiting file holds its folder open.
class TFileBatch {
 public:
  TFileBatch();
  TFileBatch(TFileBatch&&) noexcept;
  TFileBatch& operator=(TFileBatch&&) noexcept;
  // Removes the temporary files not placed, leaving their targets as they were.
  ~TFileBatch();

  // Adds a file; raises EFileWriteError as WriteFileBytes does when it cannot be written.
  void Add(const std::string& fileName, std::string_view bytes);
  // Moves the files of other to the end of this batch.
  void Take(TFileBatch&& other);
  // The files added and not placed yet.
  std::size_t Size() const;
  // Makes the content of every file added durable, not yet at its name.
  void Sync();
  // Puts every file added at its name and empties the batch. Returns, for each file in the order
  // added, an empty text or the message WriteFileBytes would raise for it ("Cannot write file
  // NAME: REASON"), its temporary then removed and its target left as it was. A file not synced
  // first fails with EIO rather than go in place undurable.
  std::vector<std::string> Place();

 private:
  struct TPending;
  // Removes the temporary files and empties the batch.
  void Discard();

  std::vector<TPending> pending_;
};

// A file that could not be written; what() says which file and why ("Cannot write file
// /path/x.bmp: Permission denied"), the reason as the system words it.
class EFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes all of bytes to the open descriptor, going on after short writes and interruptions.
// Returns 0, or the errno of the write that failed.
int WriteAllBytes(int descriptor, std::string_view bytes);

// The descriptor a name stands for: 1 for /dev/stdout, 2 for /dev/stderr, N for /dev/fd/N and
// /proc/self/fd/N (N in decimal); -1 for any other name.
int DescriptorNamed(std::string_view fileName);

// From now on SIGTERM, SIGINT and SIGHUP remove the temporary file of a WriteFileBytes in
// progress, then end the process by the same signal, so that its parent sees the usual status.
// A signal ignored when this is called stays ignored. For a program without its own handlers.
void RemoveTemporaryFilesOnSignals();

// Whether name ends in extension, ASCII letters compared without their case.
bool EndsWithExtension(std::string_view name, std::string_view extension);
