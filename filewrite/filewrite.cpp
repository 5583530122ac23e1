#include "filewrite.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

EFileWriteError CannotWrite(const std::string& fileName, int error) {
  return EFileWriteError("Cannot write file " + fileName + ": " +
                         std::generic_category().message(error));
}

// A descriptor closed when its owner ends, unless Close() closed it first.
class TDescriptor {
 public:
  explicit TDescriptor(int descriptor) : descriptor_(descriptor) {}
  TDescriptor(TDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    return *this;
  }
  ~TDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int Get() const { return descriptor_; }
  // 0, or the errno of the failed close: a file system may report a failed write only here.
  int Close() { return ::close(std::exchange(descriptor_, -1)) == 0 ? 0 : errno; }

 private:
  int descriptor_;
};

// While it lives, SIGPIPE does not end the program: a write to a fifo whose reader has gone fails
// with EPIPE instead. A SIGPIPE raised meanwhile is taken off the thread before the old signal
// mask returns.
class TPipeSignalBlock {
 public:
  TPipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  TPipeSignalBlock(const TPipeSignalBlock&) = delete;
  TPipeSignalBlock& operator=(const TPipeSignalBlock&) = delete;
  ~TPipeSignalBlock() {
    if (!wasPending_) {
      const timespec noWait{};
      sigtimedwait(&pipe_, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// The signals after which RemoveTemporaryFilesOnSignals leaves no temporary file.
constexpr std::array<int, 3> EndingSignals = {SIGTERM, SIGINT, SIGHUP};

// The temporary file being written, as the signal handler finds it: the folder's descriptor
// (-1 while there is none) and the name in it. The name is complete before Folder is set.
struct TPendingTemporary {
  std::atomic<int> Folder{-1};
  std::array<char, NAME_MAX + 1> Name{};
};
TPendingTemporary pendingTemporary;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads Folder");

// While it lives, the ending signals wait: a temporary file is never made, renamed or removed
// without pendingTemporary telling of it.
class TEndingSignalsBlock {
 public:
  TEndingSignalsBlock() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : EndingSignals) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &old_);
  }
  TEndingSignalsBlock(const TEndingSignalsBlock&) = delete;
  TEndingSignalsBlock& operator=(const TEndingSignalsBlock&) = delete;
  ~TEndingSignalsBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Only async-signal-safe calls. The signal is blocked while its handler runs, so the raise takes
// effect, with the default action, once the handler returns.
void RemoveTemporaryAndEnd(int signal) {
  const int folder = pendingTemporary.Folder.load();
  if (folder >= 0) ::unlinkat(folder, pendingTemporary.Name.data(), 0);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The folder part of a path, with its slash, and the last component: "a/b" gives "a/" and "b".
std::pair<std::string, std::string> SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

// The folder of a path opened for lookups alone, which needs no permission to read it.
int OpenFolder(int base, const std::string& folder) {
  return ::openat(base, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Writes bytes to an open descriptor as it stands. 0, or the errno.
int WriteToDescriptor(int descriptor, std::string_view bytes) {
  if (::fcntl(descriptor, F_GETFD) < 0) return errno;
  const TPipeSignalBlock pipeSignal;
  return WriteAllBytes(descriptor, bytes);
}

// Writes bytes to the device, fifo or socket at name in folder, as it stands. 0, or the errno.
int WriteInPlace(int folder, const std::string& name, std::string_view bytes) {
  TDescriptor file(::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (file.Get() < 0) return errno;
  struct stat opened {};
  if (fstat(file.Get(), &opened) != 0) return errno;
  // A regular file put in the device's place since it was looked at must not be overwritten
  // piecemeal.
  if (S_ISREG(opened.st_mode)) return EAGAIN;
  const TPipeSignalBlock pipeSignal;
  const int error = WriteAllBytes(file.Get(), bytes);
  return error != 0 ? error : file.Close();
}

// Gives the new file the old one's owner and group, or its group alone, as far as the caller
// may; a user who may set neither keeps the file as his own, as any new file is.
void KeepOwner(int file, const struct stat& old) {
  if (old.st_uid == geteuid() && old.st_gid == getegid()) return;
  [[maybe_unused]] const bool kept = ::fchown(file, old.st_uid, old.st_gid) == 0 ||
                                     ::fchown(file, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// Makes a rename in the folder durable: without it a power loss can bring the old file back, or
// lose the new name, on a file system without a journal. A folder the caller may not read
// cannot be synced by him and is left as it is. 0, or the errno.
int SyncFolder(int folder) {
  TDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.Get() < 0) return errno == EACCES ? 0 : errno;
  if (::fsync(readable.Get()) != 0 && errno != EINVAL) return errno;
  return readable.Close();
}

// Renames temporary over name in folder when error is 0, and removes it when that fails or error
// is not 0. For a caller that holds the ending signals back. 0, or the errno.
int RenameOrRemove(int folder, const std::string& temporary, const std::string& name, int error) {
  if (error == 0 && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
    error = errno;
  if (error != 0) ::unlinkat(folder, temporary.c_str(), 0);
  return error;
}

// RenameOrRemove with the ending signals held back; told: pendingTemporary tells of the temporary
// file, which ends here.
int MoveInPlace(int folder, const std::string& temporary, const std::string& name, int error,
                bool told) {
  const TEndingSignalsBlock ending;
  error = RenameOrRemove(folder, temporary, name, error);
  if (told) pendingTemporary.Folder.store(-1);
  return error;
}

// A new name for a file beside name: a dot, name's start (short enough that the whole fits
// where name does) and eight random letters and digits. Seeded once a thread: opening the
// system's random source for every file cost more than writing a small one. O_EXCL or a link's
// EEXIST, not the name, keeps the file the caller's own.
void TemporaryName(const std::string& name, std::string& temporary) {
  static constexpr char NameCharacters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof NameCharacters - 2);
  temporary.assign(1, '.');
  temporary.append(name, 0, 200);
  temporary += '.';
  for (int k = 0; k < 8; ++k) temporary += NameCharacters[pick(random)];
}

// Writes the bytes into a new file beside name in folder, under a name of its own that it puts in
// temporary, and leaves it open in file. An old file there (old, when given) lends it its
// permissions, and its owner and group where the caller may set them; a new one gets those of
// any new file (0666 less the umask). With tellsHandler pendingTemporary tells of the file: the
// slot is one for the process, so a batch, whose threads write at once, answers for its files
// itself. 0, or the errno, with nothing left.
int WriteTemporary(int folder, const std::string& name, const struct stat* old,
                   std::string_view bytes, bool tellsHandler, std::string& temporary,
                   TDescriptor& file) {
  // A file the user may not write is not replaced behind its back.
  if (old != nullptr && ::faccessat(folder, name.c_str(), W_OK, 0) != 0) return errno;
  int descriptor = -1;
  {
    const TEndingSignalsBlock ending;
    for (int attempt = 0; descriptor < 0; ++attempt) {
      TemporaryName(name, temporary);
      descriptor =
          ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                   old != nullptr ? S_IRUSR | S_IWUSR : 0666);
      if (descriptor < 0 && (errno != EEXIST || attempt == 100)) return errno;
    }
    if (tellsHandler) {
      std::copy(temporary.begin(), temporary.end(), pendingTemporary.Name.begin());
      pendingTemporary.Name[temporary.size()] = '\0';
      pendingTemporary.Folder.store(folder);
    }
  }
  file = TDescriptor(descriptor);
  int error = 0;
  if (old != nullptr) {
    // Before the mode: a change of owner clears the set-user-ID and set-group-ID bits.
    KeepOwner(file.Get(), *old);
    if (::fchmod(file.Get(), old->st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = WriteAllBytes(file.Get(), bytes);
  if (error != 0) {
    file = TDescriptor(-1);
    return MoveInPlace(folder, temporary, name, error, tellsHandler);
  }
  return 0;
}

// Puts a new regular file with the bytes at name in folder: written beside it under a name of
// its own (WriteTemporary, which tellsHandler passes on), flushed to disk, renamed over it, and
// the folder synced. 0, or the errno.
int ReplaceFile(int folder, const std::string& name, const struct stat* old,
                std::string_view bytes, bool tellsHandler) {
  std::string temporary;
  TDescriptor file(-1);
  if (const int error = WriteTemporary(folder, name, old, bytes, tellsHandler, temporary, file);
      error != 0)
    return error;
  int error = 0;
  // Delayed allocation reports a full disk only when the data go out; a file system that cannot
  // sync at all says EINVAL.
  if (::fdatasync(file.Get()) != 0 && errno != EINVAL) error = errno;
  if (error == 0) error = file.Close();
  error = MoveInPlace(folder, temporary, name, error, tellsHandler);
  return error != 0 ? error : SyncFolder(folder);
}

// Whether links in the folder are followed only when they are the follower's or the folder
// owner's: a sticky folder that anyone may write to, as /tmp.
bool GuardsLinks(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// A file of a batch, written beside its target and still open, waiting for the batch's sync and
// its placing. The file's own descriptor is what syncfs takes: the folder's is a path alone.
struct TWaitingFile {
  TDescriptor Folder;
  TDescriptor File;
  // Empty for a file without a name yet, which is linked to Name; otherwise renamed over it.
  std::string Temporary;
  std::string Name;
  std::string FileName;  // as the caller named it, for the messages
  // The file the rename replaces, held by a path descriptor so that the rename does not free its
  // blocks (TLateCloser below does); -1 for a new name.
  TDescriptor Old{-1};
  dev_t Device = 0;  // the folder's file system and its own number, as fstat gives them
  ino_t FolderNumber = 0;
  bool Synced = false;
  int Error = 0;  // of its sync, or 0
};

// Whether a file without a name can later be linked to one: it is linked through its descriptor's
// name in /proc, which any user may do, while a link from the descriptor itself needs a
// privilege.
bool CanLinkUnnamed() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// Writes the bytes into a new file in folder that has no name yet, and leaves it open in file; it
// gets the permissions of any new file (0666 less the umask). Nothing is left behind, however the
// process ends, until it is linked. 0, or the errno; the caller may then write it under a
// temporary name instead, which a file system without unnamed files needs.
int WriteUnnamed(int folder, std::string_view bytes, TDescriptor& file) {
  if (!CanLinkUnnamed()) return EOPNOTSUPP;
  TDescriptor made(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (made.Get() < 0) return errno;
  if (const int error = WriteAllBytes(made.Get(), bytes); error != 0) return error;
  file = std::move(made);
  return 0;
}

// Closes a duplicate of descriptor, which makes a file system report the write errors it keeps
// for a close while the file stays open. 0, or the errno.
int CloseDuplicate(int descriptor) {
  const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return errno;
  return ::close(duplicate) == 0 ? 0 : errno;
}

// Links the unnamed file to its name; a file that came to the name meanwhile is replaced, as the
// rename of a temporary file would replace it. For a caller that holds the ending signals back.
// 0, or the errno.
int LinkInPlace(TWaitingFile& file) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", file.File.Get());
  const int folder = file.Folder.Get();
  if (::linkat(AT_FDCWD, path.data(), folder, file.Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return 0;
  if (errno != EEXIST) return errno;
  for (int attempt = 0;; ++attempt) {
    TemporaryName(file.Name, file.Temporary);
    if (::linkat(AT_FDCWD, path.data(), folder, file.Temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return RenameOrRemove(folder, file.Temporary, file.Name, 0);
    if (errno != EEXIST || attempt == 100) return errno;
  }
}

// Closes the descriptors of replaced files on threads of its own. The close of a replaced file's
// last reference frees its blocks, which costs several times the rename itself; done here, the
// commit's renames do not wait for it, and a few threads free as fast as many workers replace.
// At most MaxQueued wait; beyond that the caller closes them itself, and so it does when no
// thread can be started.
class TLateCloser {
 public:
  TLateCloser() = default;
  TLateCloser(const TLateCloser&) = delete;
  TLateCloser& operator=(const TLateCloser&) = delete;
  // Closes whatever still waits before the program ends.
  ~TLateCloser() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Closes the descriptors, now or soon.
  void Close(std::vector<TDescriptor>& descriptors) {
    {
      const std::lock_guard lock(mutex_);
      try {
        while (threads_.size() < Threads) threads_.emplace_back([this] { CloseQueued(); });
        for (TDescriptor& descriptor : descriptors) {
          if (descriptor.Get() < 0 || queue_.size() >= MaxQueued) continue;
          queue_.push_back(std::move(descriptor));
        }
      } catch (const std::exception&) {
        // No thread or no memory: the rest are closed below, on this thread.
      }
    }
    wake_.notify_all();
    descriptors.clear();
  }

 private:
  // A commit's worth: with MaxWaitingFiles files each holding three descriptors, the process
  // stays well under the usual limit of 1,024.
  static constexpr std::size_t MaxQueued = 64;
  static constexpr std::size_t Threads = 4;

  void CloseQueued() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      // One at a time, so that the threads share a commit's worth.
      TDescriptor closing = std::move(queue_.back());
      queue_.pop_back();
      lock.unlock();
      closing = TDescriptor(-1);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<TDescriptor> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
TLateCloser lateCloser;

// The files waiting in all batches, each holding itself and its folder open; past
// MaxWaitingFiles() a file is written at once rather than run the process out of descriptors.
std::atomic<std::size_t> waitingFiles = 0;

// 256, or fewer where the process may open fewer than about 900 descriptors: a waiting file
// holds up to three, and 128 are kept for the late closer's queue and the files being read and
// written meanwhile.
std::size_t MaxWaitingFiles() {
  static const std::size_t most = [] {
    constexpr std::size_t Most = 256, Kept = 128;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Most;
    const auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
    return descriptors <= Kept ? 0 : std::min(Most, (descriptors - Kept) / 3);
  }();
  return most;
}

// Writes bytes as the regular file at name in folder, whose old file is old (null when there is
// none; fileName names it for the messages). Without waiting it is replaced at once; with waiting
// it is only written, unnamed for a new name and under its temporary name otherwise, and handed
// over in *waiting, which takes the folder; tellsHandler is WriteTemporary's, for a file replaced
// at once. 0, or the errno.
int WriteRegularFile(TDescriptor& folder, const std::string& name, const std::string& fileName,
                     const struct stat* old, std::string_view bytes,
                     std::optional<TWaitingFile>* waiting, bool tellsHandler) {
  if (waiting == nullptr) return ReplaceFile(folder.Get(), name, old, bytes, tellsHandler);
  TWaitingFile file{TDescriptor(-1), TDescriptor(-1), {}, name, fileName};
  struct stat folderEntry {};
  if (::fstat(folder.Get(), &folderEntry) != 0) return errno;
  file.Device = folderEntry.st_dev;
  file.FolderNumber = folderEntry.st_ino;
  // A new name needs one change of the folder, the link, instead of a temporary name's creation
  // and its rename; the folder's changes are what many threads writing into it wait for.
  if (old != nullptr || WriteUnnamed(folder.Get(), bytes, file.File) != 0) {
    if (old != nullptr)
      file.Old = TDescriptor(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (const int error =
            WriteTemporary(folder.Get(), name, old, bytes, false, file.Temporary, file.File);
        error != 0)
      return error;
  }
  file.Folder = std::move(folder);
  waiting->emplace(std::move(file));
  return 0;
}

// 0, or the errno of the step that failed. With waiting, a regular file is only written under
// its temporary name and handed over in *waiting; everything else is done as without it. A
// file of a batch (inBatch) is written without pendingTemporary, as WriteTemporary tells.
int WriteFileAt(const std::string& fileName, std::string_view bytes,
                std::optional<TWaitingFile>* waiting = nullptr, bool inBatch = false) {
  if (fileName.empty()) return ENOENT;
  if (const int descriptor = DescriptorNamed(fileName); descriptor >= 0)
    return WriteToDescriptor(descriptor, bytes);
  auto [folderPart, name] = SplitPath(fileName);
  TDescriptor folder(OpenFolder(AT_FDCWD, folderPart));
  if (folder.Get() < 0) return errno;
  for (int links = 0;; ++links) {
    struct stat entry {};
    if (name.empty() || name == "." || name == "..") {
      // The name ends in a folder of its own.
      if (::fstatat(folder.Get(), name.empty() ? "." : name.c_str(), &entry, 0) != 0) return errno;
      return S_ISDIR(entry.st_mode) ? EISDIR : ENOTDIR;
    }
    if (::fstatat(folder.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      return WriteRegularFile(folder, name, fileName, nullptr, bytes, waiting, !inBatch);
    }
    if (S_ISDIR(entry.st_mode)) return EISDIR;
    if (S_ISREG(entry.st_mode))
      return WriteRegularFile(folder, name, fileName, &entry, bytes, waiting, !inBatch);
    if (!S_ISLNK(entry.st_mode)) return WriteInPlace(folder.Get(), name, bytes);

    // A symbolic link: its target is written, missing or not, so the link stays; followed up
    // to the system's own limit of 40 links in one lookup.
    if (links == 40) return ELOOP;
    struct stat folderEntry {};
    if (::fstat(folder.Get(), &folderEntry) != 0) return errno;
    if (GuardsLinks(folderEntry) && entry.st_uid != geteuid() &&
        entry.st_uid != folderEntry.st_uid)
      return EACCES;
    std::array<char, PATH_MAX> link;
    const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == link.size()) return ENAMETOOLONG;
    const std::string_view linked(link.data(), static_cast<std::size_t>(length));
    if (const int descriptor = DescriptorNamed(linked); descriptor >= 0)
      return WriteToDescriptor(descriptor, bytes);
    auto [linkedFolder, linkedName] = SplitPath(linked);
    name = std::move(linkedName);
    folder = TDescriptor(OpenFolder(linked.starts_with('/') ? AT_FDCWD : folder.Get(),
                                    linkedFolder));
    if (folder.Get() < 0) return errno;
  }
}

}  // namespace

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
  if (const int error = WriteFileAt(fileName, bytes); error != 0)
    throw CannotWrite(fileName, error);
}

struct TFileBatch::TPending {
  TWaitingFile File;
};

TFileBatch::TFileBatch() = default;
TFileBatch::TFileBatch(TFileBatch&&) noexcept = default;

TFileBatch& TFileBatch::operator=(TFileBatch&& other) noexcept {
  if (this != &other) {
    Discard();
    pending_ = std::move(other.pending_);
    other.pending_.clear();
  }
  return *this;
}

TFileBatch::~TFileBatch() { Discard(); }

void TFileBatch::Discard() {
  for (const TPending& pending : pending_)
    if (!pending.File.Temporary.empty())
      ::unlinkat(pending.File.Folder.Get(), pending.File.Temporary.c_str(), 0);
  waitingFiles -= pending_.size();
  pending_.clear();
}

void TFileBatch::Add(const std::string& fileName, std::string_view bytes) {
  std::optional<TWaitingFile> waiting;
  const bool batched = ++waitingFiles <= MaxWaitingFiles();
  const int error = WriteFileAt(fileName, bytes, batched ? &waiting : nullptr, true);
  if (!waiting) --waitingFiles;
  if (error != 0) throw CannotWrite(fileName, error);
  if (waiting) {
    try {
      pending_.push_back({std::move(*waiting)});
    } catch (...) {
      if (!waiting->Temporary.empty())
        ::unlinkat(waiting->Folder.Get(), waiting->Temporary.c_str(), 0);
      --waitingFiles;
      throw;
    }
  }
}

void TFileBatch::Take(TFileBatch&& other) {
  pending_.reserve(pending_.size() + other.pending_.size());
  for (TPending& pending : other.pending_) pending_.push_back(std::move(pending));
  other.pending_.clear();
}

std::size_t TFileBatch::Size() const { return pending_.size(); }

void TFileBatch::Sync() {
  // One syncfs for each file system puts every waiting file's content on disk.
  std::vector<std::pair<dev_t, int>> systems;  // a file system, its syncfs's errno
  for (TPending& pending : pending_) {
    TWaitingFile& file = pending.File;
    if (file.Synced) continue;
    auto system = std::find_if(systems.begin(), systems.end(),
                               [&](const auto& known) { return known.first == file.Device; });
    if (system == systems.end()) {
      const int synced = ::syncfs(file.File.Get()) == 0 || errno == EINVAL ? 0 : errno;
      system = systems.insert(systems.end(), {file.Device, synced});
    }
    file.Error = system->second;
    file.Synced = true;
  }
}

std::vector<std::string> TFileBatch::Place() {
  Sync();
  std::vector<TPending> files = std::move(pending_);
  pending_.clear();
  std::vector<int> errors(files.size(), 0);
  {
    // One mask for all the renames: nothing here is known to the signal handler, and a signal
    // ending the batch tool waits for the run's own end.
    const TEndingSignalsBlock ending;
    for (std::size_t k = 0; k < files.size(); ++k) {
      TWaitingFile& file = files[k].File;
      int& error = errors[k];
      error = file.Error;
      if (file.Temporary.empty()) {
        // Linked through its descriptor, so closed after. A file system may report a failed
        // write only at a close, and one after the link would leave the failed file at its
        // name: the close of a duplicate asks first, and the last close has nothing left to
        // report.
        if (error == 0) error = CloseDuplicate(file.File.Get());
        if (error == 0) error = LinkInPlace(file);
        file.File = TDescriptor(-1);
        continue;
      }
      // A file system may report a failed write only at the close.
      if (const int closed = file.File.Close(); error == 0) error = closed;
      error = RenameOrRemove(file.Folder.Get(), file.Temporary, file.Name, error);
    }
  }
  std::vector<TDescriptor> replaced;
  replaced.reserve(files.size());
  for (TPending& pending : files) replaced.push_back(std::move(pending.File.Old));
  lateCloser.Close(replaced);
  // Each folder synced once makes its renames and links durable.
  std::vector<std::pair<std::size_t, int>> synced;  // a file of the folder, the folder's errno
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (errors[k] != 0) continue;
    const TWaitingFile& file = files[k].File;
    auto folder = std::find_if(synced.begin(), synced.end(), [&](const auto& known) {
      const TWaitingFile& other = files[known.first].File;
      return other.Device == file.Device && other.FolderNumber == file.FolderNumber;
    });
    if (folder == synced.end())
      folder = synced.insert(synced.end(), {k, SyncFolder(file.Folder.Get())});
    errors[k] = folder->second;
  }
  waitingFiles -= files.size();
  std::vector<std::string> messages(files.size());
  for (std::size_t k = 0; k < files.size(); ++k)
    if (errors[k] != 0) messages[k] = CannotWrite(files[k].File.FileName, errors[k]).what();
  return messages;
}

int WriteAllBytes(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor inherited in non-blocking mode: wait until it takes more.
      pollfd ready{descriptor, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

int DescriptorNamed(std::string_view fileName) {
  if (fileName == "/dev/stdin") return STDIN_FILENO;
  if (fileName == "/dev/stdout") return STDOUT_FILENO;
  if (fileName == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!fileName.starts_with(folder)) continue;
    const std::string_view digits = fileName.substr(folder.size());
    int descriptor = -1;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    const bool decimal = !digits.empty() && digits.find_first_not_of("0123456789") == digits.npos;
    return decimal && error == std::errc() && end == digits.data() + digits.size() ? descriptor
                                                                                    : -1;
  }
  return -1;
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndEnd;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits until the first has ended the process.
  for (const int signal : EndingSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : EndingSignals) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (previous.sa_handler != SIG_IGN) ::sigaction(signal, &action, nullptr);
  }
}

bool EndsWithExtension(std::string_view name, std::string_view extension) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return name.size() >= extension.size() &&
         std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}
