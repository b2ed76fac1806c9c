/*
 * Walks the graph's filters once, noting the sources and the stream at a sample grabber's output,
 * then finds the source whose probed streams contain that stream and copies its description to the
 * caller. When it returns false, `format` is left untouched.
 */
#include "platform/media/GrabbedVideoFormat.h"

#include <vector>

#include "platform/ComRef.h"
#include "platform/media/DecodedColours.h"
#include "platform/media/Filter.h"
#include "platform/media/SourceFilter.h"

bool DescribeGrabbedVideo(IGraphBuilder* graph, GrabbedVideoFormat* format) {
  ComRef<IEnumFilters> filters;
  if (graph == nullptr || FAILED(graph->EnumFilters(filters.Receive()))) return false;
  // The graph holds its filters while the caller holds the graph.
  const StreamInfo* stream = nullptr;
  std::vector<const SourceFilter*> sources;
  IBaseFilter* next = nullptr;
  while (filters->Next(1, &next, nullptr) == S_OK) {
    ComRef<IBaseFilter> held(next);
    const FilterBase* filter = AsOurFilter(next);
    if (filter == nullptr) continue;
    if (filter->kind() == FilterKind::kSource) sources.push_back(static_cast<const SourceFilter*>(filter));
    // A grabber without a stream leaves `stream` null, so a later one is tried; once it is set the
    // loop still runs on, because sources may be enumerated after the grabber.
    if (filter->kind() == FilterKind::kSampleGrabber && stream == nullptr) {
      stream = filter->StreamAt(filter->Pin(PINDIR_OUTPUT, 0));
    }
  }
  if (stream == nullptr) return false;
  // The stream is one of its source's probed streams.
  for (const SourceFilter* source : sources) {
    const std::vector<StreamInfo>& streams = source->info().streams;
    // Matches by address, not by value, so `stream` must point into this very vector; front() and
    // back() need it non-empty.
    if (!streams.empty() && stream >= &streams.front() && stream <= &streams.back()) {
      format->container = source->info().container;
      format->codec = stream->codec;
      const ColourSetup colours = ColoursOfStream(*stream);
      format->colour_matrix = MatrixName(colours.matrix);
      format->colour_range = RangeName(colours.full_range);
      format->rotation = stream->rotation;
      format->fps_numerator = stream->fps_numerator;
      format->fps_denominator = stream->fps_denominator;
      return true;
    }
  }
  return false;
}
