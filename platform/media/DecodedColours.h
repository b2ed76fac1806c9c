// Between GStreamer's decoded pictures and the colour converter
// (YuvToBgr.h): which picture formats the sample grabber takes as decoded
// and converts itself, how a stream's colorimetry decides the matrix and
// range (untagged: BT.601, limited range, whatever the size, as the
// reference decoder converts them), what the container says about turning
// the pictures, and the names `info` gives all three.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <string>

#include "platform/media/SourceProbe.h"
#include "platform/media/YuvToBgr.h"

// Caps for the sample grabber's RGB24 branch: the planar YUV formats
// converted here first (so the engine's converter passes them through),
// then BGR for every other format. A new reference.
GstCaps* GrabberFormatCaps();

// The matrix and range for a decoded stream from its colorimetry as
// GStreamer writes it in caps ("bt709", "1:4:0:0"); empty: untagged.
ColourSetup ColoursOfColorimetry(const std::string& colorimetry);
// `colorimetry` with the matrix (ISO/IEC 23091-4 code; others leave it)
// and the full range that an MP4's colour description (nclx) states: the
// engine's demuxer tags the matrix but drops that range.
std::string ColorimetryWithFullRange(const std::string& colorimetry, uint16_t matrix);
// The colorimetry of decoded caps (their first structure's field; grey
// formats: full range, as the reference decoder takes grey levels).
std::string ColorimetryOfCaps(const GstCaps* caps);
// The matrix and range a probed stream's frames are converted with, and
// `info` reports: its decoded colorimetry, but VP8 always BT.601 limited
// range (its bitstream says so; the reference decoder ignores what the
// container tags, the engine passes it on).
ColourSetup ColoursOfStream(const StreamInfo& stream);

// "bt601", "bt709", "bt2020", "rgb"; "limited", "full".
const char* MatrixName(ColourMatrix matrix);
const char* RangeName(bool full_range);

// Converts a mapped decoded frame into bottom-up BGR rows. False, with
// nothing written, when the frame is not one of GrabberFormatCaps' YUV
// formats (BGR from the engine's converter, for one).
bool ConvertDecodedFrame(const GstVideoFrame& frame, const ColourSetup& setup, uint8_t* bgr);

// Clockwise degrees (0, 90, 180, 270) that the tags on `pad` (its sticky
// tag events: the container's display matrix or rotate tag, as the
// demuxer passes it on) ask a player to turn the pictures by; a mirrored
// orientation counts as its rotation. 0 when they do not say.
int RotationOfPad(GstPad* pad);
