// The sample grabber callback's COM answers: its two interfaces and no
// reference count (FrameDeliveryTest holds what BufferCB delivers).
#include <gtest/gtest.h>

#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/PixelLayout.h"

namespace {

TEST(CSampleGrabberCB, AnswersItsTwoInterfacesAndKeepsNoCount) {
  CSampleGrabberCB callback(1, 1, new uint8_t[3], Planar, nullptr);
  void* out = &callback;
  // A null result pointer is refused with E_POINTER even for an interface the callback does
  // answer.
  EXPECT_EQ(callback.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(callback.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&callback));
  // Cleared so that the next check passes only if this query writes the pointer itself.
  out = nullptr;
  EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&callback));
  // The pointer still holds the callback from the last query, so null afterwards shows that a
  // refusal clears it.
  EXPECT_EQ(callback.QueryInterface(IID_IMediaControl, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Three AddRefs against six Releases: the answers stay 2 and 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    EXPECT_EQ(callback.Release(), 1u);
  }
  EXPECT_EQ(callback.SampleCB(0.0, nullptr), S_OK);
}

}  // namespace
