/*
 * Lets parsers walk a file through windows they cannot read past. A BoundedReader checks a request
 * against its window, then asks the shared ReadFile, which answers from a buffered block or
 * straight from disk. Copies and sub-readers share that ReadFile, and with it the buffers and the
 * interrupt state, while position and failure belong to each reader alone. NextBox and FindBox cut
 * a window into box payloads, and AnswerIndexOutcome turns a parser's outcome into its caller's
 * answer.
 */
#include "platform/media/BoundedReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/Interrupt.h"
#include "platform/media/FrameIndex.h"

namespace {

constexpr uint64_t kBlockBytes = 64u << 10;      // read ahead into the buffer
constexpr unsigned kStepsPerClockLook = 32;       // Stopped calls between looks at the clock
constexpr auto kInterruptInterval = std::chrono::milliseconds(10);

}  // namespace

// Copying is deleted because the destructor closes the descriptor. Nothing here is locked, so the
// readers over one file must stay on one thread.
class ReadFile {
 public:
  // Not blocking: a named pipe opens at once and is then refused as no
  // regular file.
  explicit ReadFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat status;
    if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
      size_ = static_cast<uint64_t>(status.st_size);
  }
  ~ReadFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  uint64_t size() const { return size_; }

  // [position, position + bytes) lies in the file: the caller checked.
  // Parsers walk a few tables side by side (sizes, offsets, runs): each
  // keeps a block of its own, the least recently used one is refilled.
  bool Read(uint64_t position, uint8_t* out, uint64_t bytes) {
    if (bytes > kBlockBytes) return ReadDirect(position, out, bytes);
    ++clock_;
    Block* block = nullptr;
    for (Block& b : blocks_) {
      // A hit needs the whole range in one block. With a block over 0 to 65536, 8 bytes at 65532
      // end at 65540 and miss, so a block is refilled starting at 65532.
      if (position >= b.start && position + bytes <= b.start + b.bytes.size()) {
        block = &b;
        break;
      }
    }
    if (block == nullptr) {
      block = &*std::min_element(blocks_, blocks_ + kBlocks,
                                 [](const Block& a, const Block& b) { return a.used < b.used; });
      const uint64_t fill = std::min(kBlockBytes, size_ - position);
      block->bytes.resize(static_cast<size_t>(fill));
      block->start = position;
      if (!ReadDirect(position, block->bytes.data(), fill)) {
        // An empty block matches no request, so a failed fill cannot be served later as data.
        block->bytes.clear();
        return false;
      }
    }
    block->used = clock_;
    std::memcpy(out, block->bytes.data() + (position - block->start), static_cast<size_t>(bytes));
    return true;
  }

  bool Stopped() {
    if (interrupted_) return true;
    // Only every 32nd call reads the clock, and the host is asked only when 10 ms have passed
    // since it was last asked.
    if (++steps_ < kStepsPerClockLook) return false;
    steps_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_look_ < kInterruptInterval) return false;
    last_look_ = now;
    interrupted_ = InterruptRequested();
    return interrupted_;
  }
  bool interrupted() const { return interrupted_; }

 private:
  bool ReadDirect(uint64_t position, uint8_t* out, uint64_t bytes) {
    for (uint64_t done = 0; done < bytes;) {
      const ssize_t got = pread(fd_, out + done, static_cast<size_t>(bytes - done), static_cast<off_t>(position + done));
      if (got < 0 && errno == EINTR) continue;
      // 0 means the file now ends sooner than its size at opening said. It counts as a failure,
      // since looping on would never finish.
      if (got <= 0) return false;
      done += static_cast<uint64_t>(got);
    }
    return true;
  }

  int fd_;
  uint64_t size_ = 0;
  struct Block {
    std::vector<uint8_t> bytes;
    uint64_t start = 0;
    uint64_t used = 0;
  };
  static constexpr int kBlocks = 4;
  Block blocks_[kBlocks];
  uint64_t clock_ = 0;
  unsigned steps_ = kStepsPerClockLook;  // the first call looks
  std::chrono::steady_clock::time_point last_look_{};
  bool interrupted_ = false;
};

BoundedReader::BoundedReader(std::shared_ptr<ReadFile> file, uint64_t begin, uint64_t end, bool ok)
    : file_(std::move(file)), begin_(begin), position_(begin), end_(end), ok_(ok) {}

BoundedReader BoundedReader::Open(const std::string& path) {
  auto file = std::make_shared<ReadFile>(path);
  const uint64_t size = file->size();
  return BoundedReader(std::move(file), 0, size, size > 0);
}

uint64_t BoundedReader::file_size() const { return file_ ? file_->size() : 0; }

bool BoundedReader::Bytes(void* out, uint64_t bytes) {
  if (bytes == 0) return ok_;
  // Has comes first: it is false for a failed reader, so a default one never dereferences its null
  // file_. position_ moves only after a full read.
  if (!Has(bytes) || !file_->Read(position_, static_cast<uint8_t*>(out), bytes)) {
    ok_ = false;
    return false;
  }
  position_ += bytes;
  return true;
}

