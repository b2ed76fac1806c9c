// Graph building and control of the media layer on real files: what
// Render adds and in which order, files that cannot play, partial
// renders, removal, reference counts, and the wait's time-out and wrong
// state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

#include "MediaTestSupport.h"
#include "platform/EngineError.h"

namespace {

// Creation is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value. A failure is therefore recorded, and the caller still gets the holder back.
ComRef<IGraphBuilder> NewGraph() {
  ComRef<IGraphBuilder> graph;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                             IID_IGraphBuilder, graph.ReceiveVoid()),
            S_OK);
  return graph;
}

// The filter belongs to no graph yet, and the returned holder has the only reference: the
// reference count test sees AddRef answer 2 right after this call.
ComRef<IBaseFilter> NewFilter(REFCLSID clsid) {
  ComRef<IBaseFilter> filter;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
  return filter;
}

std::string NameOf(IBaseFilter* filter) {
  FILTER_INFO info;
  filter->QueryFilterInfo(&info);
  // QueryFilterInfo hands out a counted reference to the graph. Without this release the graph
  // would outlive its holder, and the live object check in TearDown would fail.
  if (info.pGraph != nullptr) info.pGraph->Release();
  return Narrow(info.achName);
}

// The filter of `graph` feeding `filter`'s first input pin, by name: the
// one whose output pin is that input's peer.
std::string FeederOf(IFilterGraph* graph, IBaseFilter* filter) {
  ComRef<IPin> in(PinOf(filter, PINDIR_INPUT));
  ComRef<IPin> peer;
  // An empty name stands for both a filter without an input pin and an input that is not
  // connected.
  if (in.get() == nullptr || in->ConnectedTo(peer.Receive()) != S_OK) return "";
  for (const std::string& name : FilterNames(graph)) {
    ComRef<IBaseFilter> candidate(FindFilter(graph, name));
    // A splitter has several output pins, so all of them are tried by index until PinOf returns
    // null. A feeder whose second output leads to the peer is found at i = 1.
    for (int i = 0;; ++i) {
      ComRef<IPin> out(PinOf(candidate.get(), PINDIR_OUTPUT, i));
      if (out.get() == nullptr) break;
      if (out.get() == peer.get()) return name;
    }
  }
  return "";
}

using MediaGraph = MediaTest;

TEST_F(MediaGraph, RenderAddsChainAndRenderersInDownstreamOrder) {
  TempDir dir;
  const std::string path = MakeTestVideo(dir, "webm-vp8-vorbis", ".webm", 30);
  ComRef<IGraphBuilder> graph = NewGraph();
  ComRef<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive()), S_OK);
  // No name was given to AddSourceFilter, so the filter goes by the file's path. The check on the
  // last name below relies on this.
  EXPECT_EQ(NameOf(source.get()), path);
  ComRef<IPin> out(PinOf(source.get(), PINDIR_OUTPUT));
  ASSERT_EQ(graph->Render(out.get()), S_OK);
  EXPECT_EQ(graph->Render(out.get()), VFW_E_ALREADY_CONNECTED);

  const std::vector<std::string> names = FilterNames(graph.get());
  // These two are ASSERTs because the loop below looks both renderers up and steps on from where
  // they were found.
  ASSERT_EQ(std::count(names.begin(), names.end(), "Video Renderer"), 1);
  ASSERT_EQ(std::count(names.begin(), names.end(), "Audio Renderer"), 1);
  EXPECT_EQ(names.back(), path) << "the oldest filter comes last";
  // Whatever is enumerated right after a renderer is what feeds it.
  for (const char* renderer : {"Video Renderer", "Audio Renderer"}) {
    const auto at = std::find(names.begin(), names.end(), renderer);
    // Must hold before *(at + 1) is read. With names {Audio Renderer, decoder, ..., path}, at is 0
    // and entry 1 has to be the feeder; a renderer in last place would have nothing after it.
    ASSERT_NE(at + 1, names.end());
    ComRef<IBaseFilter> filter(FindFilter(graph.get(), renderer));
    EXPECT_EQ(FeederOf(graph.get(), filter.get()), *(at + 1)) << renderer;
  }
}

