/*
 * Assembles a DirectShow graph one filter at a time, with the open end of the chain carried in a
 * caller-owned pin slot. CreateFilterGraph comes first, since the other builders need its graph.
 * AddSourceFilterPin then fills the slot, InsertFilter connects that pin and replaces it with the
 * new filter's outputs, and AddFileWriter connects the last pin and empties the slot. The pin
 * searches share one enumeration loop and differ only in the predicate they pass. Builders report
 * a failure at the step where it occurs and return at once.
 */
#include "framegrabber/Filters.h"

#include <cstdarg>
#include <string>

#include "platform/ComRef.h"
#include "platform/Crt.h"
#include "platform/MessageText.h"
#include "platform/WidePath.h"
#include "platform/WinUi.h"

namespace {

constexpr const char* kCaption = "Error";

// The wide name as narrow text for a message, every character kept. Paths
// are widened from UTF-8 (see WidePath.h), so that is tried first; a name
// that does not convert back that way goes through the locale, with '?' for
// what the locale cannot express.
std::string Narrow(const wchar_t* name) {
  std::string text;
  // A null name gives an empty string, so callers can pass the result to "%s" without checking.
  if (name == nullptr || NarrowPath(name, &text)) return text;
  // With a length of -1 the conversion covers the terminating null too, so both the size and the
  // written count include it; the loop at the end strips it from the string.
  int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  text.assign(static_cast<size_t>(size), '\0');
  int written = WideCharToMultiByte(CP_ACP, 0, name, -1, &text[0], size, nullptr, nullptr);
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void ShowMessage(size_t size, const char* format, ...) {
  char message[kGraphMessageSize];
  // The requested size may lower the limit but never raise it above the local buffer.
  if (size > sizeof message) size = sizeof message;
  va_list args;
  va_start(args, format);
  size_t length = BoundedFormatV(message, size, format, args);
  va_end(args);
  // A text that fills the buffer (length 99 for size 100) may have been cut in the middle of a
  // multi-byte character, so the tail is tidied before display.
  if (length + 1 == size) DropPartialCharacter(message, length);
  MessageBoxA(nullptr, message, kCaption, MB_ICONINFORMATION);
}

PIN_DIRECTION Opposite(PIN_DIRECTION direction) { return direction == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT; }

// The direction a pin reports; a pin that reports none matches neither
// direction asked for.
bool HasDirection(IPin* pin, PIN_DIRECTION direction) {
  // Starts as the opposite of what was asked, so a QueryDirection that fails without writing
  // compares unequal: asked for PINDIR_INPUT, it begins as PINDIR_OUTPUT.
  PIN_DIRECTION reported = Opposite(direction);
  pin->QueryDirection(&reported);
  return reported == direction;
}

bool IsConnected(IPin* pin) {
  // ConnectedTo hands back a counted reference to the peer, which is needed only for the null
  // test; the holder gives it back on return.
  ComRef<IPin> peer;
  pin->ConnectedTo(peer.Receive());
  return static_cast<bool>(peer);
}

// Walks the pins of `filter` and returns the first that `wanted` accepts,
// with the caller's reference.
template <class Predicate>
IPin* FindPin(IBaseFilter* filter, Predicate wanted) {
  if (filter == nullptr) return nullptr;
  ComRef<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Receive())) || !pins) return nullptr;
  for (;;) {
    IPin* next = nullptr;
    // Next reports the end of the list with S_FALSE, which is a success code, so the test is
    // against S_OK and not FAILED.
    if (pins->Next(1, &next, nullptr) != S_OK || next == nullptr) return nullptr;
    // The holder takes over the enumerator's reference: a rejected pin is released before the next
    // turn, while Detach passes an accepted one to the caller.
    ComRef<IPin> pin(next);
    if (wanted(pin.get())) return pin.Detach();
  }
}

// The pin in slot 0 connected to `input` through the graph; an empty slot
// counts as a failed connection.
HRESULT ConnectSlot(IGraphBuilder* graph_builder, IPin* const* pins, IPin* input) {
  // E_POINTER is a failure code, so an empty slot reaches the same FAILED branch in the callers as
  // a refused connection.
  if (pins[0] == nullptr) return E_POINTER;
  return graph_builder->Connect(pins[0], input);
}

void ReleaseSlot(IPin** pins) {
  IPin* pin = pins[0];
  // Cleared before the release, so the slot never holds a pointer whose reference is already gone.
  pins[0] = nullptr;
  if (pin != nullptr) pin->Release();
}

}  // namespace

bool CreateFilterGraph(IGraphBuilder** graph_builder, IMediaControl** media_control, IMediaEvent** media_event,
                       IMediaSeeking** media_seeking, IMediaFilter** media_filter) {
  *graph_builder = nullptr;
  *media_control = nullptr;
  *media_event = nullptr;
  *media_seeking = nullptr;
  *media_filter = nullptr;
  ComRef<IGraphBuilder> graph;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IGraphBuilder, graph.ReceiveVoid());
  if (FAILED(hr) || !graph) {
    ShowMessage(kGraphMessageSize, "%s:%d cannot create filtergraph \n", kFiltersSource, kCreateGraphLine);
    return false;
  }
  // Each successful query adds a reference of its own, so the caller has to release these
  // interfaces separately from the graph builder.
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(media_control));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(media_event));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(media_seeking));
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(media_filter));
  *graph_builder = graph.Detach();
  return true;
}

