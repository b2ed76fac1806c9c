// Linux side of the Windows tests: writes frame stores with the opener's
// writer, reads every frame of them in every pixel layout with the Linux
// build of the core (what movexGrab.mex returns: frame_buffer's bytes as
// doubles) and writes the mexhost script that asks movexGrab.mexw32 or .mexw64 for
// the same frames under Wine.
//
//   movex_win_fixtures DIR MEX
//   movex_win_fixtures graph DIR MEX VIDEO RGB24_FRAMES WIDTH HEIGHT COUNT
//
// DIR gets the stores, expect/NAME-LAYOUT-FRAME.bin and stores.script; the
// script saves Wine's results as got/NAME-LAYOUT-FRAME.bin. The graph form
// takes a video's frames as decoded on Linux (interleaved RGB, top row
// first) and writes what movexGrab must return for each layout, from plain
// loops over the definition of each layout, plus graph.script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framegrabber/AviHeader.h"
#include "framegrabber/VidHeader.h"
#include "opener/FrameStoreWriter.h"
#include "opener/StoreOpener.h"

namespace {

struct StoreCase {
  const char* name;
  StoreShape shape;
  std::vector<bool> empty_frames;
};

// Deterministic bytes that differ per frame and per position.
uint8_t NoiseByte(uint32_t frame, uint32_t index) {
  uint32_t x = frame * 0x9E3779B9u ^ (index + 1) * 0x85EBCA6Bu;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return static_cast<uint8_t>(x);
}

void FillFrame(const StoreShape& shape, int32_t frame, uint8_t* raw) {
  const uint64_t size = StoreRawSize(shape);
  for (uint64_t i = 0; i < size; ++i) raw[i] = NoiseByte(static_cast<uint32_t>(frame), static_cast<uint32_t>(i));
  if (shape.kind == StoreKind::kBayer16) {
    // 12-bit sensor samples, little-endian: the high nibble stays clear.
    for (uint64_t i = 1; i < size; i += 2) raw[i] &= 0x0F;
  }
}

bool WriteDoubles(const std::string& path, const uint8_t* bytes, size_t count) {
  std::vector<double> values(bytes, bytes + count);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = count == 0 || fwrite(values.data(), sizeof(double) * count, 1, file) == 1;
  return fclose(file) == 0 && ok;
}

// Frame bytes in `layout` from interleaved RGB, top row first.
std::vector<uint8_t> InLayout(const uint8_t* rgb, int32_t width, int32_t height, int32_t layout) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  std::vector<uint8_t> out(w * h * 3);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 3; ++c) {
        const uint8_t value = rgb[3 * (y * w + x) + c];
        if (layout == Planar) out[c * w * h + x * h + y] = value;
        if (layout == Rgb) out[3 * (y * w + x) + c] = value;
        if (layout == Bgr) out[3 * (y * w + x) + (2 - c)] = value;
      }
  return out;
}

