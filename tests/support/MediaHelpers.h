// Helpers of the media layer's tests and benchmarks: running a command,
// narrow and wide names, and walking a graph's filters and pins.
#pragma once

#include <string>
#include <vector>

#include "platform/ComRef.h"
#include "platform/MediaGraph.h"

std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text);

// Runs a command, returns its standard output; `status` gets the exit status.
std::string RunCommand(const std::string& command, int* status);
std::string Quoted(const std::string& text);

// Names of a graph's filters in enumeration order.
std::vector<std::string> FilterNames(IFilterGraph* graph);
// The filter of that name (a reference), or null.
IBaseFilter* FindFilter(IFilterGraph* graph, const std::string& name);
// The index-th pin of a direction (a reference), or null.
IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0);
