// Conversion mode of the video source record: the record built around an
// input and an output path, the probes of both files, the graph that plays
// the input with its video renderer replaced by a colour converter, an AVI
// multiplexer and a file writer, and the run to completion.
#include <cstdio>
#include <cstring>

#include "framegrabber/AviHeader.h"
#include "framegrabber/Filters.h"
#include "platform/ComRef.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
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
  if (!StorePath(input_path, "video", input_name, &input_name_w)) return;
  if (!StorePath(output_path, "output", output_name, &output_name_w)) return;
  if (!CheckReadable(input_name)) return;
  // The output probe truncates its file: it must never be the input.
  if (IsSameExistingFile(input_name, output_name)) {
    fprintf(stderr, "Cannot write '%s': it is the video file being converted.\n", output_name);
    return;
  }
  if (!CheckWritable(output_name_w)) return;
  graph_ready = BuildConversionGraph() ? 1 : 0;
}

bool CheckReadable(const char* path) {
  FILE* file = fopen(path, "rb");
  unsigned char block[kProbeBytes];
  const bool readable = file != nullptr && fread(block, kProbeBytes, 1, file) == 1;
  if (file != nullptr) fclose(file);
  if (!readable) fprintf(stderr, "Cannot open video file '%s' for reading.\n", path);
  return readable;
}

bool CheckWritable(const wchar_t* path) {
  FILE* file = OpenWidePath(path, "wb");
  const unsigned char block[kProbeBytes] = {};
  bool writable = file != nullptr && fwrite(block, kProbeBytes, 1, file) == 1;
  // A write error can first show when the block is flushed at close.
  if (file != nullptr && fclose(file) != 0) writable = false;
  if (!writable) {
    WriteWideMessage(stderr,
                     L"Cannot open video file '%ls' for writing,\n it may be locked by another application like a "
                     L"video player.\n",
                     path);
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
    if (graph_builder->Render(current_pin) != S_OK) return false;

    ComRef<IBaseFilter> renderer, upstream;
    if (FindRendererAndUpstream(renderer.Receive(), upstream.Receive()) != S_OK) return false;
    if (!renderer || !upstream) return false;  // nothing to take out, or nothing feeding it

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
    if (!AddFileWriter(output_name_w, graph_builder, &current_pin)) return false;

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

bool AviHeader::RunToCompletion() {
  media_control->Run();
  for (;;) {
    LONG event_code = 0;
    const HRESULT waited = media_event->WaitForCompletion(kCompletionSliceMs, &event_code);
    if (waited == S_OK) return event_code == EC_COMPLETE;
    // Only a time-out means "still running"; any other failure would repeat
    // for ever.
    if (waited != E_ABORT) return false;
    ConsolePrint("Converting\n");
  }
}
