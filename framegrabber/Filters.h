// Filters: the building blocks of the conversion's filter graph. Create the
// graph with its control interfaces, add a source for a file, find a pin of
// a filter, insert a filter behind an output pin, end the chain with a file
// writer. Failures are shown in a message box (caption "Error", information
// icon) and turn into `false`; the pin finders fail silently with null.
//
// References: every pin handed out carries one reference for the caller;
// everything taken inside is given back before returning, on every path.
// COM must already be initialised on the calling thread.
#pragma once

#include "platform/MediaGraph.h"

// Name and line shown in the graph-creation message.
constexpr const char* kFiltersSource = "Filters";
constexpr int kCreateGraphLine = 17;

// Room for the graph-creation message and for every other message; longer
// texts (long file or filter names) are cut to fit.
constexpr size_t kGraphMessageSize = 1000;
constexpr size_t kFilterMessageSize = 100;

// Creates the filter graph manager into *graph_builder and queries it for
// the four companion interfaces, each into its slot (null if the graph does
// not offer it). `false` (and all slots null) if the graph was not created.
bool CreateFilterGraph(IGraphBuilder** graph_builder, IMediaControl** media_control, IMediaEvent** media_event,
                       IMediaSeeking** media_seeking, IMediaFilter** media_filter);

// Adds a source filter for `file_name`; *pin receives its first unconnected
// output pin.
bool AddSourceFilterPin(const wchar_t* file_name, IGraphBuilder* graph_builder, IPin** pin);

// The first pin of `direction` that is not connected, or null.
IPin* FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction);

// The index-th pin of `direction` (1 = the first), connected or not, or null.
IPin* FindPinByIndex(IBaseFilter* filter, PIN_DIRECTION direction, int index);

// Creates a filter of `clsid`, adds it under `name` and connects pins[0] to
// its input (intermediate filters allowed), then fills pins[0..count-1]
// with its first `count` output pins.
// Slot ownership: the reference in pins[0] is consumed once the connection
// has been made (pins[0] is then cleared). A failure before that leaves
// pins[0] and its reference with the caller. A missing output pin i leaves
// pins[i] null and pins[0..i-1] holding references for the caller.
bool InsertFilter(REFCLSID clsid, const wchar_t* name, IGraphBuilder* graph_builder, IPin** pins, int count);

// Creates a file writer for `file_name` (overwrite mode), adds it under that
// name and connects pins[0] to it. On success the reference in pins[0] is
// consumed and pins[0] is null; on failure it stays with the caller.
bool AddFileWriter(const wchar_t* file_name, IGraphBuilder* graph_builder, IPin** pins);
