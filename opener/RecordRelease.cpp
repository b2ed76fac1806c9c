// Release of a record through its teardown, for either back-end. The
// frame store's offset table is not the reader's to free, so it is taken
// before the teardown and freed after it.
#include "opener/RecordRelease.h"

#include "framegrabber/VidHeader.h"

void ReleaseRecord(AviHeader* record) {
  int64_t* offsets = record->vid_header != nullptr ? record->vid_header->frame_offsets : nullptr;
  record->Teardown();
  delete[] offsets;
}
