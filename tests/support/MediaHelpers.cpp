#include "tests/support/MediaHelpers.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text != L'\0'; ++text) out += static_cast<char>(*text);
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return output;
  }
  std::array<char, 65536> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

namespace {

// Calls `visit` with each filter of `graph` and its name, in the graph's
// order, until it returns true; that filter is returned with a reference.
template <typename Visit>
IBaseFilter* WalkFilters(IFilterGraph* graph, Visit visit) {
  ComRef<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(filters.Receive()))) return nullptr;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info;
    filter->QueryFilterInfo(&info);
    if (info.pGraph != nullptr) info.pGraph->Release();
    if (visit(Narrow(info.achName))) return filter;
    filter->Release();
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> FilterNames(IFilterGraph* graph) {
  std::vector<std::string> names;
  WalkFilters(graph, [&](const std::string& name) {
    names.push_back(name);
    return false;
  });
  return names;
}

IBaseFilter* FindFilter(IFilterGraph* graph, const std::string& name) {
  return WalkFilters(graph, [&](const std::string& found) { return found == name; });
}

IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
  ComRef<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(pins.Receive()))) return nullptr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == direction && index-- == 0) return pin;
    pin->Release();
  }
  return nullptr;
}
