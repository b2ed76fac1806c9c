// Frame store reader: seek, read and inflate one frame; report failures to
// the store's log. Never ends the process: a failure is logged and returned.
#include "framegrabber/VidHeader.h"

#include <cinttypes>
#include <cstring>

#include "framegrabber/AviHeader.h"
#include "framegrabber/DemosaicBayer.h"
#include "framegrabber/FrameInflate.h"
#include "framegrabber/Rearrange.h"
#include "platform/Crt.h"

void ReportReaderError(const char* text, FILE* log) {
  if (log != nullptr) {
    fprintf(log, "\n\n Vid_Reader error\n%s\n", text);
    fflush(log);
  } else {
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
  }
}

FrameRead VidHeader::ReadFrame(int32_t frame, uint8_t* planar) {
  if (frame < 0 || frame >= num_frames) {
    BoundedFormat(message_buffer, kMessageBufferSize, "%s:%d asked frameNumber %d > num_frames %d\n",
                  kVidHeaderSource, kReadRangeLine, frame, num_frames);
    ReportReaderError(message_buffer, log_file);
    return FrameRead::kRejected;
  }

  const int64_t offset = frame_offsets[frame];
  if (FileSeek64(video_file, offset, SEEK_SET) < 0) {
    BoundedFormat(message_buffer, kMessageBufferSize,
                  "%s:%d cannot seek to offset %" PRId64 " for frame_number %d in video_file \n %s\n",
                  kVidHeaderSource, kReadSeekLine, offset, frame, file_name);
    ReportReaderError(message_buffer, log_file);
    return FrameRead::kFailed;
  }

  // Lengths are 32-bit counts: the low halves of the offsets are subtracted.
  uint32_t length;
  if (frame < num_frames - 1) {
    length = static_cast<uint32_t>(static_cast<uint64_t>(frame_offsets[frame + 1]) - static_cast<uint64_t>(offset));
  } else {
    FileSeek64(video_file, 0, SEEK_END);
    const int64_t end = FileTell64(video_file);
    FileSeek64(video_file, offset, SEEK_SET);
    length = static_cast<uint32_t>(static_cast<uint64_t>(end) - static_cast<uint64_t>(offset));
  }

  // An empty frame reads as black. Otherwise the buffer is cleared only on
  // a failure below: a good frame overwrites every byte of it.
  if (length == 0) {
    memset(output_buffer, 0, output_size);
    if (planar != nullptr) memset(planar, 0, output_size);
    return FrameRead::kDelivered;
  }

  // A length beyond what packed_buffer holds (offsets that decrease, a file
  // that grew since the opener sized the buffer) is refused before anything
  // is read into it.
  if (length > AllocatedBytes(packed_buffer) || fread(packed_buffer, length, 1, video_file) != 1) {
    BoundedFormat(message_buffer, kMessageBufferSize, "%s:%d cannot read frame_number %d in video_file \n %s\n",
                  kVidHeaderSource, kReadLengthLine, frame, file_name);
    ReportReaderError(message_buffer, log_file);
    memset(output_buffer, 0, output_size);
    return FrameRead::kFailed;
  }

  uint32_t produced = raw_size;
  const bool intact = InflateFrame(packed_buffer, length, raw_buffer, &produced);
  if (!intact || produced != raw_size) {
    BoundedFormat(message_buffer, kMessageBufferSize,
                  "%s:%d error uncompressing frame_number %d in video: %d != %d \n", kVidHeaderSource,
                  kReadInflateLine, frame, static_cast<int32_t>(produced), static_cast<int32_t>(raw_size));
    ReportReaderError(message_buffer, log_file);
    // Never hand on a partly inflated frame.
    memset(output_buffer, 0, output_size);
    return FrameRead::kFailed;
  }

  if (is_bayer != 0) {
    DemosaicBayer(raw_buffer, output_buffer, width, height, planar);
  } else if (planar != nullptr) {
    RearrangePlanar(output_buffer, planar, width, height);
  }
  return FrameRead::kDelivered;
}

VidHeader::~VidHeader() {
  if (video_file != nullptr) fclose(video_file);
  delete[] output_buffer;
  delete[] packed_buffer;
  if (is_bayer != 0) delete[] raw_buffer;
  delete[] file_name;
  delete[] message_buffer;
}
