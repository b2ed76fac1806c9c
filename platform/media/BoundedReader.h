// The one reader through which the container index readers (Mp4Index,
// AviIndex) read a file that anyone may have written. A reader is a window
// [begin, end) of the file: every read, skip and box it hands out is checked
// against the bytes that remain in its window, windows nest (a box's
// payload never reaches past its parent's), and the first read that does
// not fit fails the reader for good, so parsers test once after a run of
// reads instead of doing their own bounds arithmetic. Sizes and counts are
// 64-bit; `Fits` checks a count times an entry size before anything is
// multiplied or allocated. Loops over a file's tables ask `Stopped` as they
// go: it takes the user's interrupt request at most every few milliseconds.
// Limit: reads are buffered in four blocks of 64 KiB per file; walking more
// than four far-apart places at once costs a read of the disk each time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FrameIndex;

// A four-character code as the file stores it, first character highest
// (box types and RIFF chunk ids alike).
constexpr uint32_t FourCc(const char (&name)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// Entries of an index, at most: every frame takes at least this many bytes
// of the file (its data, its index entry or its chunk header), so an index
// that claims more frames than the file's size allows is refused before
// anything is allocated for it.
constexpr uint64_t kFileBytesPerFrame = 4;
// Timestamps in nanoseconds stay below this after every scale and offset,
// which leaves room for the seek arithmetic to add and subtract two of them.
constexpr int64_t kMaxTimestampNs = int64_t{1} << 62;

// Why an open stopped or a file was refused, in the index readers' words
// and the demuxing pass's alike: the user interrupted, the file's times
// pass the range, or its index lists its data more than once.
constexpr char kInterruptedText[] = "opening was interrupted (Ctrl-C)";
// Times past kMaxTimestampNs, which no real file has.
constexpr char kTooLateText[] = "its timestamps lie beyond 146 years";
constexpr char kRepeatedDataText[] =
    "its index counts the same data again and again: its frames hold more bytes than the file";

// The opened file, shared by all readers over it: its size, its buffered
// blocks, and whether the user has asked to stop.
class ReadFile;

class BoundedReader {
 public:
  BoundedReader() = default;  // failed
  // A reader over the whole file `path`; failed when it cannot be opened.
  static BoundedReader Open(const std::string& path);

  bool ok() const { return ok_; }
  uint64_t position() const { return position_; }
  uint64_t end() const { return end_; }
  uint64_t remaining() const { return ok_ ? end_ - position_ : 0; }
  uint64_t file_size() const;

  uint8_t U8();
  uint16_t Le16();
  uint32_t Le32();
  uint64_t Le64();
  uint32_t Be32();
  uint64_t Be64();
  // Copies `bytes` bytes; false (and the reader failed) past the window.
  bool Bytes(void* out, uint64_t bytes);
  bool Skip(uint64_t bytes);
  // Moves to `position` of the file, which must lie in the window (back
  // to its start too).
  bool Seek(uint64_t position);
  // A reader over the next `bytes` of this one, which skips them; failed
  // when they do not all remain.
  BoundedReader Take(uint64_t bytes);
  // A reader over [position, position + bytes) of the file, which must lie
  // in this one's window; this reader does not move.
  BoundedReader Window(uint64_t position, uint64_t bytes) const;
  // Whether `count` entries of `entry_bytes` each remain, without overflow.
  bool Fits(uint64_t count, uint64_t entry_bytes) const;
  // True once the user has asked to stop (then for good) or the reader
  // failed; asks the host every few milliseconds at most, so a loop may
  // call it on every entry.
  bool Stopped();
  bool interrupted() const;
  void Fail() { ok_ = false; }

 private:
  BoundedReader(std::shared_ptr<ReadFile> file, uint64_t begin, uint64_t end, bool ok);
  bool Has(uint64_t bytes) const { return ok_ && bytes <= end_ - position_; }
  uint64_t BigEndian(int bytes);
  uint64_t LittleEndian(int bytes);

  std::shared_ptr<ReadFile> file_;
  uint64_t begin_ = 0, position_ = 0, end_ = 0;
  bool ok_ = false;
};

// How a container frames its boxes: MP4 (32-bit big-endian size first,
// size 1: a 64-bit size follows, size 0: to the end) or RIFF (id first,
// 32-bit little-endian payload size, padded to an even size).
enum class BoxFormat { kMp4, kRiff };

struct Box {
  uint32_t type = 0;
  BoundedReader payload;  // a window over the box's payload
};

// The next box of `parent`, which moves past it (and its pad byte); false
// at the end of `parent` or on a box that overruns it (then `parent` has
// failed). A RIFF list's form type stays the first four payload bytes.
bool NextBox(BoundedReader* parent, BoxFormat format, Box* box);
// The first box of type `type` among `parent`'s, from its start; false
// when none is found or a box overruns.
bool FindBox(BoundedReader parent, BoxFormat format, uint32_t type, Box* box);

// How a container's own index reader ended.
enum class IndexOutcome { kIndexed, kLeftToPass, kInterrupted, kTooLate };
// An index reader's answer for `outcome`: true with `index` as read, or
// emptied with the reason (the interrupt, times past 2^62 ns); false to
// leave the file to the demuxing pass.
bool AnswerIndexOutcome(IndexOutcome outcome, FrameIndex* index);
