// Conversion mode of the video source record: the record built around an
// input and an output path, the probes of both files, the graph that plays
// the input with its video renderer replaced by a colour converter, an AVI
// multiplexer and a file writer, the run to completion, and the rename of
// the file written (a hidden temporary beside the output) into place. A
// conversion that fails or is interrupted leaves the output as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framegrabber/AviHeader.h"
#include "framegrabber/Filters.h"
#include "framegrabber/GraphWait.h"
#include "platform/ComRef.h"
#include "platform/EngineError.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
#include "platform/OutputFile.h"
#include "platform/WidePath.h"
#include "platform/WinUi.h"

namespace {

constexpr wchar_t kColourConverterName[] = L"ColorSpaceConverter";
constexpr wchar_t kAviMuxName[] = L"AVImux";

// Copies `path` into a name buffer and makes its wide copy. A path that
// does not fit the buffer, or has no faithful wide copy, is refused with a
// message saying why, before anything is copied.
bool StorePath(const char* path, const char* role, char* name, wchar_t** wide) {
  const size_t length = strlen(path);
  if (length >= kNameBufferSize) {
    fprintf(stderr, "Cannot use the %s file path: it is %zu bytes long, at most %zu are allowed.\n", role, length,
            kNameBufferSize - 1);
    return false;
  }
  strncpy(name, path, kNameBufferSize);
  *wide = new wchar_t[length + 10];
  if (!WidenPath(name, *wide, length + 10)) {
    fprintf(stderr, "Cannot use the %s file path '%s': it is not valid text in the system's encoding.\n", role, path);
    return false;
  }
  return true;
}

}  // namespace

void AviHeader::OpenForConversion(const char* input_path, const char* output_path) {
  InitDefaults();
  temporary_name_w = nullptr;
  if (!StorePath(input_path, "video", input_name, &input_name_w)) return;
  if (!StorePath(output_path, "output", output_name, &output_name_w)) return;
  if (!CheckReadable(input_name)) return;
  // The output is replaced at the end: it must never be the input.
  if (IsSameExistingFile(input_name, output_name)) {
    fprintf(stderr, "Cannot write '%s': it is the video file being converted.\n", output_name);
    return;
  }
  if (!CheckWritable(output_name_w, &temporary_name_w)) return;
  graph_ready = BuildConversionGraph() ? 1 : 0;
}

bool CheckReadable(const char* path) {
  // Judged before it is opened: opening a named pipe would wait for a writer.
  const PathKind kind = KindOfPath(path);
  if (kind != PathKind::kAbsent && kind != PathKind::kRegular) {
    fprintf(stderr, "Cannot read '%s': it is %s, not a regular file.\n", path, DescribePathKind(kind));
    return false;
  }
  errno = 0;
  FILE* file = fopen(path, "rb");
  const int open_error = errno;
  unsigned char block[kProbeBytes];
  const bool readable = file != nullptr && fread(block, kProbeBytes, 1, file) == 1;
  const bool read_error = file != nullptr && ferror(file) != 0;
  const int read_reason = errno;
  if (file != nullptr) fclose(file);
  if (!readable) {
    fprintf(stderr, "Cannot open video file '%s' for reading.\n", path);
    // Why, as the system says it, or that the file is too short.
    if (file == nullptr && open_error != 0) {
      fprintf(stderr, " (opening it: %s)\n", strerror(open_error));
    } else if (read_error) {
      fprintf(stderr, " (reading it: %s)\n", strerror(read_reason));
    } else if (file != nullptr) {
      fprintf(stderr, " (it holds fewer than %d bytes)\n", static_cast<int>(kProbeBytes));
    }
  }
  return readable;
}

bool CheckWritable(const wchar_t* path, wchar_t** temporary) {
  *temporary = nullptr;
  const PathKind kind = KindOfPath(path);
  if (kind != PathKind::kAbsent && kind != PathKind::kRegular) {
    std::string narrow;
    NarrowPath(path, &narrow);
    fprintf(stderr, "Cannot write '%s': it is %s, not a regular file.\n", narrow.c_str(), DescribePathKind(kind));
    return false;
  }
  // An existing output stays as it is until the conversion has succeeded;
  // the probe's 200 bytes go to the temporary file that the graph writes.
  // The step that fails, and the system's reason, follow the message.
  const char* step = "opening it";
  errno = 0;
  bool writable = kind == PathKind::kAbsent || ExistingFileIsWritable(path);
  if (writable) {
    step = "creating a file in its folder";
    *temporary = CreateTemporaryBeside(path);
  }
  FILE* file = *temporary != nullptr ? OpenWidePath(*temporary, "wb") : nullptr;
  if (file != nullptr) step = "writing";
  const unsigned char block[kProbeBytes] = {};
  writable = file != nullptr && fwrite(block, kProbeBytes, 1, file) == 1;
  // A write error can first show when the block is flushed at close.
  if (file != nullptr && fclose(file) != 0) writable = false;
  if (!writable) {
    const int reason = errno;
    if (*temporary != nullptr) RemoveFileIfPresent(*temporary);
    delete[] *temporary;
    *temporary = nullptr;
    WriteWideMessage(stderr,
                     L"Cannot open video file '%ls' for writing,\n it may be locked by another application like a "
                     L"video player.\n",
                     path);
    if (reason != 0) fprintf(stderr, " (%s: %s)\n", step, strerror(reason));
  }
  return writable;
}