TEST_F(MediaGraph, RemoveFilterDisconnectsBothSides) {
  TempDir dir;
  const std::string path = MakeTestVideo(dir, "avi-mjpeg", ".avi", 10);
  ComRef<IGraphBuilder> graph = NewGraph();
  ComRef<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive()), S_OK);
  ComRef<IPin> out(PinOf(source.get(), PINDIR_OUTPUT));
  ASSERT_EQ(graph->Render(out.get()), S_OK);
  const std::vector<std::string> names = FilterNames(graph.get());
  // The MJPEG test file carries no sound, so one stream gives one renderer.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Audio Renderer"), 0);

  ComRef<IBaseFilter> renderer(FindFilter(graph.get(), "Video Renderer"));
  ASSERT_NE(renderer.get(), nullptr);
  const std::string feeder_name = FeederOf(graph.get(), renderer.get());
  ComRef<IBaseFilter> feeder(FindFilter(graph.get(), feeder_name));
  // Both pins are fetched while the connection still stands, so that each side can be asked about
  // it after the removal. Afterwards the graph no longer lists the renderer, and FeederOf could
  // not lead to the feeder.
  ComRef<IPin> renderer_in(PinOf(renderer.get(), PINDIR_INPUT));
  ComRef<IPin> feeder_out(PinOf(feeder.get(), PINDIR_OUTPUT));

  ASSERT_EQ(graph->RemoveFilter(renderer.get()), S_OK);
  // The local reference keeps the renderer alive after the first removal, so this asks about a
  // valid filter that is merely no longer in the graph.
  EXPECT_EQ(graph->RemoveFilter(renderer.get()), VFW_E_NOT_FOUND);
  ComRef<IPin> peer;
  EXPECT_EQ(feeder_out->ConnectedTo(peer.Receive()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(peer.get(), nullptr);
  EXPECT_EQ(renderer_in->ConnectedTo(peer.Receive()), VFW_E_NOT_CONNECTED);
  FILTER_INFO info;
  ASSERT_EQ(renderer->QueryFilterInfo(&info), S_OK);
  // A filter outside a graph reports a null graph, so unlike in NameOf there is no reference to
  // release here.
  EXPECT_EQ(info.pGraph, nullptr);
  const std::vector<std::string> left = FilterNames(graph.get());
  EXPECT_EQ(std::count(left.begin(), left.end(), "Video Renderer"), 0);
}

TEST_F(MediaGraph, AudioOnlyFileRendersWithoutVideoRenderer) {
  TempDir dir;
  const std::string path = MakeTestVideo(dir, "audio-only", ".ogg", 30);
  ComRef<IGraphBuilder> graph = NewGraph();
  ComRef<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive()), S_OK);
  ComRef<IPin> out(PinOf(source.get(), PINDIR_OUTPUT));
  EXPECT_EQ(graph->Render(out.get()), S_OK);
  const std::vector<std::string> names = FilterNames(graph.get());
  EXPECT_EQ(std::count(names.begin(), names.end(), "Video Renderer"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Audio Renderer"), 1);

  // It also plays to the end.
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> event;
  graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
  graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());
  EXPECT_EQ(control->Run(), S_OK);
  LONG code = 0;
  EXPECT_EQ(event->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

// A stream no decoder takes (MJPEG under an unknown tag) beside PCM audio.
TEST_F(MediaGraph, FileWithAnUndecodableStreamRendersPartly) {
  TempDir dir;
  const std::string mjpeg = MakeTestVideo(dir, "avi-mjpeg", ".avi", 15);
  const std::string muxed = dir.File("with-audio.avi");
  int status = 0;
  // The video stream is copied without re-encoding, so its MJPG tag survives, and half a second of
  // a generated tone becomes the PCM audio stream. Error output is merged into the log, which the
  // assertion prints.
  const std::string log = RunCommand("ffmpeg -v error -nostdin -y -i " + Quoted(mjpeg) +
                                         " -f lavfi -i sine=sample_rate=48000 -t 0.5 -map 0:v -map 1:a "
                                         "-c:v copy -c:a pcm_s16le " +
                                         Quoted(muxed) + " 2>&1",
                                     &status);
  ASSERT_EQ(status, 0) << log;
  std::string bytes = RunCommand("cat " + Quoted(muxed), &status);
  size_t tags = 0;
  // Each tag is overwritten by one of the same length, so the sizes and offsets stored in the AVI
  // stay valid. The search can resume at the same position because ZZZZ no longer matches there.
  for (size_t at = bytes.find("MJPG"); at != std::string::npos; at = bytes.find("MJPG", at)) {
    bytes.replace(at, 4, "ZZZZ");
    ++tags;
  }
  // Without at least one replaced tag the file would still be playable video, and the test would
  // not exercise an undecodable stream.
  ASSERT_GE(tags, 1u);
  const std::string path = dir.File("unknown-video.avi");
  WriteFile(path, bytes);
  ComRef<IGraphBuilder> graph = NewGraph();
  ComRef<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive()), S_OK);
  ComRef<IPin> out(PinOf(source.get(), PINDIR_OUTPUT));
  // VFW_S_PARTIAL_RENDER is a success code, so a FAILED() test would not tell it from S_OK. The
  // exact value is compared for that reason.
  EXPECT_EQ(graph->Render(out.get()), VFW_S_PARTIAL_RENDER);
  const std::vector<std::string> names = FilterNames(graph.get());
  EXPECT_EQ(std::count(names.begin(), names.end(), "Video Renderer"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Audio Renderer"), 1);
}

// When exists is false the file is never written and bytes is ignored. An empty bytes with exists
// true gives a real file of length zero, which is a different case.
struct BadInput {
  const char* name;
  std::string bytes;
  bool exists;
};

// The fixed seed makes the same bytes on every run, since the standard defines the output of
// mt19937, so a failure can be repeated.
std::string RandomBytes(size_t n) {
  std::mt19937 random(7);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Only the missing file has to fail in AddSourceFilter. The other inputs may be refused there or
// accepted and then refused by Render; either outcome passes, but playing does not.
TEST_F(MediaGraph, FilesThatCannotPlayFailSourceOrRender) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "This is a plain text file, not a video.\n";
  const std::vector<BadInput> inputs = {
      {"text.avi", text, true},
      {"random.mp4", RandomBytes(64 * 1024), true},
      {"empty.webm", "", true},
      {"missing.avi", "", false},
  };
  TempDir dir;
  for (const BadInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = dir.File(input.name);
    if (input.exists) WriteFile(path, input.bytes);
    ComRef<IGraphBuilder> graph = NewGraph();
    ComRef<IBaseFilter> source;
    const HRESULT added = graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive());
    if (!input.exists) {
      EXPECT_TRUE(FAILED(added));
      EXPECT_EQ(source.get(), nullptr);
      continue;
    }
    if (FAILED(added)) continue;
    ComRef<IPin> out(PinOf(source.get(), PINDIR_OUTPUT));
    const HRESULT rendered = graph->Render(out.get());
    EXPECT_TRUE(FAILED(rendered)) << std::hex << rendered;
    // The one filter left is the source that was added before Render. Anything the attempt put in
    // along the way must have been taken out again.
    EXPECT_EQ(FilterNames(graph.get()).size(), 1u) << "a failed render leaves the graph as it was";
  }
}

// The engine's words for a failure belong to the graph that failed: a
// graph made after it, or beside it, reports none.
TEST_F(MediaGraph, EachGraphKeepsTheEngineWordsOfItsOwnFailure) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "This is a plain text file, not a video.\n";
  const std::string bad = dir.File("text.avi");
  WriteFile(bad, text);
  const std::string good = MakeTestVideo(dir, "avi-mjpeg", ".avi", 5);
  // The result of AddSourceFilter is dropped because the same steps serve the good and the bad
  // file. The graph goes out through the pointer so that it outlives the call, and its event
  // interface tells LatestEngineError which graph is meant.
  auto open = [](const std::string& path, ComRef<IGraphBuilder>* graph) {
    *graph = NewGraph();
    ComRef<IBaseFilter> source;
    (*graph)->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive());
    ComRef<IMediaEvent> events;
    (*graph)->QueryInterface(IID_IMediaEvent, events.ReceiveVoid());
    return LatestEngineError(events.get());
  };
  // Both graphs stay alive until the end of the test, and the failing one is opened first. Words
  // kept in a place shared by all graphs would therefore show up in the second result.
  ComRef<IGraphBuilder> failed, after;
  const EngineError own = open(bad, &failed);
  EXPECT_EQ(own.message, "This appears to be a text file");
  EXPECT_FALSE(own.detail.empty());
  const EngineError other = open(good, &after);
  EXPECT_TRUE(other.message.empty()) << other.message;
  EXPECT_TRUE(other.detail.empty()) << other.detail;
  EXPECT_TRUE(LatestEngineError(nullptr).message.empty());
}

