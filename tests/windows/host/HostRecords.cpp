// Giving back a record made by the opener stand-in.
#include <cstring>

#include "opener/RecordRelease.h"
#include "tests/windows/host/HostOpener.h"

void ReleaseHostRecord(AviHeader* record, OpenerExtras* extras) {
  if (!ReleaseRecord(record)) record->Teardown();
  std::memset(static_cast<void*>(record), 0, sizeof(AviHeader));
  if (extras->log_file != nullptr) fclose(extras->log_file);
  extras->log_file = nullptr;
}
