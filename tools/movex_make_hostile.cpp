// Writes the hostile files the index readers must refuse or read within
// bounds, made from a small real file that ffmpeg wrote (SEED): MP4 files
// whose sample tables claim far more than the file holds or list one
// sample's data again and again, an MP4 file whose times pass 2^63 ns once
// scaled, AVI files whose index counts the same data again and again or
// whose chunks are all empty or all outside the file.
// Usage: movex_make_hostile KIND OUT [SEED]
//   mp4-tracks    SEED.mp4: 40 video tracks of 64 M samples each, then the real one; 64 MiB
//   mp4-stts      SEED.mp4: the track's stts one entry of 64 M samples; 64 MiB
//   mp4-timescale SEED.mp4: mdhd timescale 1, 2^30 s per sample, an edit of 2^40 s
//   mp4-repeat    SEED.mp4: 128 Ki samples, every one the first sample's data again
//   mp4-bigbox    a top-level box whose 64-bit size is 2^64 - 8 (32 bytes, no SEED)
//   avi-super     SEED.avi: an OpenDML super index pointing 1,024 times at one ix00 of 65,536 entries
//   avi-empty     SEED.avi: every video chunk empty, listed in idx1
//   avi-past      SEED.avi: every idx1 entry pointing past the file's end
//   avi-repeat    SEED.avi: an idx1 of 32,768 entries, every one the first chunk
// Limit: SEED.mp4 must have its moov last (ffmpeg's default) and its video
// track first; SEED.avi one video stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kPaddedSize = 64ull << 20;
constexpr uint32_t kHostileSamples = 64u << 20;
constexpr int kHostileTracks = 40;
constexpr uint32_t kRepeatedSamples = 1u << 17;
constexpr uint32_t kRepeatedEntries = 1u << 15;
constexpr uint32_t kSuperEntries = 1024;
constexpr uint32_t kStandardEntries = 65536;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "movex_make_hostile: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

uint32_t Be32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}
std::string Be32Bytes(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}
std::string Be64Bytes(uint64_t v) { return Be32Bytes(static_cast<uint32_t>(v >> 32)) + Be32Bytes(static_cast<uint32_t>(v)); }
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
std::string Le16Bytes(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32Bytes(uint32_t v) { return Le16Bytes(static_cast<uint16_t>(v)) + Le16Bytes(static_cast<uint16_t>(v >> 16)); }
std::string Le64Bytes(uint64_t v) { return Le32Bytes(static_cast<uint32_t>(v)) + Le32Bytes(static_cast<uint32_t>(v >> 32)); }

// ---- MP4: a box tree, edited and written back with 32-bit sizes ----

struct Box {
  std::string type;
  std::string payload;  // leaves only
  std::vector<Box> children;
  bool container = false;
};

bool IsContainer(const std::string& type) {
  return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "edts" ||
         type == "dinf";
}

std::vector<Box> ParseBoxes(const std::string& bytes) {
  std::vector<Box> boxes;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t size = Be32(bytes, at);
    if (size < 8 || size > bytes.size() - at) Fail("seed box out of bounds");
    Box box;
    box.type = bytes.substr(at + 4, 4);
    box.container = IsContainer(box.type);
    const std::string payload = bytes.substr(at + 8, size - 8);
    if (box.container)
      box.children = ParseBoxes(payload);
    else
      box.payload = payload;
    boxes.push_back(box);
    at += size;
  }
  return boxes;
}

std::string Write(const Box& box) {
  std::string payload = box.payload;
  if (box.container)
    for (const Box& child : box.children) payload += Write(child);
  return Be32Bytes(static_cast<uint32_t>(payload.size() + 8)) + box.type + payload;
}

Box* Child(Box* box, const std::string& type) {
  for (Box& child : box->children)
    if (child.type == type) return &child;
  Fail("seed lacks " + type);
}

Box* Path(Box* box, const std::vector<std::string>& types) {
  for (const std::string& type : types) box = Child(box, type);
  return box;
}

Box Leaf(const std::string& type, const std::string& payload) {
  Box box;
  box.type = type;
  box.payload = payload;
  return box;
}

