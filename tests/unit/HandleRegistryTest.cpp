// The registry of live records: a handle is live only while its bytes are
// exactly those of a registered record, whichever byte differs.
#include <gtest/gtest.h>

#include <cstring>

#include "opener/HandleRegistry.h"

namespace {

// Bytes like a store record's: only the back-end's address is read as such.
AviHeader StoreLikeRecord(uintptr_t reader_address) {
  AviHeader record;
  memset(static_cast<void*>(&record), 0, sizeof record);
  record.vid_header = reinterpret_cast<VidHeader*>(reader_address);
  record.width = 4;
  record.height = 3;
  record.num_frames = 2;
  return record;
}

TEST(HandleRegistry, LiveOnlyWithEveryByteAsRegistered) {
  const AviHeader record = StoreLikeRecord(0x1000);
  ASSERT_TRUE(MovexRegisterRecord(&record));
  EXPECT_TRUE(MovexIsLiveRecord(&record));
  EXPECT_EQ(MovexLiveRecordCount(), 1u);
  for (size_t i = 0; i < sizeof record; ++i) {
    for (unsigned char bit : {0x01, 0x80}) {
      AviHeader edited = record;
      reinterpret_cast<unsigned char*>(&edited)[i] ^= bit;
      EXPECT_FALSE(MovexIsLiveRecord(&edited)) << "byte " << i << " bit " << int(bit);
      EXPECT_FALSE(MovexUnregisterRecord(&edited)) << "byte " << i << " bit " << int(bit);
    }
  }
  EXPECT_TRUE(MovexIsLiveRecord(&record));
  EXPECT_TRUE(MovexUnregisterRecord(&record));
  EXPECT_FALSE(MovexIsLiveRecord(&record));
  EXPECT_FALSE(MovexUnregisterRecord(&record)) << "a second release finds nothing";
  EXPECT_EQ(MovexLiveRecordCount(), 0u);
}

TEST(HandleRegistry, RefusesRecordsItCannotTellApart) {
  const AviHeader no_back_end = StoreLikeRecord(0);
  EXPECT_FALSE(MovexRegisterRecord(&no_back_end));
  const AviHeader first = StoreLikeRecord(0x2000);
  AviHeader same_reader = first;
  same_reader.width = 5;
  ASSERT_TRUE(MovexRegisterRecord(&first));
  EXPECT_FALSE(MovexRegisterRecord(&same_reader));
  EXPECT_FALSE(MovexIsLiveRecord(&same_reader));
  EXPECT_TRUE(MovexUnregisterRecord(&first));
  EXPECT_EQ(MovexLiveRecordCount(), 0u);
}

}  // namespace
