// A library the batch tool's tests preload into the tool to watch and disturb its file writing.
// - CURVANA_SHIM_SWAP="NAME:FROM:TO": at the first lstat or fstatat of a path ending in NAME,
//   FROM is renamed over TO before the call goes on, as another user racing the tool would.
// - CURVANA_SHIM_LOG=FILE: every successful rename, renameat and linkat, and every fsync,
//   appends a line to FILE ("rename", "link", "fsync folder", "fsync file"), so that their order
//   can be checked.
// - CURVANA_SHIM_NO_UNNAMED=1: openat refuses O_TMPFILE with EOPNOTSUPP, as a file system
//   without unnamed files does.
// - CURVANA_SHIM_CLOSE_FAILS=1: every close of a picture open for writing, named or not yet,
//   says EIO, as a file system that reports a failed write at the close does.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

template <class TFunction>
TFunction* Real(const char* name) {
  return reinterpret_cast<TFunction*>(dlsym(RTLD_NEXT, name));
}

void SwapOnce(const char* path) {
  static bool swapped = false;
  const char* swap = std::getenv("CURVANA_SHIM_SWAP");
  if (swapped || swap == nullptr || path == nullptr) return;
  const std::string_view swapText(swap);
  const std::size_t first = swapText.find(':'), second = swapText.find(':', first + 1);
  if (first == swapText.npos || second == swapText.npos) return;
  const std::string_view name = swapText.substr(0, first);
  if (!std::string_view(path).ends_with(name)) return;
  swapped = true;
  const std::string from(swapText.substr(first + 1, second - first - 1));
  const std::string to(swapText.substr(second + 1));
  static auto* const renameFile = Real<int(const char*, const char*)>("rename");
  renameFile(from.c_str(), to.c_str());
}

void Log(const char* line) {
  const char* file = std::getenv("CURVANA_SHIM_LOG");
  if (file == nullptr) return;
  const int log = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (log < 0) return;
  if (write(log, line, std::strlen(line)) < 0) std::perror("shim log");
  close(log);
}

}  // namespace

extern "C" {

int lstat(const char* path, struct stat* entry) {
  static auto* const real = Real<int(const char*, struct stat*)>("lstat");
  SwapOnce(path);
  return real(path, entry);
}

int fstatat(int folder, const char* path, struct stat* entry, int flags) {
  static auto* const real = Real<int(int, const char*, struct stat*, int)>("fstatat");
  SwapOnce(path);
  return real(folder, path, entry, flags);
}

int rename(const char* from, const char* to) {
  static auto* const real = Real<int(const char*, const char*)>("rename");
  const int result = real(from, to);
  if (result == 0) Log("rename\n");
  return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static auto* const real = Real<int(int, const char*, int, const char*)>("renameat");
  const int result = real(fromFolder, from, toFolder, to);
  if (result == 0) Log("rename\n");
  return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static auto* const real = Real<int(int, const char*, int, const char*, int)>("linkat");
  const int result = real(fromFolder, from, toFolder, to, flags);
  if (result == 0) Log("link\n");
  return result;
}

int openat(int folder, const char* path, int flags, ...) {
  static auto* const real = Real<int(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("CURVANA_SHIM_NO_UNNAMED") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(folder, path, flags, mode);
}

int close(int descriptor) {
  static auto* const real = Real<int(int)>("close");
  bool fails = false;
  if (std::getenv("CURVANA_SHIM_CLOSE_FAILS") != nullptr &&
      (fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    std::array<char, 64> link{};
    std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", descriptor);
    std::array<char, 4096> target{};
    const ssize_t length = readlink(link.data(), target.data(), target.size() - 1);
    const std::string_view path(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    fails = path.find(".png") != path.npos || path.ends_with(" (deleted)");
  }
  const int result = real(descriptor);
  if (!fails) return result;
  errno = EIO;
  return -1;
}

int fsync(int descriptor) {
  static auto* const real = Real<int(int)>("fsync");
  struct stat entry {};
  if (fstat(descriptor, &entry) == 0) Log(S_ISDIR(entry.st_mode) ? "fsync folder\n" : "fsync file\n");
  return real(descriptor);
}

}  // extern "C"