bool AviHeader::BuildConversionGraph() {
  CoInitialize(nullptr);
  current_pin = nullptr;
  const bool built = [this] {
    if (!CreateFilterGraph(&graph_builder, &media_control, &media_event, &media_seeking, &media_filter)) {
      // Teardown uninitialises only a record that has a graph: balance here.
      CoUninitialize();
      return false;
    }
    if (!AddSourceFilterPin(input_name_w, graph_builder, &current_pin)) return false;
    // Streams that cannot be rendered (audio nobody can decode, subtitles,
    // data) are not written: only the video renderer must be there.
    const HRESULT rendered = graph_builder->Render(current_pin);
    if (rendered != S_OK && rendered != VFW_S_PARTIAL_RENDER) {
      // The error raised says only that the set-up failed: the graph's own
      // account, where it gives one, names the piece that is missing.
      const std::string why = LatestEngineError(media_event).account;
      if (!why.empty()) {
        WriteWideMessage(stderr, L"Cannot convert video file '%ls': ", input_name_w);
        fprintf(stderr, "%s\n", why.c_str());
      }
      return false;
    }

    ComRef<IBaseFilter> renderer, upstream;
    if (FindRendererAndUpstream(renderer.Receive(), upstream.Receive()) != S_OK) return false;
    if (!renderer || !upstream) {  // nothing to take out, or nothing feeding it
      WriteWideMessage(stderr, L"Cannot convert video file '%ls': it holds no video stream that can be decoded.\n",
                       input_name_w);
      return false;
    }

    // The pin that fed the renderer is the one its input is connected to,
    // whatever order the walk met the filters in.
    ComRef<IPin> fed;
    {
      ComRef<IPin> renderer_input(FindPinByIndex(renderer.get(), PINDIR_INPUT, 1));
      if (renderer_input) renderer_input->ConnectedTo(fed.Receive());
    }
    if (!fed) return false;
    if (graph_builder->RemoveFilter(renderer.get()) != S_OK) return false;
    renderer.Reset();
    current_pin->Release();
    current_pin = fed.Detach();
    upstream.Reset();

    if (!InsertFilter(CLSID_Colour, kColourConverterName, graph_builder, &current_pin, 1)) return false;
    if (!InsertFilter(CLSID_AviDest, kAviMuxName, graph_builder, &current_pin, 1)) return false;
    if (!AddFileWriter(temporary_name_w, graph_builder, &current_pin)) return false;

    ComRef<IBaseFilter> renderer_after, upstream_after;
    return FindRendererAndUpstream(renderer_after.Receive(), upstream_after.Receive()) == S_OK;
  }();
  // A pin the failed step left in the slot would keep its filter alive.
  if (current_pin != nullptr) {
    current_pin->Release();
    current_pin = nullptr;
  }
  return built;
}

HRESULT AviHeader::FindRendererAndUpstream(IBaseFilter** renderer, IBaseFilter** upstream) {
  *renderer = nullptr;
  *upstream = nullptr;
  ComRef<IEnumFilters> filters;
  const HRESULT enumerated = graph_builder->EnumFilters(filters.Receive());
  if (FAILED(enumerated)) return enumerated;

  IBaseFilter* next = nullptr;
  ULONG fetched = 0;
  while (filters->Next(1, &next, &fetched) == S_OK) {
    ComRef<IBaseFilter> filter(next);
    FILTER_INFO info = {};
    if (FAILED(filter->QueryFilterInfo(&info))) {
      MessageBoxA(nullptr, "Could not get the filter info", "Error", MB_ICONERROR);
      continue;
    }
    char name[kMaxFilterName];
    WideCharToMultiByte(CP_ACP, 0, info.achName, kMaxFilterName, name, kMaxFilterName, nullptr, nullptr);
    if (info.pGraph != nullptr) info.pGraph->Release();
    if (*renderer == nullptr) {
      if (memcmp(name, kVideoRendererName, strlen(kVideoRendererName) + 1) == 0) *renderer = filter.Detach();
    } else if (*upstream == nullptr) {
      *upstream = filter.Detach();
    }
  }
  return S_OK;
}

ConversionRun AviHeader::RunToCompletion() {
  media_control->Run();
  for (;;) {
    LONG event_code = 0;
    switch (WaitForGraph(media_event, kCompletionSliceMs, &event_code)) {
      case GraphWait::kCompleted:
        // Stopped, the writer has closed its file before the teardown
        // releases the graph and the file is renamed into place.
        media_control->Stop();
        return event_code == EC_COMPLETE ? ConversionRun::kCompleted : ConversionRun::kFailed;
      case GraphWait::kTimedOut:
        ConsolePrint("Converting\n");
        break;
      case GraphWait::kInterrupted:
        media_control->Stop();
        return ConversionRun::kInterrupted;
      case GraphWait::kFailed:
        // Only a time-out means "still running"; any other failure would
        // repeat for ever.
        return ConversionRun::kFailed;
    }
  }
}

bool AviHeader::FinishConversion(bool completed) {
  wchar_t* temporary = temporary_name_w;
  wchar_t* output = output_name_w;
  temporary_name_w = nullptr;
  output_name_w = nullptr;
  // With the graph goes the writer, and its hold on the temporary file.
  Teardown();
  errno = 0;
  const bool placed = completed && temporary != nullptr && ReplaceWithTemporary(temporary, output);
  const int reason = errno;
  if (temporary != nullptr && !placed) RemoveFileIfPresent(temporary);
  delete[] temporary;
  delete[] output;
  // Why the rename failed, for the caller's message (0 where unknown).
  errno = placed ? 0 : reason;
  return placed;
}
