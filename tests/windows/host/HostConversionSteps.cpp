// The conversion's DirectShow steps, one by one, with the HRESULT of each:
// what of a conversion the system's graph can do on this machine. First
// the steps of the conversion graph build (source, Render, the renderer
// walk), then the same chain built by hand (splitter, colour space
// converter, AVI multiplexer, file writer) and run, going on past each
// failure as far as the graph allows.
#include <cstring>
#include <string>

#include "platform/ComRef.h"
#include "tests/windows/host/HostPins.h"
#include "tests/windows/host/HostConversionSteps.h"

namespace {

class Steps {
 public:
  explicit Steps(FILE* out) : out_(out) {}
  HRESULT Note(const char* step, HRESULT hr) {
    fprintf(out_, "step %s: 0x%08lx\n", step, static_cast<unsigned long>(hr));
    return hr;
  }

 private:
  FILE* out_;
};

HRESULT Create(REFCLSID clsid, IBaseFilter** filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Connects from's free output to to's free input with the graph's Connect.
HRESULT Join(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
  ComRef<IPin> out;
  ComRef<IPin> in;
  HRESULT hr = FreePin(from, PINDIR_OUTPUT, out.Receive());
  if (FAILED(hr)) return hr;
  hr = FreePin(to, PINDIR_INPUT, in.Receive());
  if (FAILED(hr)) return hr;
  return graph->Connect(out.get(), in.get());
}

// The conversion's chain by hand, connected filter to filter, then run.
void ChainByHand(Steps& steps, const wchar_t* input, const wchar_t* output, bool through_writer, FILE* out) {
  // The same chain by hand, connected filter to filter.
  ComRef<IGraphBuilder> graph;
  if (FAILED(steps.Note("CoCreateInstance(CLSID_FilterGraph) by hand",
                        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()))))
    return;
  ComRef<IBaseFilter> source, splitter, colour, mux, writer;
  steps.Note("AddSourceFilter by hand", graph->AddSourceFilter(input, L"Source", source.Receive()));
  if (SUCCEEDED(steps.Note("CoCreateInstance(CLSID_AviSplitter)", Create(CLSID_AviSplitter, splitter.Receive()))))
    graph->AddFilter(splitter.get(), L"Splitter");
  if (SUCCEEDED(steps.Note("CoCreateInstance(CLSID_Colour)", Create(CLSID_Colour, colour.Receive()))))
    graph->AddFilter(colour.get(), L"ColorSpaceConverter");
  if (SUCCEEDED(steps.Note("CoCreateInstance(CLSID_AviDest)", Create(CLSID_AviDest, mux.Receive()))))
    graph->AddFilter(mux.get(), L"AVImux");
  if (SUCCEEDED(steps.Note("CoCreateInstance(CLSID_FileWriter)", Create(CLSID_FileWriter, writer.Receive())))) {
    ComRef<IFileSinkFilter2> sink;
    if (SUCCEEDED(steps.Note("QueryInterface(IFileSinkFilter2)",
                             writer->QueryInterface(IID_IFileSinkFilter2, sink.ReceiveVoid())))) {
      steps.Note("SetFileName", sink->SetFileName(output, nullptr));
      steps.Note("SetMode(AM_FILE_OVERWRITE)", sink->SetMode(AM_FILE_OVERWRITE));
    } else {
      // The conversion needs IFileSinkFilter2; the writer may have only
      // the first version, enough to name the file and go on.
      ComRef<IFileSinkFilter> plain;
      if (SUCCEEDED(steps.Note("QueryInterface(IFileSinkFilter)",
                               writer->QueryInterface(IID_IFileSinkFilter, plain.ReceiveVoid()))))
        steps.Note("IFileSinkFilter::SetFileName", plain->SetFileName(output, nullptr));
    }
    steps.Note("AddFilter(file writer)", graph->AddFilter(writer.get(), output));
  }
  if (!source || !splitter || !mux || !writer) return;
  steps.Note("Connect(source, splitter)", Join(graph.get(), source.get(), splitter.get()));
  // Without a colour space converter the splitter feeds the multiplexer.
  if (colour) {
    steps.Note("Connect(splitter, ColorSpaceConverter)", Join(graph.get(), splitter.get(), colour.get()));
    steps.Note("Connect(ColorSpaceConverter, AVImux)", Join(graph.get(), colour.get(), mux.get()));
  } else {
    steps.Note("Connect(splitter, AVImux)", Join(graph.get(), splitter.get(), mux.get()));
  }
  if (!through_writer) {
    fprintf(out, "stopped before Connect(AVImux, file writer)\n");
    return;
  }
  if (FAILED(steps.Note("Connect(AVImux, file writer)", Join(graph.get(), mux.get(), writer.get())))) return;
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> event;
  graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
  graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());
  steps.Note("Run", control->Run());
  LONG code = 0;
  steps.Note("WaitForCompletion(15000)", event->WaitForCompletion(15000, &code));
  fprintf(out, "event code: %ld\n", static_cast<long>(code));
  steps.Note("Stop", control->Stop());
}

}  // namespace

void RunConversionSteps(const wchar_t* input, const wchar_t* output, bool through_writer, FILE* out) {
  Steps steps(out);
  CoInitialize(nullptr);
  {
    // The conversion graph build's own order.
    ComRef<IGraphBuilder> graph;
    if (SUCCEEDED(steps.Note("CoCreateInstance(CLSID_FilterGraph)",
                             CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                              IID_IGraphBuilder, graph.ReceiveVoid())))) {
      ComRef<IBaseFilter> source;
      if (SUCCEEDED(steps.Note("AddSourceFilter", graph->AddSourceFilter(input, nullptr, source.Receive())))) {
        ComRef<IPin> pin;
        if (SUCCEEDED(steps.Note("source output pin", FreePin(source.get(), PINDIR_OUTPUT, pin.Receive())))) {
          steps.Note("Render(source output)", graph->Render(pin.get()));
        }
        ComRef<IEnumFilters> filters;
        if (SUCCEEDED(steps.Note("EnumFilters", graph->EnumFilters(filters.Receive())))) {
          ComRef<IBaseFilter> filter;
          bool renderer = false;
          while (filters->Next(1, filter.Receive(), nullptr) == S_OK) {
            FILTER_INFO info;
            if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
              if (info.pGraph != nullptr) info.pGraph->Release();
              char name[128];
              WideCharToMultiByte(CP_ACP, 0, info.achName, 128, name, sizeof name, nullptr, nullptr);
              name[127] = '\0';
              fprintf(out, "filter after Render: %s\n", name);
              if (std::strcmp(name, "Video Renderer") == 0) renderer = true;
            }
          }
          fprintf(out, "\"Video Renderer\" in the graph: %s\n", renderer ? "yes" : "no");
        }
      }
    }
  }
  CoUninitialize();

  CoInitialize(nullptr);
  ChainByHand(steps, input, output, through_writer, out);
  CoUninitialize();
}