// An stts of one entry.
std::string OneEntryStts(uint32_t samples, uint32_t delta) {
  return std::string(4, '\0') + Be32Bytes(1) + Be32Bytes(samples) + Be32Bytes(delta);
}

void WriteMp4(const std::string& out, const std::string& seed_path, const std::string& kind) {
  const std::string seed = ReadAll(seed_path);
  const size_t moov_at = seed.rfind("moov") - 4;
  if (moov_at + Be32(seed, moov_at) != seed.size()) Fail("the seed's moov is not last");
  std::vector<Box> top = ParseBoxes(seed.substr(moov_at));
  Box& moov = top.at(0);
  Box* trak = Child(&moov, "trak");
  Box* stbl = Path(trak, {"mdia", "minf", "stbl"});
  bool padded = true;
  if (kind == "mp4-tracks") {
    Box hostile = *trak;
    *Child(Path(&hostile, {"mdia", "minf", "stbl"}), "stts") = Leaf("stts", OneEntryStts(kHostileSamples, 1));
    const size_t real = static_cast<size_t>(trak - moov.children.data());
    moov.children.insert(moov.children.begin() + static_cast<std::ptrdiff_t>(real), kHostileTracks, hostile);
  } else if (kind == "mp4-stts") {
    *Child(stbl, "stts") = Leaf("stts", OneEntryStts(kHostileSamples, Be32(Child(stbl, "stts")->payload, 12)));
  } else if (kind == "mp4-repeat") {
    padded = false;
    const uint32_t first_size = Be32(Child(stbl, "stsz")->payload, 4) != 0 ? Be32(Child(stbl, "stsz")->payload, 4)
                                                                          : Be32(Child(stbl, "stsz")->payload, 12);
    const uint32_t first_offset = Be32(Child(stbl, "stco")->payload, 8);
    const uint32_t delta = Be32(Child(stbl, "stts")->payload, 12);
    std::string stco = std::string(4, '\0') + Be32Bytes(kRepeatedSamples);
    for (uint32_t k = 0; k < kRepeatedSamples; ++k) stco += Be32Bytes(first_offset);
    stbl->children.erase(std::remove_if(stbl->children.begin(), stbl->children.end(),
                                        [](const Box& b) { return b.type == "stss" || b.type == "ctts"; }),
                         stbl->children.end());
    *Child(stbl, "stts") = Leaf("stts", OneEntryStts(kRepeatedSamples, delta));
    *Child(stbl, "stsz") = Leaf("stsz", std::string(4, '\0') + Be32Bytes(first_size) + Be32Bytes(kRepeatedSamples));
    *Child(stbl, "stsc") = Leaf("stsc", std::string(4, '\0') + Be32Bytes(1) + Be32Bytes(1) + Be32Bytes(1) + Be32Bytes(1));
    *Child(stbl, "stco") = Leaf("stco", stco);
    // Durations that agree: no edit or track length stops the demuxer early.
    const uint64_t media_duration = uint64_t{kRepeatedSamples} * delta;
    Box* mdhd = Path(trak, {"mdia", "mdhd"});
    if (mdhd->payload[0] != 0) Fail("the seed's mdhd is not version 0");
    mdhd->payload.replace(16, 4, Be32Bytes(static_cast<uint32_t>(media_duration)));
    trak->children.erase(std::remove_if(trak->children.begin(), trak->children.end(),
                                        [](const Box& b) { return b.type == "edts"; }),
                         trak->children.end());
    Box* mvhd = Child(&moov, "mvhd");
    const uint64_t movie_duration = media_duration * Be32(mvhd->payload, 12) / Be32(mdhd->payload, 12);
    mvhd->payload.replace(16, 4, Be32Bytes(static_cast<uint32_t>(movie_duration)));
    Child(trak, "tkhd")->payload.replace(20, 4, Be32Bytes(static_cast<uint32_t>(movie_duration)));
  } else {  // mp4-timescale
    padded = false;
    Box* mdhd = Path(trak, {"mdia", "mdhd"});
    if (mdhd->payload[0] != 0) Fail("the seed's mdhd is not version 0");
    mdhd->payload.replace(12, 4, Be32Bytes(1));
    Box* stts = Child(stbl, "stts");
    const uint32_t entries = Be32(stts->payload, 4);
    for (uint32_t e = 0; e < entries; ++e) stts->payload.replace(8 + 8 * e + 4, 4, Be32Bytes(1u << 30));
    // The edit: from media time 1 s, lasting 2^40 s of the movie's timescale.
    const uint32_t movie_timescale = Be32(Child(&moov, "mvhd")->payload, 12);
    const std::string elst = std::string("\x01\0\0\0", 4) + Be32Bytes(1) +
                             Be64Bytes((1ull << 40) * movie_timescale) + Be64Bytes(1) + Be32Bytes(0x00010000);
    Box edts;
    edts.type = "edts";
    edts.container = true;
    edts.children.push_back(Leaf("elst", elst));
    trak->children.erase(std::remove_if(trak->children.begin(), trak->children.end(),
                                        [](const Box& b) { return b.type == "edts"; }),
                         trak->children.end());
    trak->children.insert(trak->children.begin() + 1, edts);
  }
  std::string bytes = seed.substr(0, moov_at) + Write(moov);
  if (padded) {
    if (bytes.size() + 8 > kPaddedSize) Fail("the seed is too large to pad");
    bytes += Be32Bytes(static_cast<uint32_t>(kPaddedSize - bytes.size())) + "free";
  }
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) Fail("cannot write " + out);
  // The padding is a hole: the file takes 64 MiB without writing them.
  if (padded && (std::fseek(file, static_cast<long>(kPaddedSize - 1), SEEK_SET) != 0 || std::fputc(0, file) == EOF))
    Fail("cannot pad " + out);
  if (std::fclose(file) != 0) Fail("cannot write " + out);
}

