/*
 * Turns an opened record into the struct movexAttach returns as its second output. Size, frame
 * count and nominal rate come from the record itself; codec and container come from the store
 * reader or from a query of the live graph, so the record must not have been released yet.
 */
#include "opener/VideoInfo.h"

#include <string>

#include "framegrabber/VidHeader.h"
#include "platform/media/GrabbedVideoFormat.h"

namespace {

// Attach refuses any layout but these three before a record is opened, so movexAttach does not
// reach the default.
const char* LayoutName(int32_t layout) {
  switch (layout) {
    case Planar:
      return "Planar";
    case Rgb:
      return "Rgb";
    case Bgr:
      return "Bgr";
    default:
      return "none";  // delivers nothing: black frames
  }
}

}  // namespace

mxArray* MakeVideoInfo(const mxArray* file, const AviHeader& record) {
  const char* source = "frame store";
  GrabbedVideoFormat format;
  // The record starts zeroed and OpenFrameStore sets vid_header, so a null here means a graph.
  if (record.vid_header != nullptr) {
    format.container = "frame store";
    format.codec = record.vid_header->is_bayer ? "Bayer" : "RGB";
  } else {
    source = "media graph";
    DescribeGrabbedVideo(record.graph_builder, &format);  // left empty where unknown
  }

  // A name set below must also be listed here, as the struct has only these fields.
  const char* fields[] = {"file",      "frames",       "frame_rate",   "width",       "height",
                          "duration",  "source",       "codec",        "container",   "pixel_layout",
                          "colour_matrix", "colour_range", "rotation"};
  mxArray* info = mxCreateStructMatrix(1, 1, sizeof fields / sizeof fields[0], fields);
  // A double, so the duration below is not an integer division: 300 frames at 30000/1001 give 300
  // * 1001 / 30000 = 10.01 seconds.
  const double frames = static_cast<double>(record.num_frames);
  // The struct owns its field values, while the argument stays the host's, hence a copy.
  mxSetField(info, 0, "file", mxDuplicateArray(file));
  mxSetField(info, 0, "frames", mxCreateDoubleScalar(frames));
  mxSetField(info, 0, "frame_rate", mxCreateDoubleScalar(record.frame_rate));
  mxSetField(info, 0, "width", mxCreateDoubleScalar(record.width));
  mxSetField(info, 0, "height", mxCreateDoubleScalar(record.height));
  // frames / rate, from the stream's exact rate where it is known.
  const double duration = format.fps_numerator > 0 ? frames * format.fps_denominator / format.fps_numerator
                                                   : frames / record.frame_rate;
  mxSetField(info, 0, "duration", mxCreateDoubleScalar(duration));
  mxSetField(info, 0, "source", mxCreateString(source));
  mxSetField(info, 0, "codec", mxCreateString(format.codec.c_str()));
  mxSetField(info, 0, "container", mxCreateString(format.container.c_str()));
  mxSetField(info, 0, "pixel_layout", mxCreateString(LayoutName(record.pixel_layout)));
  mxSetField(info, 0, "colour_matrix", mxCreateString(format.colour_matrix.c_str()));
  mxSetField(info, 0, "colour_range", mxCreateString(format.colour_range.c_str()));
  mxSetField(info, 0, "rotation", mxCreateDoubleScalar(format.rotation));
  return info;
}