TEST_F(MediaGraph, ReferenceCountsAreReal) {
  ComRef<IGraphBuilder> graph = NewGraph();
  ComRef<IBaseFilter> colour = NewFilter(CLSID_Colour);
  // Taken while the graph and the first filter exist. Later the second filter adds one object and
  // the graph's end takes one away, so the same number is expected again although the objects
  // differ.
  const long alive = MediaLayerLiveObjects();
  EXPECT_EQ(colour->AddRef(), 2u);
  EXPECT_EQ(colour->Release(), 1u);
  ASSERT_EQ(graph->AddFilter(colour.get(), L"ColorSpaceConverter"), S_OK);
  ComRef<IBaseFilter> second = NewFilter(CLSID_Colour);
  // A taken name does not make AddFilter fail: the top bit of this code is clear, so it counts as
  // success, and the filter joins under a numbered name.
  EXPECT_EQ(graph->AddFilter(second.get(), L"ColorSpaceConverter"), 0x0004022D) << "renamed";
  EXPECT_EQ(NameOf(second.get()), "ColorSpaceConverter 0001");

  // A pin keeps its filter alive; the graph lets go of its filters.
  ComRef<IPin> pin(PinOf(colour.get(), PINDIR_OUTPUT));
  // After these two resets the pin is the only thing that holds the first filter. The
  // QueryDirection call below would touch a deleted object if a pin did not keep its owner.
  colour.Reset();
  graph.Reset();
  EXPECT_EQ(MediaLayerLiveObjects(), alive) << "graph gone, the second filter still held";
  PIN_DIRECTION direction;
  EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
  EXPECT_EQ(direction, PINDIR_OUTPUT);
  pin.Reset();
  second.Reset();
  EXPECT_EQ(MediaLayerLiveObjects(), 0);

  for (const CLSID* clsid : {&CLSID_FilterGraph, &CLSID_Colour, &CLSID_AviDest, &CLSID_FileWriter,
                             &CLSID_SampleGrabber, &CLSID_NullRenderer}) {
    ComRef<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.ReceiveVoid()), S_OK);
  }
}

