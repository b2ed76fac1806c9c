// Frame store writer over a temporary file: frames are compressed one at a
// time into one reused buffer, the offset table is written last.
#include "opener/FrameStoreWriter.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "platform/WidePath.h"

namespace {

constexpr int kCompressionLevel = 6;

// The temporary file beside the store, as a conversion's output has one:
// a symbolic link stays a link, a replaced store keeps its permissions.
// Removed on destruction unless committed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : target_(target) {}
  ~TemporaryFile() {
    if (file_ != nullptr) fclose(file_);
    if (name_ != nullptr && !committed_) RemoveFileIfPresent(name_);
    delete[] name_;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Create() {
    std::vector<wchar_t> wide(target_.size() + 1);
    if (!WidenPath(target_.c_str(), wide.data(), wide.size())) {
      errno = EILSEQ;
      return false;
    }
    target_w_.assign(wide.data());
    name_ = CreateTemporaryBeside(target_w_.c_str());
    if (name_ != nullptr) file_ = OpenWidePath(name_, "wb");
    return file_ != nullptr;
  }
  FILE* file() const { return file_; }
  // Flushes, closes and renames onto the target.
  bool Commit() {
    FILE* file = file_;
    file_ = nullptr;
    const bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (fclose(file) != 0 || !flushed) return false;
    if (!ReplaceWithTemporary(name_, target_w_.c_str())) return false;
    committed_ = true;
    return true;
  }

 private:
  std::string target_;
  std::wstring target_w_;
  wchar_t* name_ = nullptr;
  FILE* file_ = nullptr;
  bool committed_ = false;
};

std::string Failure(const char* what, const std::string& path) {
  return std::string(what) + " '" + path + "': " + strerror(errno);
}

}  // namespace

bool WriteFrameStore(const std::string& path, const StoreShape& shape, const std::vector<bool>& empty_frames,
                     const FrameSource& source, std::string* why) {
  *why = CheckStoreShape(shape);
  if (!why->empty()) return false;

  const uLong raw_size = static_cast<uLong>(StoreRawSize(shape));
  const uLong packed_capacity = compressBound(raw_size);
  std::unique_ptr<uint8_t[]> raw(new uint8_t[raw_size]);
  std::unique_ptr<uint8_t[]> packed(new uint8_t[packed_capacity]);
  std::vector<uint8_t> table(8 * static_cast<size_t>(shape.frame_count));

  TemporaryFile temporary(path);
  if (!temporary.Create()) {
    *why = Failure("cannot create a temporary file beside", path);
    return false;
  }
  FILE* file = temporary.file();
  uint8_t header[kStoreHeaderSize];
  EncodeStoreHeader(shape, header);
  // The table is written twice: as room now, with the offsets at the end.
  if (fwrite(header, sizeof header, 1, file) != 1 || (!table.empty() && fwrite(table.data(), table.size(), 1, file) != 1)) {
    *why = Failure("cannot write", path);
    return false;
  }

  uint64_t offset = StoreDataStart(shape.frame_count);
  for (int32_t n = 0; n < shape.frame_count; ++n) {
    EncodeStoreOffset(static_cast<int64_t>(offset), &table[8 * static_cast<size_t>(n)]);
    if (empty_frames[static_cast<size_t>(n)]) continue;
    source(n, raw.get());
    uLongf packed_length = packed_capacity;
    if (compress2(packed.get(), &packed_length, raw.get(), raw_size, kCompressionLevel) != Z_OK ||
        packed_length > UINT32_MAX) {
      *why = "cannot compress frame " + std::to_string(n) + " for '" + path + "'";
      return false;
    }
    if (fwrite(packed.get(), packed_length, 1, file) != 1) {
      *why = Failure("cannot write", path);
      return false;
    }
    offset += packed_length;
  }

  if (!table.empty() &&
      (fseeko(file, static_cast<off_t>(kStoreHeaderSize), SEEK_SET) != 0 || fwrite(table.data(), table.size(), 1, file) != 1)) {
    *why = Failure("cannot write", path);
    return false;
  }
  if (!temporary.Commit()) {
    *why = Failure("cannot complete", path);
    return false;
  }
  return true;
}
