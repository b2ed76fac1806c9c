// How a filter puts its part of the running pipeline together. When the
// graph first runs, each filter kind builds its own elements and probes
// through this one builder: add an element, add a sink whose end of
// stream counts, or fail (what an output pin feeds is built behind it by
// BuildWhatIsFed, Filter.h).
// What a part's probes need beyond the build it keeps as a PipelinePart,
// which lives as long as the pipeline.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/MediaGraph.h"

class Completion;
class GrabberTap;
struct SinkWatch;

class PipelinePart {
 public:
  virtual ~PipelinePart() = default;
  // A file written by the pipeline: the graph converts.
  virtual bool WritesFile() const { return false; }
};

class FrameSeeker;

// What the graph is run for, asked while decodebin picks its decoders.
class GraphUse {
 public:
  virtual bool SeeksPerFrame() const = 0;         // a one-shot grabber is read
  virtual bool WritesFiles() const = 0;           // a file writer is fed
  virtual int64_t LargestGrabbedArea() const = 0;  // pixels of the largest grabbed frame
  virtual FrameSeeker* Seeker() const = 0;         // names the grabbed frames, or null

 protected:
  ~GraphUse() = default;
};

class PipelineBuilder {
 public:
  PipelineBuilder(GstElement* pipeline, Completion* completion, const GraphUse* use);
  ~PipelineBuilder();
  PipelineBuilder(const PipelineBuilder&) = delete;
  PipelineBuilder& operator=(const PipelineBuilder&) = delete;

  // A new element of `factory` in the pipeline; null, and the build
  // fails, when GStreamer has none.
  GstElement* Add(const char* factory);
  // Makes `sink` (added here; null passes through) count for completion:
  // a new reference to its sink pad.
  GstPad* AddCountedSink(GstElement* sink);
  // Fails the build; the first failure is the one reported.
  void Fail(HRESULT why);
  bool failed() const { return failed_; }
  HRESULT failure() const { return failure_; }

  GstElement* bin() const { return pipeline_; }  // the pipeline
  Completion& completion() { return *completion_; }
  const GraphUse& use() const { return *use_; }

  // Keeps `part` for the pipeline's life; a filter built once per input
  // finds its part again by PartOf (`owner`: the filter).
  PipelinePart* Keep(const void* owner, std::unique_ptr<PipelinePart> part);
  PipelinePart* PartOf(const void* owner) const;
  // A grabber's tap (kept as its part) that the pipeline steers.
  void AddTap(GrabberTap* tap) { taps_.push_back(tap); }

  const std::vector<GrabberTap*>& taps() const { return taps_; }
  bool WritesFiles() const;

 private:
  GstElement* pipeline_;
  Completion* completion_;
  const GraphUse* use_;
  bool failed_ = false;
  HRESULT failure_ = S_OK;
  std::vector<GrabberTap*> taps_;
  std::vector<std::unique_ptr<SinkWatch>> watches_;
  // Parts' probe state, released after the pipeline stops (a file writer's
  // file is closed then).
  std::vector<std::unique_ptr<PipelinePart>> parts_;
  std::map<const void*, PipelinePart*> part_of_;
};

// A fakesink that does not wait for the clock: counted for completion (a
// renderer's), or one that does not hold the preroll either (a stream
// nothing reads). A new reference to its sink pad, or null.
GstPad* AddFakesink(PipelineBuilder& builder, bool counted);

// A colour converter and the format behind it (BGR when `bgr`, else as
// decoded), linked: the converter, with the format in *format; null when
// either is missing.
GstElement* AddConverter(PipelineBuilder& builder, bool bgr, GstElement** format);

// Links `from`'s source pad to `to` (a reference that this call consumes);
// a link that cannot be made fails the build. False when the build failed.
bool LinkOrFail(PipelineBuilder& builder, GstElement* from, GstPad* to);

// Threads of a decoder in a graph that seeks for every frame or writes a
// file, and of a colour converter.
int MediaThreads();
