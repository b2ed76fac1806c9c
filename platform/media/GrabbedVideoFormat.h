// What the video that a graph's sample grabber receives was before
// decoding: the file's container, the stream's codec and its nominal frame
// rate, as the probe of its source filter named them (SourceProbe.h). For
// the opener's video information (the connection's media type carries the
// rate only in whole 100 ns per frame); the frame fetch never needs it.
#pragma once

#include <string>

#include "platform/MediaGraph.h"

struct GrabbedVideoFormat {
  std::string container;  // empty when unknown
  std::string codec;      // empty when unknown
  std::string colour_matrix;  // as the frames are converted ("bt601"); empty when unknown
  std::string colour_range;   // "limited" or "full"; empty when unknown
  int rotation = 0;           // clockwise degrees a player turns the pictures by
  int fps_numerator = 0;      // the stream's nominal rate, exact; 0 when it states none
  int fps_denominator = 1;
};

// The format behind the sample grabber of `graph` (the newest, if there
// are several). False when `graph` is not this layer's, or holds no sample
// grabber fed from a file source.
bool DescribeGrabbedVideo(IGraphBuilder* graph, GrabbedVideoFormat* format);
