// A sample grabber at run time: probes around the colour conversion of
// its stream that report each decoded picture to the frame seeker, hand
// the picture it names the target to the grabber's callback, and hold the
// streaming thread after a one-shot delivery, as a paused renderer would.
// The pipeline tells it what each start or seek asks for; it reports to
// the graph's Completion.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/media/PipelineBuilder.h"
#include "platform/media/YuvToBgr.h"

class Completion;
class FrameSeeker;
class SharedGrabberSettings;
struct GrabberSettings;

// True while the current thread is inside a sample grabber callback.
bool InStreamingCallback();

// One-shot state per start or seek:
//   kArmed        the next frame (the target frame, when seeking by frame)
//                 goes to the callback
//   kSpent        one-shot frame delivered (or missed): further frames wait
//                 for a flush or for the next target further on
//   kAwaitingSeek a seek is under way: frames from before it wait (one-shot)
//                 or pass untouched until its flush has come through
//   kPassThrough  prerolling before the first seek: frames pass untouched
//   kEnded        sought past the end: nothing is delivered until a seek
// A flush stop re-arms; a flush start wakes a waiting streaming thread.
// Seeking by frame, each decoded buffer is named by the seeker before
// conversion (a probe on the converter's input) and handed on after it (a
// probe on the format's output). Frames before the target are dropped,
// the target is delivered, a later one is a missed target.
// Reading in order, the frame after a delivered one is read ahead: named
// by the seeker, converted while the host copies the frame before, and
// held after conversion; a request for it only hands it to the callback,
// any other request discards it. One frame at most, in the buffer every
// delivery is converted into.
class GrabberTap final : public PipelinePart {
 public:
  // `settings` (the filter's) outlive the pipeline; the expected size is
  // the stream's, as the grabber states it.
  GrabberTap(const SharedGrabberSettings* settings, Completion* completion, int expected_width, int expected_height);
  GrabberTap(const GrabberTap&) = delete;
  GrabberTap& operator=(const GrabberTap&) = delete;

  // Probes the decoded frames at `convert`'s input and the converted ones
  // at `format`'s output.
  void Watch(GstElement* convert, GstElement* format);

  bool OneShot() const;
  // The matrix and range of the stream's frames (DecodedColours.h); before
  // the pipeline runs.
  void UseColours(const ColourSetup& colours) { colours_ = colours; }
  int64_t ExpectedArea() const { return static_cast<int64_t>(expected_width_) * expected_height_; }

  // The graph's thread tells the tap what comes next.
  void Stop();          // the pipeline goes: a held thread lets go for good
  void PassPreroll();   // prerolling for a first seek: frames pass untouched
  void End();           // sought past the end: nothing comes until a seek
  // The seeker that names the frames when seeking by frame (set before the
  // pipeline starts; it outlives the pipeline).
  void UseSeeker(FrameSeeker* seeker);
  // A flushing seek is under way, by frame (the seeker's target) or by time.
  void AwaitSeek(bool by_frame);
  // A new pipeline from the start of the file, frames named by their count.
  void CountFromStart();
  // Re-armed for the seeker's next target, reached by decoding on.
  void Rearm();

 private:
  enum Mode { kArmed, kSpent, kAwaitingSeek, kPassThrough, kEnded };
  enum class Verdict { kDrop, kDeliver, kMissed, kResized, kUnreliable };

  static GstPadProbeReturn OnDecodedProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data);
  static GstPadProbeReturn OnConvertedProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data);
  GstPadProbeReturn OnDecoded(GstPad* pad, GstBuffer* buffer);
  GstPadProbeReturn OnConverted(GstPad* pad, GstPadProbeInfo* info);
  void NoteEvent(GstEvent* event);
  // With the mutex held:
  Verdict Judge(GstBuffer* buffer);
  void Report(Verdict verdict);
  bool WaitForRearming(std::unique_lock<std::mutex>& lock, GstPad* pad, uint64_t flushes, uint64_t armed_before);
  bool StartsReadingAhead(GstBuffer* buffer);
  GstPadProbeReturn HandOverWhenAsked(GstPad* pad);
  // Without the mutex (the streaming thread's own buffer):
  void Convert(const GrabberSettings& settings, GstBuffer* buffer);
  void HandToCallback(const GrabberSettings& settings);

  const SharedGrabberSettings* const settings_;
  Completion* const completion_;
  const int expected_width_;
  const int expected_height_;

  std::mutex mutex_;
  std::condition_variable wake_;
  Mode mode_ = kArmed;
  uint64_t flushes_ = 0;
  uint64_t arming_ = 0;
  bool stopping_ = false;
  FrameSeeker* seeker_ = nullptr;
  bool by_frame_ = false;              // the seeker names the frames of this run
  bool deliver_next_ = false;          // the judged buffer goes to the callback
  bool reading_ahead_ = false;         // ... or is read ahead
  int64_t ahead_frame_ = -1;           // the frame read ahead, by its index entry
  uint64_t ahead_flushes_ = 0;         // flushes_ and arming_ when it was named
  uint64_t ahead_arming_ = 0;
  int decoded_width_ = 0;              // size of the decoded frames
  int decoded_height_ = 0;
  GstVideoInfo info_;                  // of the converted frames
  bool have_info_ = false;
  ColourSetup colours_;                // the stream's matrix and range
  std::vector<uint8_t> frame_;  // bottom-up BGR, reused from frame to frame
  bool converted_ = false;      // frame_ holds the buffer to hand on
  double sample_time_ = 0.0;    // its time, seconds
};
