// Set-up and teardown of a video source record: the defaults and text
// buffers a fresh record gets, and the giving back of everything it owns,
// in either back-end. The record's own storage is its allocator's.
#include "framegrabber/AviHeader.h"
#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/VidHeader.h"

namespace {

template <class Interface>
void ReleaseIfSet(Interface* pointer) {
  if (pointer != nullptr) pointer->Release();
}

}  // namespace

void AviHeader::InitDefaults() {
  frame_rate = kDefaultFrameRate;
  reserved_78 = 0.0;
  graph_builder = nullptr;
  media_control = nullptr;
  media_event = nullptr;
  media_seeking = nullptr;
  grabber_cb = nullptr;
  vid_header = nullptr;
  input_name_w = nullptr;
  output_name_w = nullptr;
  graph_ready = 0;
  input_name = new char[kNameBufferSize];
  output_name = new char[kNameBufferSize];
  message_buffer = new char[kMessageBufferSize];
}

void AviHeader::Teardown() {
  if (graph_builder != nullptr) {
    // A companion interface whose query failed is null: nothing to give back.
    ReleaseIfSet(media_control);
    ReleaseIfSet(media_event);
    ReleaseIfSet(media_seeking);
    ReleaseIfSet(media_filter);
    graph_builder->Release();
    // The callback keeps no count; its buffer (frame_buffer) goes with it.
    delete grabber_cb;
    CoUninitialize();
  } else if (vid_header != nullptr) {
    delete vid_header;  // the reader's destructor closes its file and frees its buffers
    delete[] frame_buffer;
  }
  delete[] input_name_w;
  delete[] output_name_w;
  delete[] input_name;
  delete[] output_name;
  delete[] message_buffer;
}