// A failed read gives 0, as a stored 0 does, so callers tell the two apart by ok(). The buffer
// limits `bytes` to 8.
uint64_t BoundedReader::BigEndian(int bytes) {
  uint8_t b[8] = {};
  if (!Bytes(b, static_cast<uint64_t>(bytes))) return 0;
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | b[i];
  return value;
}

uint64_t BoundedReader::LittleEndian(int bytes) {
  uint8_t b[8] = {};
  if (!Bytes(b, static_cast<uint64_t>(bytes))) return 0;
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[i];
  return value;
}

uint8_t BoundedReader::U8() { return static_cast<uint8_t>(BigEndian(1)); }
uint16_t BoundedReader::Le16() { return static_cast<uint16_t>(LittleEndian(2)); }
uint32_t BoundedReader::Le32() { return static_cast<uint32_t>(LittleEndian(4)); }
uint64_t BoundedReader::Le64() { return LittleEndian(8); }
uint32_t BoundedReader::Be32() { return static_cast<uint32_t>(BigEndian(4)); }
uint64_t BoundedReader::Be64() { return BigEndian(8); }

bool BoundedReader::Skip(uint64_t bytes) {
  if (!Has(bytes)) {
    ok_ = false;
    return false;
  }
  position_ += bytes;
  return true;
}

bool BoundedReader::Seek(uint64_t position) {
  if (!ok_ || position < begin_ || position > end_) {
    ok_ = false;
    return false;
  }
  position_ = position;
  return true;
}

BoundedReader BoundedReader::Take(uint64_t bytes) {
  if (!Has(bytes)) {
    ok_ = false;
    return BoundedReader(file_, 0, 0, false);
  }
  BoundedReader part(file_, position_, position_ + bytes, true);
  position_ += bytes;
  return part;
}

BoundedReader BoundedReader::Window(uint64_t position, uint64_t bytes) const {
  // `bytes` is compared with end_ - position, which cannot wrap once position <= end_ holds,
  // whereas position + bytes could. A misfit fails only the returned reader.
  const bool fits = ok_ && position >= position_ && position <= end_ && bytes <= end_ - position;
  return fits ? BoundedReader(file_, position, position + bytes, true) : BoundedReader(file_, 0, 0, false);
}

bool BoundedReader::Fits(uint64_t count, uint64_t entry_bytes) const {
  // Dividing avoids the overflow of count * entry_bytes: 100 remaining bytes hold 100 / 16 = 6
  // entries of 16, so 7 are refused.
  return ok_ && (entry_bytes == 0 || count <= remaining() / entry_bytes);
}

bool BoundedReader::Stopped() { return !ok_ || (file_ && file_->Stopped()); }

bool BoundedReader::interrupted() const { return file_ && file_->interrupted(); }

bool NextBox(BoundedReader* parent, BoxFormat format, Box* box) {
  if (!parent->ok() || parent->remaining() == 0) return false;
  if (format == BoxFormat::kRiff) {
    // The last box's pad byte may be missing, and so may a few stray bytes.
    if (parent->remaining() < 8) return false;
    // Read high byte first, unlike the size after it, so that ids compare equal to FourCc's
    // values.
    box->type = parent->Be32();
    const uint64_t size = parent->Le32();
    box->payload = parent->Take(size);
    // The size excludes the pad byte: a payload of 5 takes up 6. After a failed Take remaining()
    // is 0, so nothing is skipped.
    if (size % 2 != 0 && parent->remaining() > 0) parent->Skip(1);
    return box->payload.ok();
  }
  // Taken before the header is read, since an MP4 size counts its own header.
  const uint64_t available = parent->remaining();
  uint64_t size = parent->Be32();
  box->type = parent->Be32();
  uint64_t header = 8;
  if (size == 1) {
    size = parent->Be64();
    header = 16;
  } else if (size == 0) {
    size = available;
  }
  // A size below its header would wrap in size - header: 4 - 8 would become a huge unsigned
  // payload.
  if (!parent->ok() || size < header || size > available) {
    parent->Fail();
    return false;
  }
  box->payload = parent->Take(size - header);
  return box->payload.ok();
}

bool FindBox(BoundedReader parent, BoxFormat format, uint32_t type, Box* box) {
  while (NextBox(&parent, format, box))
    if (box->type == type) return true;
  return false;
}

bool AnswerIndexOutcome(IndexOutcome outcome, FrameIndex* index) {
  switch (outcome) {
    case IndexOutcome::kIndexed:
      return true;
    case IndexOutcome::kInterrupted:
      *index = FrameIndex();
      // The fresh index drops whatever was read so far, so the error never comes with half an
      // index.
      index->error = kInterruptedText;
      return true;
    case IndexOutcome::kTooLate:
      *index = FrameIndex();
      index->error = kTooLateText;
      return true;
    case IndexOutcome::kLeftToPass:
      return false;
  }
  return false;
}
