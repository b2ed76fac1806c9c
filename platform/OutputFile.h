// The file-system steps that keep a conversion from destroying or faking a
// file: what a path names (judged without opening it, so a named pipe never
// blocks the caller), a writability check that leaves an existing file as
// it is, the hidden temporary file beside the output that the conversion
// writes, and its rename over the output once the conversion completed.
// Limit: the temporary file must lie in the output's own folder, so that
// the rename replaces the output in one step.
#pragma once

#include <cstddef>

enum class PathKind { kAbsent, kRegular, kFolder, kPipe, kSocket, kDevice, kOther };

// What `path` names, following symbolic links; kAbsent also when the path
// cannot be examined (the open that follows then says why).
PathKind KindOfPath(const char* path);
PathKind KindOfPath(const wchar_t* path);

// "a folder", "a named pipe", ...: the words for a kind that is not a
// regular file, for messages.
const char* DescribePathKind(PathKind kind);

// True when the existing regular file `path` opens for writing. The file
// is neither truncated nor written.
bool ExistingFileIsWritable(const wchar_t* path);

// Creates a new, empty temporary file beside `path` (same folder, a hidden
// name ending in ".part", unique to this process and call, cut to fit the
// file system's limit on a name; no more open to others than a file it
// will replace) and returns its name in a buffer of new[]'d wide
// characters, or null when it cannot be created. Where `path` is a
// symbolic link, beside the file its chain of links ends at (which need
// not exist yet); a chain that loops is refused.
wchar_t* CreateTemporaryBeside(const wchar_t* path);

// Renames `temporary` over `path` (replacing a file there, or the file a
// symbolic link there leads to, whose owner, group and permissions the result
// keeps where this process may set them); false if the rename failed,
// `temporary` then still exists.
bool ReplaceWithTemporary(const wchar_t* temporary, const wchar_t* path);

// Removes the file `path` if it exists; a missing file is no error.
void RemoveFileIfPresent(const wchar_t* path);
