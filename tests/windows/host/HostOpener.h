// The opener stand-in inside the Wine test host: makes handles (double
// arrays whose data are an AviHeader record) for frame stores and for
// media graphs, and gives them back, with
// the opener's own code where it is platform-neutral (opener/).
#pragma once

#include <cstdint>
#include <string>

#include "framegrabber/AviHeader.h"
#include "tests/windows/host/StandIn.h"

// What the host keeps beside a record and closes after its release.
struct OpenerExtras {
  FILE* log_file = nullptr;  // a frame store's log stream
};

// A frame store written by the Linux tools. `log_path` empty: reader errors
// go to stderr. False with `why` when the store cannot be opened.
bool OpenStoreRecord(const char* path, int32_t pixel_layout, const char* log_path, AviHeader* record,
                     OpenerExtras* extras, std::string* why);

// A video file played through source, splitter, sample grabber (24-bit
// RGB) and null renderer, pins connected one by one; one frame per fetch.
bool OpenGraphRecord(const char* path, int32_t pixel_layout, AviHeader* record, std::string* why);

// Gives the record back through its Teardown, frees a frame store's offset
// table, then closes what the host kept beside it.
void ReleaseHostRecord(AviHeader* record, OpenerExtras* extras);
