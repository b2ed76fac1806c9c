// Speed of the media layer on a real video: the conversion graph built by
// hand through the interfaces against gst-launch-1.0's own
// "filesrc ! decodebin ! videoconvert ! avimux ! filesink" on the same
// file in the same run, the median of one seek-and-grab, and how long a
// file that cannot play takes to fail. Every result is checked (frame
// count, frame ids) before its time is printed.
// Usage: media_bench [KIND [FRAMES [WIDTH HEIGHT]]]   (default webm-vp8-vorbis 300 640 480)
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/PixelLayout.h"
#include "platform/ComRef.h"
#include "platform/MediaGraph.h"
#include "tests/support/FrameId.h"
#include "tests/support/MediaHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }


// Ends the process with status 1 from any depth, so callers need no error path. Cleanup at the end
// of main is then skipped, and a temporary folder already made stays in place.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "media_bench: %s\n", what.c_str());
  std::exit(1);
}


// Returns the first pin of the given direction, or null when none fits. The caller owns the
// returned reference; pins passed over are released here. With free_only, a pin counts as free
// when ConnectedTo leaves peer empty.
IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction, bool free_only) {
  ComRef<IEnumPins> pins;
  filter->EnumPins(pins.Receive());
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    ComRef<IPin> peer;
    pin->ConnectedTo(peer.Receive());
    if (d == direction && (!free_only || peer.get() == nullptr)) return pin;
    pin->Release();
  }
  return nullptr;
}

// The caller owns the one reference returned, usually by handing it straight to a ComRef.
IBaseFilter* Create(REFCLSID clsid) {
  IBaseFilter* filter = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)) !=
      S_OK)
    Fail("cannot create a filter");
  return filter;
}

// Extends the chain by one filter: joins *pin to the filter's free input, then moves *pin on to
// that filter's output, so that successive calls build the chain from left to right. The filter
// has to join the graph before Connect can use its pins.
void Insert(IGraphBuilder* graph, IBaseFilter* filter, const wchar_t* name, ComRef<IPin>* pin) {
  ComRef<IPin> in(PinOf(filter, PINDIR_INPUT, true));
  if (FAILED(graph->AddFilter(filter, name)) || FAILED(graph->Connect(pin->get(), in.get())))
    Fail("cannot connect a filter");
  pin->Reset(PinOf(filter, PINDIR_OUTPUT, false));
}

