// The frame store file format (docs/frame-store.md): a 32-byte header, a
// table of 64-bit frame offsets, then one zlib stream per frame. Encoding
// of the header and a strict check of header and table against the file.
// Plain C++ over C streams, so every opener reads stores alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr char kStoreMagic[8] = {'M', 'V', 'X', 'S', 'T', 'O', 'R', 'E'};
constexpr uint32_t kStoreVersion = 1;
constexpr size_t kStoreHeaderSize = 32;

enum class StoreKind : uint32_t {
  kRgb8 = 0,     // 8-bit RGB pixels, interleaved, rows top to bottom
  kBayer16 = 1,  // 16-bit little-endian raw Bayer samples, rows top to bottom
};

struct StoreShape {
  StoreKind kind;
  int32_t width;
  int32_t height;
  int32_t frame_count;
};

// Bytes one frame inflates to: W x H x 3 (RGB) or W x H x 2 (Bayer).
uint64_t StoreRawSize(const StoreShape& shape);
// Bytes of the delivered RGB frame: W x H x 3.
uint64_t StoreOutputSize(const StoreShape& shape);
// Byte offset of frame 0's data: header plus offset table.
uint64_t StoreDataStart(int32_t frame_count);

// Empty when the shape can be stored and read (positive sizes, a frame of
// fewer than 4 GiB), else what is wrong with it.
std::string CheckStoreShape(const StoreShape& shape);

void EncodeStoreHeader(const StoreShape& shape, uint8_t header[kStoreHeaderSize]);
void EncodeStoreOffset(int64_t offset, uint8_t bytes[8]);

// True when the file starts with the store's magic. Leaves the position at
// the start of the file.
bool HasStoreMagic(FILE* file);

// Reads and checks the header and the offset table of an open store: magic,
// version, kind, sizes, offsets within the file and never decreasing, every
// frame shorter than 4 GiB. `longest_frame` is the length of the longest
// frame, the last one running to the end of the file. False with the
// reason in `why` otherwise; a bad table entry is found before the rest of
// the table is read.
bool ReadStoreLayout(FILE* file, StoreShape* shape, std::vector<int64_t>* offsets, uint64_t* longest_frame,
                     std::string* why);
