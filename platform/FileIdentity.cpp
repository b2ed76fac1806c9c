/*
 * Compares what the file system reports for each path: volume serial number and file index on
 * Windows, device and inode elsewhere. If either path cannot be queried the answer is false, so
 * two missing files do not count as the same.
 */
#include "platform/FileIdentity.h"

#if defined(_WIN32)
#include <windows.h>

namespace {
bool Identify(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 asks for attributes only, and the backup flag lets directories be opened too.
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(file, info);
  CloseHandle(file);
  return ok != 0;
}
}  // namespace

bool IsSameExistingFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!Identify(a, &ia) || !Identify(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

#else
#include <sys/stat.h>

bool IsSameExistingFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
#endif
