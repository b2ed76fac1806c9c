/*
 * Judges a record by its field values alone, following no pointer, and refuses at the first test
 * that fails.
 */
#include "framegrabber/RecordCheck.h"

#include <cstddef>
#include <cstdint>

bool IsUsableRecord(const AviHeader& record) {
  if (record.message_buffer == nullptr) return false;
  const bool graph_complete = record.graph_builder != nullptr && record.media_control != nullptr &&
                              record.media_event != nullptr && record.media_seeking != nullptr &&
                              record.frame_buffer != nullptr;
  const bool stored = record.vid_header != nullptr;
  // Equal truth values mean both back-ends or neither, and either case is refused here.
  if (stored == (record.graph_builder != nullptr)) return false;
  if (!stored && !graph_complete) return false;
  if (record.width <= 0 || record.height <= 0) return false;
  // Width and height are below 2^31, so this product cannot wrap.
  const uint64_t elements = static_cast<uint64_t>(record.width) * static_cast<uint64_t>(record.height) * 3;
  // Dividing the limit keeps the byte count from wrapping.
  return elements <= static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(double);
}
