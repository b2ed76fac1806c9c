// Giving back a record made by the opener stand-in: the record's teardown
// (either back-end), then what the opener keeps beside it.
#include <cstring>

#include "framegrabber/VidHeader.h"
#include "tests/windows/host/HostOpener.h"

void ReleaseHostRecord(AviHeader* record, OpenerExtras* extras) {
  // The offset table is the opener's, not the reader's: taken before the
  // teardown, freed after it.
  int64_t* offsets = record->vid_header != nullptr ? record->vid_header->frame_offsets : nullptr;
  record->Teardown();
  delete[] offsets;
  std::memset(static_cast<void*>(record), 0, sizeof(AviHeader));
  if (extras->log_file != nullptr) fclose(extras->log_file);
  extras->log_file = nullptr;
}