// Holds the streaming thread inside BufferCB until released.
class BlockingCallback final : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object lives on the test's stack: no Release may delete it,
  // and its lifetime must be managed by scope alone.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
  // The call is counted and announced before it blocks. Waiting gives up the mutex, so
  // WaitForFirstCall and Open can still get in. Since open_ is never set back, calls after Open
  // pass straight through.
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    called_.notify_all();
    released_.wait(lock, [&] { return open_; });
    return S_OK;
  }
  // False when no frame came within the time: a loaded machine (a
  // sanitizer build beside other tests) can take far longer than the
  // engine needs alone, so no short limit may stand for "never".
  bool WaitForFirstCall() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate looks at the count, so a call that came before this wait began is noticed as
    // well.
    return called_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_ > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the change cannot fall between the streaming thread's check of open_
    // and its going to sleep, which would lose the wake-up.
    open_ = true;
    released_.notify_all();
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  // Guards open_ and calls_, which the test thread and the streaming thread share.
  std::mutex mutex_;
  std::condition_variable released_;
  std::condition_variable called_;
  bool open_ = false;
  int calls_ = 0;
};

TEST_F(MediaGraph, WaitTimesOutOnARunningGraphAndRefusesOneThatNeverRan) {
  TempDir dir;
  const std::string path = MakeTestVideo(dir, "avi-raw", ".avi", 20);
  // Declared outside the inner block so that it outlives the graph and the grabber, which call it
  // through a pointer its fixed counts do not protect.
  BlockingCallback callback;
  {
    ComRef<IGraphBuilder> graph = NewGraph();
    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> event;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());
    ComRef<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive()), S_OK);
    ComRef<IBaseFilter> grab = NewFilter(CLSID_SampleGrabber);
    ComRef<IBaseFilter> null = NewFilter(CLSID_NullRenderer);
    ComRef<ISampleGrabber> grabber;
    ASSERT_EQ(grab->QueryInterface(IID_ISampleGrabber, grabber.ReceiveVoid()), S_OK);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    // Set before the pins are connected, because the connection is negotiated against this type.
    ASSERT_EQ(grabber->SetMediaType(&type), S_OK);
    ASSERT_EQ(graph->AddFilter(grab.get(), L"Sample Grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(null.get(), L"Null Renderer"), S_OK);
    ComRef<IPin> source_out(PinOf(source.get(), PINDIR_OUTPUT));
    ComRef<IPin> grab_in(PinOf(grab.get(), PINDIR_INPUT));
    ComRef<IPin> grab_out(PinOf(grab.get(), PINDIR_OUTPUT));
    ComRef<IPin> null_in(PinOf(null.get(), PINDIR_INPUT));
    ASSERT_EQ(graph->Connect(source_out.get(), grab_in.get()), S_OK);
    ASSERT_EQ(graph->Connect(grab_out.get(), null_in.get()), S_OK);
    // The 1 selects BufferCB, the method that blocks; 0 would select SampleCB, which returns at
    // once.
    ASSERT_EQ(grabber->SetCallback(&callback, 1), S_OK);

    // Starts at -1 so that the 0 expected below proves the refused calls wrote to it.
    LONG code = -1;
    EXPECT_EQ(event->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
    // Even an endless wait must be refused at once on a graph that never ran; otherwise the test
    // would hang here.
    EXPECT_EQ(event->WaitForCompletion(INFINITE, &code), VFW_E_WRONG_STATE);
    EXPECT_EQ(code, 0);

    EXPECT_EQ(control->Run(), S_OK);
    // The callback holds the first frame, so the graph cannot complete
    // however long the wait.
    EXPECT_EQ(event->WaitForCompletion(200, &code), E_ABORT);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(callback.WaitForFirstCall());
    callback.Open();
    EXPECT_EQ(event->WaitForCompletion(20000, &code), S_OK) << "every frame goes through, then the end";
    EXPECT_EQ(code, EC_COMPLETE);
    // One call for each of the 20 frames made above: the held frame is counted once, and none is
    // dropped while it blocks the stream.
    EXPECT_EQ(callback.calls(), 20);

    EXPECT_EQ(control->Stop(), S_OK);
    // Stopping puts the graph back into the state where a wait is refused, although it completed
    // before.
    EXPECT_EQ(event->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
  }
}

}  // namespace
