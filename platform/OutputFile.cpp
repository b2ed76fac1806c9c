#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/WidePath.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kTemporaryAttempts = 100;
constexpr size_t kMaxNameLength = 255;  // of one name in a folder

#if defined(_WIN32)
// An existing file opened for writing, and a new file made exclusively.
constexpr int kOpenExisting = _O_WRONLY;
constexpr int kCreateNew = _O_WRONLY | _O_CREAT | _O_EXCL;
constexpr wchar_t kSeparators[] = L"/\\:";

PathKind KindOfMode(unsigned mode) {
  if ((mode & _S_IFMT) == _S_IFREG) return PathKind::kRegular;
  if ((mode & _S_IFMT) == _S_IFDIR) return PathKind::kFolder;
  if ((mode & _S_IFMT) == _S_IFIFO) return PathKind::kPipe;
  if ((mode & _S_IFMT) == _S_IFCHR) return PathKind::kDevice;
  return PathKind::kOther;
}

int OpenPath(const wchar_t* path, int flags) { return _wopen(path, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
// A temporary file gets the runtime's default permissions.
int CreatePath(const wchar_t* path, int) { return OpenPath(path, kCreateNew); }
// Of a name in a folder, at most kMaxNameLength UTF-16 units.
size_t NameLength(wchar_t) { return 1; }
void ClosePath(int fd) { _close(fd); }
unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }
#else
// Without blocking, should the file have become a pipe since it was judged.
constexpr int kOpenExisting = O_WRONLY | O_NONBLOCK;
constexpr int kCreateNew = O_WRONLY | O_CREAT | O_EXCL;
constexpr wchar_t kSeparators[] = L"/";
constexpr mode_t kPermissionBits = 0777;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit

PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISFIFO(mode)) return PathKind::kPipe;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  return PathKind::kOther;
}

// The path's bytes, as the file system takes them. -1 on failure.
int OpenPath(const wchar_t* path, int flags, mode_t mode = 0666) {
  std::string narrow;
  if (!NarrowPath(path, &narrow)) return -1;
  return open(narrow.c_str(), flags | O_CLOEXEC, mode);
}
void ClosePath(int fd) { close(fd); }
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

