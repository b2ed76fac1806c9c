// What a sample grabber's tap reads of its filter while frames stream: the
// callback to hand frames to, whether the grabber is one-shot and whether
// RGB24 was asked for. The filter owns the record and writes it (graph
// thread); its tap reads it (streaming threads). Kept apart from both, so
// that the filter builds its tap without the tap knowing the filter.
#pragma once

#include <mutex>

#include "platform/MediaGraph.h"

struct GrabberSettings {
  ISampleGrabberCB* callback = nullptr;  // BufferCB is called
  bool one_shot = false;
  bool rgb24 = false;  // media type RGB24 asked for
};

class SharedGrabberSettings {
 public:
  SharedGrabberSettings() = default;
  SharedGrabberSettings(const SharedGrabberSettings&) = delete;
  SharedGrabberSettings& operator=(const SharedGrabberSettings&) = delete;
  ~SharedGrabberSettings() { SetCallback(nullptr); }

  // A copy whose callback (if set) holds a reference for the caller.
  GrabberSettings Read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (settings_.callback != nullptr) settings_.callback->AddRef();
    return settings_;
  }
  bool OneShot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.one_shot;
  }
  bool Rgb24() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.rgb24;
  }
  void SetOneShot(bool one_shot) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.one_shot = one_shot;
  }
  void SetRgb24(bool rgb24) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.rgb24 = rgb24;
  }
  // Holds a reference of `callback` (may be null) and lets go of the old one.
  void SetCallback(ISampleGrabberCB* callback) {
    if (callback != nullptr) callback->AddRef();
    ISampleGrabberCB* old = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      old = settings_.callback;
      settings_.callback = callback;
    }
    if (old != nullptr) old->Release();
  }

 private:
  mutable std::mutex mutex_;
  GrabberSettings settings_;
};