IPin* FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  // Direction is tested first, so pins of the other direction are never asked for their peer.
  return FindPin(filter, [direction](IPin* pin) { return HasDirection(pin, direction) && !IsConnected(pin); });
}

IPin* FindPinByIndex(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
  // Lives outside the predicate and is captured by reference, so the count carries over from pin
  // to pin. Only pins of the wanted direction advance it: with pins input, output, output and
  // index 2 for outputs, the first output compares 1 and the second compares 2 and is returned. An
  // index of 0 matches nothing.
  int counter = 1;
  return FindPin(filter, [direction, index, &counter](IPin* pin) {
    if (!HasDirection(pin, direction)) return false;
    return counter++ == index;
  });
}

bool AddSourceFilterPin(const wchar_t* file_name, IGraphBuilder* graph_builder, IPin** pin) {
  ComRef<IBaseFilter> source;
  if (FAILED(graph_builder->AddSourceFilter(file_name, nullptr, source.Receive()))) {
    ShowMessage(kFilterMessageSize, "Unable to connect to %s source", Narrow(file_name).c_str());
    return false;
  }
  *pin = nullptr;
  *pin = FindUnconnectedPin(source.get(), PINDIR_OUTPUT);
  if (*pin == nullptr) {
    ShowMessage(kFilterMessageSize, "Unable to obtain source (%s) input pin", Narrow(file_name).c_str());
    return false;
  }
  return true;
}

bool InsertFilter(REFCLSID clsid, const wchar_t* name, IGraphBuilder* graph_builder, IPin** pins, int count) {
  ComRef<IBaseFilter> filter;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid());
  if (FAILED(hr) || !filter) {
    ShowMessage(kFilterMessageSize, "Unable to create %s filter", Narrow(name).c_str());
    return false;
  }
  // Looked up before the filter joins the graph: nothing is connected yet.
  ComRef<IPin> input(FindUnconnectedPin(filter.get(), PINDIR_INPUT));
  if (!input) {
    ShowMessage(kFilterMessageSize, "Unable to obtain %s input pin", Narrow(name).c_str());
    return false;
  }
  // The filter has to be in the graph before Connect can join its pin, so the order of these two
  // calls matters. A failed AddFilter skips the connection and keeps its own error in hr.
  hr = graph_builder->AddFilter(filter.get(), name);
  if (SUCCEEDED(hr)) hr = ConnectSlot(graph_builder, pins, input.get());
  if (FAILED(hr)) {
    ShowMessage(kFilterMessageSize, "Unable to connect %s filter", Narrow(name).c_str());
    return false;
  }
  input.Reset();
  // Must come before the loop, which overwrites pins[0]; the connected pin's reference would
  // otherwise be lost. With a count of 0 the slot simply stays null.
  ReleaseSlot(pins);
  for (int i = 0; i < count; ++i) {
    pins[i] = nullptr;
    // Searched by position and not by "first unconnected": the outputs found here are all still
    // unconnected, so that search would return the same pin each time. Slots count from 0 and pins
    // from 1, so a count of 2 puts output 1 in pins[0] and output 2 in pins[1].
    pins[i] = FindPinByIndex(filter.get(), PINDIR_OUTPUT, i + 1);
    if (pins[i] == nullptr) {
      ShowMessage(kFilterMessageSize, "Unable to obtain %s output pin (%d)", Narrow(name).c_str(), i);
      return false;
    }
  }
  return true;
}

bool AddFileWriter(const wchar_t* file_name, IGraphBuilder* graph_builder, IPin** pins) {
  ComRef<IBaseFilter> writer;
  HRESULT hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, writer.ReceiveVoid());
  ComRef<IFileSinkFilter2> sink;
  // The file name and mode are set through this second interface of the same filter object, so it
  // is fetched before anything is added to the graph.
  if (SUCCEEDED(hr) && writer) writer->QueryInterface(IID_IFileSinkFilter2, sink.ReceiveVoid());
  // A writer that cannot be told its file would write nowhere.
  if (FAILED(hr) || !writer || !sink) {
    ShowMessage(kFilterMessageSize, "Unable to create file writer (%s)", Narrow(file_name).c_str());
    return false;
  }
  sink->SetFileName(file_name, nullptr);
  // Overwrite mode makes the writer replace an existing file instead of keeping its old contents.
  sink->SetMode(AM_FILE_OVERWRITE);
  sink.Reset();

  ComRef<IPin> input(FindUnconnectedPin(writer.get(), PINDIR_INPUT));
  if (!input) {
    ShowMessage(kFilterMessageSize, "Unable to obtain writer input pin (%s)", Narrow(file_name).c_str());
    return false;
  }
  hr = graph_builder->AddFilter(writer.get(), file_name);
  if (SUCCEEDED(hr)) hr = ConnectSlot(graph_builder, pins, input.get());
  if (FAILED(hr)) {
    ShowMessage(kFilterMessageSize, "Unable to connect writer filter");
    return false;
  }
  // The writer ends the chain, so unlike in InsertFilter the slot is not refilled.
  ReleaseSlot(pins);
  return true;
}
