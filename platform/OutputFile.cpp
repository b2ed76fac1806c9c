#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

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

#if defined(_WIN32)
using StatRecord = struct _stat64;
int StatWide(const wchar_t* path, StatRecord* status) { return _wstat64(path, status); }
PathKind KindOfMode(unsigned mode) {
  if ((mode & _S_IFMT) == _S_IFREG) return PathKind::kRegular;
  if ((mode & _S_IFMT) == _S_IFDIR) return PathKind::kFolder;
  if ((mode & _S_IFMT) == _S_IFIFO) return PathKind::kPipe;
  if ((mode & _S_IFMT) == _S_IFCHR) return PathKind::kDevice;
  return PathKind::kOther;
}
#else
PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISFIFO(mode)) return PathKind::kPipe;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  return PathKind::kOther;
}
#endif

// Opens `path` with open-style flags: the C runtime's wide open on Windows,
// the path's bytes elsewhere. -1 on failure.
int OpenPath(const wchar_t* path, int flags) {
#if defined(_WIN32)
  return _wopen(path, flags | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  std::string narrow;
  if (!NarrowPath(path, &narrow)) return -1;
  return open(narrow.c_str(), flags | O_CLOEXEC, 0666);
#endif
}

unsigned long ProcessId() {
#if defined(_WIN32)
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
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
  StatRecord status;
  if (StatWide(path, &status) != 0) return PathKind::kAbsent;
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
    case PathKind::kAbsent:
      return "missing";
    case PathKind::kRegular:
      return "a regular file";
    case PathKind::kOther:
      break;
  }
  return "not a regular file";
}

bool ExistingFileIsWritable(const wchar_t* path) {
#if defined(_WIN32)
  const int fd = OpenPath(path, _O_WRONLY);
#else
  // Without blocking, should the file have become a pipe since it was judged.
  const int fd = OpenPath(path, O_WRONLY | O_NONBLOCK);
#endif
  if (fd < 0) return false;
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
  return true;
}

wchar_t* CreateTemporaryBeside(const wchar_t* path) {
  static unsigned long serial = 0;
  const std::wstring whole(path);
  const size_t slash = whole.find_last_of(
#if defined(_WIN32)
      L"/\\:"
#else
      L"/"
#endif
  );
  const std::wstring folder = slash == std::wstring::npos ? L"" : whole.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
  if (name.empty()) return nullptr;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    wchar_t suffix[64];
    swprintf(suffix, 64, L".%lu-%lu.part", ProcessId(), ++serial);
    const std::wstring candidate = folder + L"." + name + suffix;
#if defined(_WIN32)
    const int fd = OpenPath(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL);
#else
    const int fd = OpenPath(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL);
#endif
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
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
  return rename(from.c_str(), to.c_str()) == 0;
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
