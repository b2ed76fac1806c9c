// Release of a stored-mode record, in the record teardown's order: the
// reader (whose destructor closes the file and frees its buffers), the
// frame block, then the record's text buffers.
#include "opener/RecordRelease.h"

#include "framegrabber/VidHeader.h"

bool ReleaseRecord(AviHeader* record) {
  // Graph-backed records need the media layer's teardown; the opener makes
  // none yet.
  if (record->graph_builder != nullptr || record->vid_header == nullptr) return false;
  // The offset table stays with the opener through the reader's teardown.
  int64_t* offsets = record->vid_header->frame_offsets;
  delete record->vid_header;
  delete[] record->frame_buffer;
  delete[] record->input_name_w;
  delete[] record->output_name_w;
  delete[] record->input_name;
  delete[] record->output_name;
  delete[] record->message_buffer;
  delete[] offsets;
  return true;
}