// ---- AVI: written anew from the seed's stream headers and video chunks ----

std::string Chunk(const std::string& id, const std::string& payload) {
  std::string chunk = id + Le32Bytes(static_cast<uint32_t>(payload.size())) + payload;
  if (payload.size() % 2 != 0) chunk += '\0';
  return chunk;
}
std::string List(const std::string& form, const std::string& payload) { return Chunk("LIST", form + payload); }

// The payload of the first chunk `id` in the file (a plain search: the seeds
// are small and ffmpeg's).
std::string FindChunk(const std::string& riff, const std::string& id) {
  const size_t at = riff.find(id);
  if (at == std::string::npos) Fail("the seed lacks " + id);
  return riff.substr(at + 8, Le32(riff, at + 4));
}

void WriteAvi(const std::string& out, const std::string& seed_path, const std::string& kind) {
  const std::string seed = ReadAll(seed_path);
  std::string avih = FindChunk(seed, "avih");
  const std::string strh = FindChunk(seed, "strh");
  const std::string strf = FindChunk(seed, "strf");
  if (strh.compare(0, 4, "vids") != 0 || Le32(avih, 24) != 1) Fail("the seed is not one video stream");
  std::vector<std::string> frames;
  const size_t movi = seed.find("movi");
  // The seed's chunk id: compressed ("00dc") or uncompressed ("00db") video.
  const std::string id = seed.find("00dc", movi) != std::string::npos ? "00dc" : "00db";
  for (size_t at = seed.find(id, movi); at != std::string::npos && Le32(seed, at + 4) < seed.size(); ) {
    frames.push_back(seed.substr(at + 8, Le32(seed, at + 4)));
    at = seed.find(id, at + 8 + frames.back().size());
  }
  if (frames.empty()) Fail("the seed has no video chunks");

  const bool super = kind == "avi-super", empty = kind == "avi-empty", repeat = kind == "avi-repeat";
  avih.replace(12, 4, Le32Bytes(super ? 0 : 0x10));  // flags: idx1 present
  const std::string headers_before_indx = Chunk("avih", avih);
  const size_t indx_bytes = 24 + 16 * kSuperEntries;
  const std::string strl_without_indx = Chunk("strh", strh) + Chunk("strf", strf);
  // The file's layout up to the movi list's payload, to place the chunks.
  const size_t hdrl_size = 12 + headers_before_indx.size() + 12 + strl_without_indx.size() + (super ? 8 + indx_bytes : 0);
  const uint64_t movi_list = 12 + hdrl_size;
  std::string movi_payload;
  std::vector<uint64_t> data_at;  // file positions of the chunks' payloads
  for (const std::string& frame : frames) {
    data_at.push_back(movi_list + 12 + movi_payload.size() + 8);
    movi_payload += Chunk(id, empty ? std::string() : frame);
  }
  std::string indx, idx1;
  if (super) {
    // One standard index of 65,536 entries cycling over the real chunks...
    const uint64_t ix_at = movi_list + 12 + movi_payload.size();
    std::string ix = Le16Bytes(2) + std::string("\0\x01", 2) + Le32Bytes(kStandardEntries) + id + Le64Bytes(0) +
                     Le32Bytes(0);
    for (uint32_t e = 0; e < kStandardEntries; ++e) {
      const size_t k = e % frames.size();
      ix += Le32Bytes(static_cast<uint32_t>(data_at[k])) +
            Le32Bytes(static_cast<uint32_t>(frames[k].size()) | (k == 0 ? 0 : 0x80000000u));
    }
    movi_payload += Chunk("ix00", ix);
    // ...which the super index names 1,024 times.
    indx = Le16Bytes(4) + std::string("\0\0", 2) + Le32Bytes(kSuperEntries) + id + std::string(12, '\0');
    for (uint32_t e = 0; e < kSuperEntries; ++e)
      indx += Le64Bytes(ix_at) + Le32Bytes(static_cast<uint32_t>(8 + ix.size())) + Le32Bytes(kStandardEntries);
    indx = Chunk("indx", indx);
  } else {
    std::string entries;
    // Offsets from the movi list's form type, as ffmpeg writes them.
    for (uint32_t e = 0; repeat && e < kRepeatedEntries; ++e)
      entries += id + Le32Bytes(0x10) + Le32Bytes(static_cast<uint32_t>(data_at[0] - 8 - (movi_list + 8))) +
                 Le32Bytes(static_cast<uint32_t>(frames[0].size()));
    for (size_t k = 0; !repeat && k < frames.size(); ++k) {
      const uint32_t offset = empty ? static_cast<uint32_t>(data_at[k] - 8 - (movi_list + 8)) : 0x7ffffff0u;
      entries += id + Le32Bytes(0x10) + Le32Bytes(offset) +
                 Le32Bytes(empty ? 0 : static_cast<uint32_t>(frames[k].size()));
    }
    idx1 = Chunk("idx1", entries);
  }
  const std::string hdrl = List("hdrl", headers_before_indx + List("strl", strl_without_indx + indx));
  if (hdrl.size() != hdrl_size) Fail("header layout miscounted");
  const std::string body = "AVI " + hdrl + List("movi", movi_payload) + idx1;
  const std::string bytes = "RIFF" + Le32Bytes(static_cast<uint32_t>(body.size())) + body;
  std::ofstream file(out, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) Fail("cannot write " + out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: movex_make_hostile KIND OUT [SEED]");
  const std::string kind = argv[1], out = argv[2], seed = argc > 3 ? argv[3] : "";
  if (kind == "mp4-bigbox") {
    // Past an empty box, one whose size takes a reader that adds it back
    // to the file's start.
    const std::string empty = Be32Bytes(8) + "free";
    const std::string bytes = empty + Be32Bytes(1) + "free" + Be64Bytes(~0ull - 7) + empty;
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file ? 0 : 1;
  }
  if (seed.empty()) Fail(kind + " needs a SEED file");
  if (kind == "mp4-tracks" || kind == "mp4-stts" || kind == "mp4-timescale" || kind == "mp4-repeat")
    WriteMp4(out, seed, kind);
  else if (kind == "avi-super" || kind == "avi-empty" || kind == "avi-past" ||
           kind == "avi-repeat")
    WriteAvi(out, seed, kind);
  else
    Fail("unknown KIND " + kind);
  return 0;
}
