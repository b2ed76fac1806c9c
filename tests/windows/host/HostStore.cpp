// Frame store handles of the opener stand-in: the opener's own store reader
// (opener/StoreOpener), built for Windows, plus an optional log stream for
// the reader's error entries.
#include <cstring>

#include "framegrabber/VidHeader.h"
#include "opener/StoreOpener.h"
#include "tests/windows/host/HostOpener.h"

bool OpenStoreRecord(const char* path, int32_t pixel_layout, const char* log_path, AviHeader* record,
                     OpenerExtras* extras, std::string* why) {
  std::memset(static_cast<void*>(record), 0, sizeof(AviHeader));
  if (!OpenFrameStore(path, pixel_layout, record, why)) return false;
  if (log_path != nullptr && log_path[0] != '\0') {
    extras->log_file = fopen(log_path, "w");
    if (extras->log_file == nullptr) {
      *why = std::string("cannot write the log ") + log_path;
      ReleaseHostRecord(record, extras);
      return false;
    }
    record->vid_header->log_file = extras->log_file;
  }
  return true;
}