// The conversion as the conversion setup builds and runs it.
void Convert(const std::string& input, const std::string& output) {
  ComRef<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder, graph.ReceiveVoid());
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> event;
  graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
  graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());
  ComRef<IBaseFilter> source;
  if (graph->AddSourceFilter(Wide(input).c_str(), nullptr, source.Receive()) != S_OK) Fail("no source");
  ComRef<IPin> pin(PinOf(source.get(), PINDIR_OUTPUT, true));
  // Render completes the whole playback chain, decoder and video renderer included; the steps
  // below swap that renderer for the AVI writing branch.
  if (graph->Render(pin.get()) != S_OK) Fail("render failed");
  ComRef<IBaseFilter> renderer, upstream;
  {
    ComRef<IEnumFilters> filters;
    graph->EnumFilters(filters.Receive());
    IBaseFilter* filter = nullptr;
    // Relies on the listing order: the first filter listed after the renderer is taken as the one
    // feeding it. With a listing of Video Renderer, X, Y, X becomes upstream and Y is released.
    // Next hands over a reference each time, which either a ComRef takes or the else branch gives
    // back.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
      FILTER_INFO info;
      filter->QueryFilterInfo(&info);
      // QueryFilterInfo adds a reference to the graph it reports; without this release the graph
      // would outlive its ComRef.
      if (info.pGraph != nullptr) info.pGraph->Release();
      if (renderer.get() == nullptr && std::wstring(info.achName) == L"Video Renderer") {
        renderer.Reset(filter);
      } else if (renderer.get() != nullptr && upstream.get() == nullptr) {
        upstream.Reset(filter);
      } else {
        filter->Release();
      }
    }
  }
  if (renderer.get() == nullptr || upstream.get() == nullptr) Fail("no video renderer");
  // Removal has to come before the next PinOf, which accepts just an unconnected output:
  // upstream's pin is taken until the renderer is gone.
  graph->RemoveFilter(renderer.get());
  pin.Reset(PinOf(upstream.get(), PINDIR_OUTPUT, true));
  // The new tail runs colour converter, AVI mux, file writer; pin marks its open end throughout.
  ComRef<IBaseFilter> colour(Create(CLSID_Colour)), mux(Create(CLSID_AviDest)), writer(Create(CLSID_FileWriter));
  Insert(graph.get(), colour.get(), L"ColorSpaceConverter", &pin);
  Insert(graph.get(), mux.get(), L"AVImux", &pin);
  ComRef<IFileSinkFilter2> sink;
  writer->QueryInterface(IID_IFileSinkFilter2, sink.ReceiveVoid());
  sink->SetFileName(Wide(output).c_str(), nullptr);
  // Overwriting matters because every round of main writes to the same output path.
  sink->SetMode(AM_FILE_OVERWRITE);
  // The writer ends the chain and has no output to move on to, so it is connected by hand instead
  // of through Insert.
  ComRef<IPin> writer_in(PinOf(writer.get(), PINDIR_INPUT, true));
  graph->AddFilter(writer.get(), Wide(output).c_str());
  if (FAILED(graph->Connect(pin.get(), writer_in.get()))) Fail("cannot connect the writer");
  control->Run();
  LONG code = 0;
  // E_ABORT means that the 15 s wait ran out, not that the conversion failed, so a long conversion
  // just waits again.
  while (event->WaitForCompletion(15000, &code) == E_ABORT) {
  }
  if (code != EC_COMPLETE) Fail("conversion ended with an error");
}

// Has ffprobe decode and count the frames of the first video stream instead of trusting the
// header. A failed command gives -1, which the callers then report as a wrong count.
int FrameCount(const std::string& path) {
  int status = 0;
  const std::string out = RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                              "stream=nb_read_frames -of default=nw=1:nk=1 " +
                                  Quoted(path),
                              &status);
  return status == 0 ? std::atoi(out.c_str()) : -1;
}