int GraphFixtures(char** argv) {
  const std::string dir = argv[2];
  const int32_t width = std::atoi(argv[6]);
  const int32_t height = std::atoi(argv[7]);
  const int32_t count = std::atoi(argv[8]);
  const size_t frame_size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  std::vector<uint8_t> frames(frame_size * static_cast<size_t>(count));
  FILE* raw = fopen(argv[5], "rb");
  const bool read = raw != nullptr && fread(frames.data(), frames.size(), 1, raw) == 1;
  if (raw != nullptr) fclose(raw);
  if (!read || count < 2) {
    fprintf(stderr, "movex_win_fixtures: cannot read %d frames from %s\n", count, argv[5]);
    return 1;
  }
  // A stale frame must not pass for the sought one.
  for (int32_t a = 0; a < count; ++a)
    for (int32_t b = a + 1; b < count; ++b)
      if (std::memcmp(&frames[frame_size * a], &frames[frame_size * b], frame_size) == 0) {
        fprintf(stderr, "movex_win_fixtures: frames %d and %d of the video are equal\n", a, b);
        return 1;
      }
  FILE* script = fopen((dir + "/graph.script").c_str(), "w");
  if (script == nullptr) return 1;
  fprintf(script, "mex movexGrab %s\n", argv[3]);
  // Out of order, backwards and repeated: every fetch seeks.
  const std::vector<int32_t> order = {0, count - 1, 1, count / 2, 1, 0, count - 2};
  for (int32_t layout = Planar; layout <= Bgr; ++layout) {
    fprintf(script, "graph g%d %s %d\n", layout, argv[4], layout);
    for (int32_t frame = 0; frame < count; ++frame) {
      const std::string id = "graph-" + std::to_string(layout) + "-" + std::to_string(frame);
      const std::vector<uint8_t> bytes = InLayout(&frames[frame_size * frame], width, height, layout);
      if (!WriteDoubles(dir + "/expect/" + id + ".bin", bytes.data(), bytes.size())) return 1;
    }
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string id = "graph-" + std::to_string(layout) + "-" + std::to_string(order[i]);
      fprintf(script, "double f %d\ncall movexGrab 1 g%d f\nsave 0 got/%s-%u.bin\n", order[i], layout, id.c_str(),
              static_cast<unsigned>(i));
    }
    fprintf(script, "release g%d\n", layout);
  }
  fprintf(script, "leaks\n");
  fclose(script);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && std::string(argv[1]) == "graph") return GraphFixtures(argv);
  if (argc != 3) {
    fprintf(stderr,
            "usage: movex_win_fixtures DIR MEX\n"
            "       movex_win_fixtures graph DIR MEX VIDEO RGB24_FRAMES WIDTH HEIGHT COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<StoreCase> stores = {
      // Odd sizes: rows are not multiples of 4 bytes; frame 2 is empty.
      {"rgb", {StoreKind::kRgb8, 7, 5, 4}, {false, false, true, false}},
      {"bayer", {StoreKind::kBayer16, 8, 6, 3}, {false, false, false}},
      // The width at which the demosaic takes its other pattern.
      {"bayer1600", {StoreKind::kBayer16, 1600, 4, 2}, {false, false}},
  };

  FILE* script = fopen((dir + "/stores.script").c_str(), "w");
  if (script == nullptr) {
    fprintf(stderr, "movex_win_fixtures: cannot write %s/stores.script\n", dir.c_str());
    return 1;
  }
  fprintf(script, "mex movexGrab %s\n", argv[2]);
  int saved = 0;
  for (const StoreCase& store : stores) {
    const std::string path = dir + "/" + store.name + ".store";
    std::string why;
    const StoreShape shape = store.shape;
    if (!WriteFrameStore(path, shape, store.empty_frames,
                         [&shape](int32_t frame, uint8_t* raw) { FillFrame(shape, frame, raw); }, &why)) {
      fprintf(stderr, "movex_win_fixtures: %s: %s\n", path.c_str(), why.c_str());
      return 1;
    }
    for (int32_t layout = Planar; layout <= Bgr; ++layout) {
      std::vector<uint8_t> storage(sizeof(AviHeader) + sizeof(double));
      AviHeader* record = reinterpret_cast<AviHeader*>(storage.data());
      std::memset(static_cast<void*>(record), 0, sizeof(AviHeader));
      if (!OpenFrameStore(path.c_str(), layout, record, &why)) {
        fprintf(stderr, "movex_win_fixtures: open %s: %s\n", path.c_str(), why.c_str());
        return 1;
      }
      const std::string handle = std::string("h_") + store.name + "_" + std::to_string(layout);
      fprintf(script, "store %s %s.store %d\n", handle.c_str(), store.name, layout);
      // Frames out of order, so every read seeks.
      std::vector<int32_t> order;
      for (int32_t f = shape.frame_count - 1; f >= 0; --f) order.push_back(f);
      for (int32_t frame : order) {
        if (record->GetFrame(frame) != FrameFetch::kDelivered) {
          fprintf(stderr, "movex_win_fixtures: %s frame %d not delivered\n", path.c_str(), frame);
          return 1;
        }
        const std::string id = std::string(store.name) + "-" + std::to_string(layout) + "-" + std::to_string(frame);
        const size_t count = static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height) * 3;
        if (!WriteDoubles(dir + "/expect/" + id + ".bin", record->frame_buffer, count)) {
          fprintf(stderr, "movex_win_fixtures: cannot write expect/%s.bin\n", id.c_str());
          return 1;
        }
        fprintf(script, "double f %d\ncall movexGrab 1 %s f\nsave 0 got/%s.bin\n", frame, handle.c_str(), id.c_str());
        ++saved;
      }
      fprintf(script, "release %s\n", handle.c_str());
      // What the opener made, freed here without the graph side's teardown
      // (this tool links no media layer).
      int64_t* offsets = record->vid_header->frame_offsets;
      delete record->vid_header;
      delete[] offsets;
      delete[] record->frame_buffer;
      delete[] record->message_buffer;
    }
  }
  fprintf(script, "leaks\n");
  fclose(script);
  printf("%d frames\n", saved);
  return 0;
}
