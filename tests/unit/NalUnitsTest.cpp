// Whether an H.264/H.265 access unit holds a coded picture, framed by
// length prefixes or by start codes: a unit of only a delimiter and filler
// data holds none, and what cannot be read is left a picture.
#include "platform/media/NalUnits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The units with a 4-byte length prefix each, or a 4-byte start code each.
Bytes Frame(const std::vector<Bytes>& units, bool start_codes) {
  Bytes out;
  for (const Bytes& unit : units) {
    const uint32_t size = static_cast<uint32_t>(unit.size());
    const Bytes prefix = start_codes ? Bytes{0, 0, 0, 1}
                                     : Bytes{uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

const Bytes kAud = {0x09, 0x10};
const Bytes kFiller = {0x0C, 0xFF, 0xFF, 0xFF, 0x80};
const Bytes kSps = {0x67, 0x42, 0x00, 0x0A};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00};
const Bytes kNonReferenceSlice = {0x01, 0x9A, 0x00};  // nal_ref_idc 0
const Bytes kHevcAud = {0x46, 0x01, 0x50};
const Bytes kHevcFiller = {0x4C, 0x01, 0xFF, 0x80};
const Bytes kHevcTrail = {0x02, 0x01, 0xD0, 0x00};  // TRAIL_R

TEST(NalUnits, TellsAccessUnitsWithAPictureFromThoseWithout) {
  struct Case {
    const char* what;
    std::vector<Bytes> units;
    bool hevc;
    bool picture;
  };
  const Case cases[] = {
      {"delimiter and filler", {kAud, kFiller}, false, false},
      {"parameter set only", {kAud, kSps}, false, false},
      {"delimiter, parameter set, IDR slice", {kAud, kSps, kIdr}, false, true},
      {"non-reference slice", {kNonReferenceSlice}, false, true},
      {"H.265 delimiter and filler", {kHevcAud, kHevcFiller}, true, false},
      {"H.265 delimiter and trailing picture", {kHevcAud, kHevcTrail}, true, true},
  };
  for (const Case& c : cases) {
    for (bool start_codes : {false, true}) {
      const Bytes unit = Frame(c.units, start_codes);
      EXPECT_EQ(HoldsCodedPicture(unit.data(), unit.size(), {start_codes ? 0 : 4, c.hevc}), c.picture)
          << c.what << (start_codes ? ", start codes" : ", length prefixes");
    }
  }
}

TEST(NalUnits, LeavesWhatCannotBeReadAPicture) {
  Bytes overrun = Frame({kAud}, false);
  overrun.insert(overrun.end(), {0x00, 0x00, 0x10, 0x00, 0x0C});  // a unit of 4,096 bytes in 1
  EXPECT_TRUE(HoldsCodedPicture(overrun.data(), overrun.size(), {4, false}));
  const Bytes cut_prefix = {0x00, 0x00};
  EXPECT_TRUE(HoldsCodedPicture(cut_prefix.data(), cut_prefix.size(), {4, false}));
}

TEST(NalUnits, StopsAtTheUnitThatDecides) {
  // Three-byte start codes too; the walk ends at the slice.
  const Bytes unit = {0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x65, 0x88, 0, 0, 1, 0x0C, 0xFF};
  std::vector<uint8_t> seen;
  EXPECT_TRUE(ForEachNal(unit.data(), unit.size(), 0, [&](uint8_t header) {
    seen.push_back(header);
    return !IsSliceNal(header, false);
  }));
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x09, 0x65}));
}

}  // namespace