// Until it is renamed into place a temporary file is no more open to
// others than the file it will replace (and always the writer's own).
mode_t TemporaryMode(const std::string& replaced) {
  struct stat existing;
  if (stat(replaced.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return 0666;
  return (existing.st_mode & kPermissionBits) | S_IRUSR | S_IWUSR;
}
int CreatePath(const wchar_t* path, mode_t mode) { return OpenPath(path, kCreateNew, mode); }

// Gives `result` the owner, group and permissions of the regular file
// `replaced`, as far as this process may, as a file written over in place
// keeps them.
void KeepOwnerAndPermissions(const std::string& replaced, const std::string& result) {
  struct stat existing;
  if (stat(replaced.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return;
  if (chown(result.c_str(), existing.st_uid, existing.st_gid) != 0 &&
      chown(result.c_str(), static_cast<uid_t>(-1), existing.st_gid) != 0) {
    // Only root keeps another's owner, only a member the group: the
    // result is then this process's, with the permissions below.
  }
  chmod(result.c_str(), existing.st_mode & kPermissionBits);
}

// Of a name in a folder, at most kMaxNameLength bytes: its UTF-8 length.
size_t NameLength(wchar_t c) {
  const auto code = static_cast<unsigned long>(c);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Where the output really lies: the end of the chain of symbolic links
// that `path` starts, so that every link stays and the file at its end is
// replaced or made, as a plain write through the link would have done.
// False (errno ELOOP) for a chain that loops, or whose end is not the file
// the path opens (a link of /proc to a pipe or to a deleted file).
bool Placement(const std::string& path, std::string* placed) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat link;
    if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      struct stat opened, ended;
      if (stat(path.c_str(), &opened) == 0 &&
          (stat(current.c_str(), &ended) != 0 || opened.st_dev != ended.st_dev || opened.st_ino != ended.st_ino)) {
        break;
      }
      *placed = current;
      return true;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
    const size_t slash = current.rfind('/');
    const std::string folder = target[0] == '/' || slash == std::string::npos ? "" : current.substr(0, slash + 1);
    current = folder + std::string(target, static_cast<size_t>(length));
  }
  errno = ELOOP;
  return false;
}
#endif

// The longest start of `name` that is at most `room` long as the file
// system counts (NameLength).
std::wstring FittingName(const std::wstring& name, size_t room) {
  size_t length = 0, end = 0;
  while (end < name.size() && length + NameLength(name[end]) <= room) length += NameLength(name[end++]);
  return name.substr(0, end);
}

}  // namespace

PathKind KindOfPath(const char* path) {
#if defined(_WIN32)
  struct _stat64 status;
  if (_stat64(path, &status) != 0) return PathKind::kAbsent;
#else
  struct stat status;
  if (stat(path, &status) != 0) return PathKind::kAbsent;
#endif
  return KindOfMode(status.st_mode);
}

PathKind KindOfPath(const wchar_t* path) {
#if defined(_WIN32)
  struct _stat64 status;
  if (_wstat64(path, &status) != 0) return PathKind::kAbsent;
  return KindOfMode(status.st_mode);
#else
  std::string narrow;
  if (!NarrowPath(path, &narrow)) return PathKind::kAbsent;
  return KindOfPath(narrow.c_str());
#endif
}

const char* DescribePathKind(PathKind kind) {
  switch (kind) {
    case PathKind::kFolder:
      return "a folder";
    case PathKind::kPipe:
      return "a named pipe";
    case PathKind::kSocket:
      return "a socket";
    case PathKind::kDevice:
      return "a device";
    default:
      return "something other than a file";
  }
}

bool ExistingFileIsWritable(const wchar_t* path) {
  const int fd = OpenPath(path, kOpenExisting);
  if (fd < 0) return false;
  ClosePath(fd);
  return true;
}

wchar_t* CreateTemporaryBeside(const wchar_t* path) {
  static unsigned long serial = 0;
#if defined(_WIN32)
  const std::wstring whole(path);
  const int mode = 0;
#else
  std::string narrow;
  if (!NarrowPath(path, &narrow)) return nullptr;
  std::string placed;
  if (!Placement(narrow, &placed)) return nullptr;
  const mode_t mode = TemporaryMode(placed);
  std::vector<wchar_t> widened(placed.size() + 1);
  if (!WidenPath(placed.c_str(), widened.data(), widened.size())) return nullptr;
  const std::wstring whole(widened.data());
#endif
  const size_t slash = whole.find_last_of(kSeparators);
  const std::wstring folder = slash == std::wstring::npos ? L"" : whole.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
  if (name.empty()) return nullptr;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    wchar_t suffix[64];
    swprintf(suffix, 64, L".%lu-%lu.part", ProcessId(), ++serial);
    // "." + name + suffix must stay a name the file system takes.
    const std::wstring candidate = folder + L"." + FittingName(name, kMaxNameLength - 1 - wcslen(suffix)) + suffix;
    const int fd = CreatePath(candidate.c_str(), mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    ClosePath(fd);
    wchar_t* copy = new wchar_t[candidate.size() + 1];
    std::wmemcpy(copy, candidate.c_str(), candidate.size() + 1);
    return copy;
  }
  return nullptr;
}

bool ReplaceWithTemporary(const wchar_t* temporary, const wchar_t* path) {
#if defined(_WIN32)
  return MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  std::string from, to;
  if (!NarrowPath(temporary, &from) || !NarrowPath(path, &to)) return false;
  std::string placed;
  if (!Placement(to, &placed)) return false;
  KeepOwnerAndPermissions(placed, from);
  return rename(from.c_str(), placed.c_str()) == 0;
#endif
}

void RemoveFileIfPresent(const wchar_t* path) {
#if defined(_WIN32)
  _wunlink(path);
#else
  std::string narrow;
  if (NarrowPath(path, &narrow)) unlink(narrow.c_str());
#endif
}