// Takes the element at size / 2 of a sorted copy: index 2 of 5 rounds, index 29 of 59 grabs. An
// even count gives the upper of the two middle values; the list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "webm-vp8-vorbis";
  const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
  // Width and height count just as a pair: with a width alone, both keep their defaults.
  const int width = argc > 4 ? std::atoi(argv[3]) : 640;
  const int height = argc > 4 ? std::atoi(argv[4]) : 480;
  const std::string extension = kind.rfind("webm", 0) == 0 ? ".webm"
                                : kind.rfind("ogg", 0) == 0 ? ".ogg"
                                : kind.rfind("mp4", 0) == 0 ? ".mp4"
                                                            : ".avi";
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/movex-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("no temporary folder");
  const std::string dir = pattern;
  const std::string input = dir + "/input" + extension;
  int status = 0;
  // The rate of 30 fps is fixed here, and the seek positions further down are computed from the
  // same 30.
  RunCommand(Quoted(MOVEX_SOURCE_DIR "/scripts/make-test-video") + " --tool=" + Quoted(MOVEX_MAKE_FRAMES) + " " +
          Quoted(input) + " " + kind + " " + std::to_string(frames) + " " + std::to_string(width) + " " +
          std::to_string(height) + " 30",
      &status);
  if (status != 0) Fail("cannot make the test video");
  std::printf("input: %s, %d frames %dx%d at 30 fps\n", kind.c_str(), frames, width, height);

  CoInitialize(nullptr);
  // Peers: the plain command, and the same command made to write 24-bit
  // BGR as our conversion does (the plain one keeps the decoder's I420).
  const std::vector<std::pair<std::string, std::string>> peers = {
      {"gst-launch-1.0 (I420 out)", "videoconvert ! avimux"},
      {"gst-launch-1.0 (BGR out) ", "videoconvert ! video/x-raw,format=BGR ! avimux"},
  };
  constexpr int kRounds = 5;
  std::vector<double> ours;
  std::vector<std::vector<double>> theirs(peers.size());
  // Ours and the peers take turns within each round, so a change in machine load touches all of
  // them instead of one side's whole series.
  for (int round = 0; round < kRounds; ++round) {
    const std::string out = dir + "/ours.avi";
    // The clock covers building, running and releasing the graph; counting frames comes after the
    // time is taken.
    auto start = Clock::now();
    Convert(input, out);
    ours.push_back(Seconds(start));
    if (FrameCount(out) != frames) Fail("our AVI has the wrong frame count");
    for (size_t p = 0; p < peers.size(); ++p) {
      const std::string peer_out = dir + "/gst.avi";
      start = Clock::now();
      // This time includes starting the shell command and its process, as a user of the command
      // would see it.
      RunCommand("gst-launch-1.0 -q filesrc location=" + Quoted(input) + " ! decodebin ! " + peers[p].second +
              " ! filesink location=" + Quoted(peer_out) + " >/dev/null 2>&1",
          &status);
      theirs[p].push_back(Seconds(start));
      if (status != 0 || FrameCount(peer_out) != frames) Fail("gst-launch-1.0's AVI has the wrong frame count");
    }
  }
  std::printf("conversion, median of %d runs:\n  media layer graph (BGR out)  %.3f s\n", kRounds, Median(ours));
  // A ratio below 1 means that the graph was quicker: 0.5 s against 1.0 s prints 0.50.
  for (size_t p = 0; p < peers.size(); ++p)
    std::printf("  %s   %.3f s (ours / this: %.2f)\n", peers[p].first.c_str(), Median(theirs[p]),
                Median(ours) / Median(theirs[p]));

  // Seek and grab, as the frame fetch does it on the opener's graph.
  {
    ComRef<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder, graph.ReceiveVoid());
    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> event;
    ComRef<IMediaSeeking> seeking;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());
    graph->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid());
    ComRef<IBaseFilter> source, grab(Create(CLSID_SampleGrabber)), null(Create(CLSID_NullRenderer));
    graph->AddSourceFilter(Wide(input).c_str(), nullptr, source.Receive());
    ComRef<ISampleGrabber> grabber;
    grab->QueryInterface(IID_ISampleGrabber, grabber.ReceiveVoid());
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    // The type is set before any pin is connected, so that Connect must settle on 24-bit RGB at
    // the grabber's input.
    type.subtype = MEDIASUBTYPE_RGB24;
    grabber->SetMediaType(&type);
    graph->AddFilter(grab.get(), L"Sample Grabber");
    graph->AddFilter(null.get(), L"Null Renderer");
    ComRef<IPin> a(PinOf(source.get(), PINDIR_OUTPUT, true)), b(PinOf(grab.get(), PINDIR_INPUT, true));
    // The source delivers the file's own format, so Connect has to put the needed parsing and
    // decoding filters between these two pins.
    if (graph->Connect(a.get(), b.get()) != S_OK) Fail("cannot connect the grabber");
    a.Reset(PinOf(grab.get(), PINDIR_OUTPUT, true));
    b.Reset(PinOf(null.get(), PINDIR_INPUT, true));
    graph->Connect(a.get(), b.get());
    // One-shot stops the graph after a single sample, which is what lets each wait below end after
    // one frame.
    grabber->SetOneShot(TRUE);
    grabber->SetBufferSamples(FALSE);
    auto callback = std::make_unique<CSampleGrabberCB>(width, height, new uint8_t[3 * width * height](), Rgb,
                                                       control.get());
    // Method 1 selects BufferCB, which is handed the sample's bytes, rather than SampleCB.
    grabber->SetCallback(callback.get(), 1);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> any(0, frames - 1);
    std::vector<double> grabs;
    for (int i = 0; i < 60; ++i) {
      const int k = any(random);
      // Positions are in units of 100 ns, rounded to nearest: frame 2 at 30 fps gives 666667.
      LONGLONG position = static_cast<LONGLONG>(k * 10000000.0 / 30.0 + 0.5);
      const auto start = Clock::now();
      seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      control->Run();
      LONG code = 0;
      event->WaitForCompletion(INFINITE, &code);
      // Of the 60 passes 59 are kept. The frame number is decoded after the time is taken, so the
      // check costs nothing in the result.
      if (i > 0) grabs.push_back(Seconds(start));  // the first one also builds the pipeline
      if (frame_id::DecodeInterleaved(callback->buffer, width, height) != k) Fail("wrong frame grabbed");
    }
    std::printf("seek and grab (random frame, key frame every 10): median %.2f ms, worst %.2f ms over %zu grabs\n",
                Median(grabs) * 1e3, *std::max_element(grabs.begin(), grabs.end()) * 1e3, grabs.size());
    // Everything that may still reach the callback is released while it exists. Left to scope end,
    // the callback, declared after these references, would be destroyed first.
    a.Reset();
    b.Reset();
    grabber.Reset();
    seeking.Reset();
    event.Reset();
    control.Reset();
    null.Reset();
    grab.Reset();
    source.Reset();
    graph.Reset();
  }

  // Files that cannot play: time until AddSourceFilter or Render fails.
  {
    // Prepares the failing inputs: plain text, seeded random bytes and a zero-length file under
    // video names. missing.avi is deliberately never created.
    FILE* text = fopen((dir + "/text.avi").c_str(), "wb");
    for (int i = 0; i < 40; ++i) fputs("This is a plain text file, not a video.\n", text);
    fclose(text);
    FILE* random_file = fopen((dir + "/random.mp4").c_str(), "wb");
    std::mt19937 random(7);
    for (int i = 0; i < 65536; ++i) fputc(static_cast<int>(random() & 0xff), random_file);
    fclose(random_file);
    fclose(fopen((dir + "/empty.webm").c_str(), "wb"));
    for (const char* name : {"text.avi", "random.mp4", "empty.webm", "missing.avi", "audio.ogg"}) {
      const std::string path = dir + "/" + name;
      // This is a genuine file, but with sound only. It is made before the clock starts, so its
      // creation is not counted.
      if (std::string(name) == "audio.ogg") {
        RunCommand(Quoted(MOVEX_SOURCE_DIR "/scripts/make-test-video") + " --tool=" + Quoted(MOVEX_MAKE_FRAMES) + " " +
                Quoted(path) + " audio-only 90 160 120 30",
            &status);
      }
      const auto start = Clock::now();
      ComRef<IGraphBuilder> graph;
      CoCreateInstance(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder, graph.ReceiveVoid());
      ComRef<IBaseFilter> source;
      HRESULT hr = graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive());
      const char* step = "AddSourceFilter";
      // hr and step together record the last call made: Render is tried just when the source
      // filter was accepted.
      if (SUCCEEDED(hr)) {
        ComRef<IPin> out(PinOf(source.get(), PINDIR_OUTPUT, true));
        hr = graph->Render(out.get());
        step = "Render";
      }
      std::printf("%-11s %s 0x%08x after %.1f ms\n", name, step, static_cast<unsigned>(hr), Seconds(start) * 1e3);
    }
  }
  // Every interface reference above lives in a scope that has closed by now, so none is released
  // after COM shuts down.
  CoUninitialize();
  std::filesystem::remove_all(dir);
  return 0;
}
