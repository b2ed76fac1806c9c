// Opening an ordinary video file as a graph-backed video source record:
// the graph the frame fetch expects (source, sample grabber delivering
// 24-bit RGB to the record's CSampleGrabberCB in one-shot mode, null
// renderer), with the frame size, rate and count read from the stream.
#pragma once

#include <cstdint>
#include <string>

#include "framegrabber/AviHeader.h"
#include "platform/EngineError.h"

// Fills `record` (zeroed by the caller) for the video at `path`, with COM
// initialised on this thread for the record's life (its teardown ends it).
// False with the reason in `why`, and the engine's own words in `engine`,
// when the media engine cannot play the file's video; then every object
// made on the way is given back, COM is uninitialised again and the
// record owns nothing.
bool OpenMediaGraph(const char* path, int32_t pixel_layout, AviHeader* record, std::string* why,
                    EngineError* engine);
