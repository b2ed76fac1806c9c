/*
 * Decides which decoded pictures are converted to BGR here and with which colours, and does the
 * conversion. The caps and ConvertDecodedFrame read one format list, so the YUV and grey formats
 * offered are the ones accepted. Colour information travels as a colorimetry string, read from
 * caps or completed with a container's matrix code, and becomes a ColourSetup for the converter.
 * Large pictures are split into bands of rows that share one output buffer. Reading a pad's
 * rotation tags stands apart from this.
 */
#include "platform/media/DecodedColours.h"

#include <algorithm>
#include <cstring>

#include "platform/HelperThreads.h"

namespace {

// Planar YUV of 8 to 12 bits that the decoders deliver, packed 4:2:2 and
// grey (uncompressed files); 16-bit words are little-endian, as on every
// host this layer runs on.
const char* const kConvertedFormats[] = {"I420",      "YV12",      "Y42B",      "Y444",      "Y41B",
                                         "I420_10LE", "I422_10LE", "Y444_10LE", "I420_12LE", "I422_12LE",
                                         "Y444_12LE", "YUY2",      "UYVY",      "GRAY8"};

// Pictures this large are converted in bands of rows on the module's
// helper threads; smaller ones are done before the helpers would wake.
constexpr int64_t kBandedArea = int64_t{1} << 18;
// Threads of one conversion, the caller included: as many as the engine's
// converter was given (MediaThreads, bench/README.md).
constexpr size_t kConversionThreads = 4;
// The helper pool's size, which its first user fixes for every later one:
// the same as the frame reader's (framegrabber/WorkerPool.cpp, eight
// threads at most, the caller included).
constexpr size_t kHelperPoolCap = 8;

// Holds borrowed pointers only: the job and its picture lie on ConvertDecodedFrame's stack, so
// every band must be finished before that function returns.
struct BandedConversion {
  const YuvPicture* picture;
  const ColourSetup* setup;
  uint8_t* bgr;
  size_t bands;
};

void ConvertBand(const void* context, size_t band) {
  const auto* job = static_cast<const BandedConversion*>(context);
  const int rows = job->picture->height;
  // Bands of an even number of rows: each covers whole chroma rows.
  const int per_band = (static_cast<int>((rows + job->bands - 1) / job->bands) + 1) & ~1;
  // Rounding up can use up the rows early, so both ends are clamped. With 4 bands, 1082 rows give
  // 271, rounded to 272 per band, and the last band takes rows 816 to 1082; 10 rows give 4 per
  // band, and the last band is empty.
  const int first = std::min(rows, per_band * static_cast<int>(band));
  YuvToBgrRows(*job->picture, *job->setup, first, std::min(rows, first + per_band), job->bgr);
}

}  // namespace

GstCaps* GrabberFormatCaps() {
  GValue list = G_VALUE_INIT;
  gst_value_list_init(&list, sizeof kConvertedFormats / sizeof kConvertedFormats[0]);
  for (const char* name : kConvertedFormats) {
    GValue format = G_VALUE_INIT;
    g_value_init(&format, G_TYPE_STRING);
    g_value_set_string(&format, name);
    // The list takes over the string held by `format`, so `format` is not unset here.
    gst_value_list_append_and_take_value(&list, &format);
  }
  GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
  gst_caps_set_value(caps, "format", &list);
  // The caps hold their own copy of the list; the append below, in contrast, takes over the caps
  // it is given.
  g_value_unset(&list);
  gst_caps_append(caps, gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr));
  return caps;
}

ColourSetup ColoursOfColorimetry(const std::string& colorimetry) {
  ColourSetup setup;
  GstVideoColorimetry parsed;
  // Untagged and unreadable strings both end with the default setup. A matrix not named below also
  // keeps the default, while its range still counts: "1:4:0:0" (BT.601) changes only full_range.
  if (colorimetry.empty() || !gst_video_colorimetry_from_string(&parsed, colorimetry.c_str())) return setup;
  if (parsed.matrix == GST_VIDEO_COLOR_MATRIX_BT709) setup.matrix = ColourMatrix::kBt709;
  if (parsed.matrix == GST_VIDEO_COLOR_MATRIX_BT2020) setup.matrix = ColourMatrix::kBt2020;
  if (parsed.matrix == GST_VIDEO_COLOR_MATRIX_RGB) setup.matrix = ColourMatrix::kRgb;
  setup.full_range = parsed.range == GST_VIDEO_COLOR_RANGE_0_255;
  return setup;
}

std::string ColorimetryWithFullRange(const std::string& colorimetry, uint16_t matrix) {
  GstVideoColorimetry parsed{GST_VIDEO_COLOR_RANGE_UNKNOWN, GST_VIDEO_COLOR_MATRIX_UNKNOWN,
                             GST_VIDEO_TRANSFER_UNKNOWN, GST_VIDEO_COLOR_PRIMARIES_UNKNOWN};
  // A string that cannot be parsed goes back unchanged rather than losing what it says. An empty
  // one starts from all fields unknown: with matrix code 1 it becomes "1:3:0:0", which
  // ColoursOfColorimetry reads as BT.709, full range.
  if (!colorimetry.empty() && !gst_video_colorimetry_from_string(&parsed, colorimetry.c_str())) return colorimetry;
  parsed.range = GST_VIDEO_COLOR_RANGE_0_255;
  if (matrix == 0 || matrix == 1 || matrix == 5 || matrix == 6 || matrix == 9)
    parsed.matrix = gst_video_color_matrix_from_iso(matrix);
  gchar* text = gst_video_colorimetry_to_string(&parsed);
  const std::string result = text != nullptr ? text : colorimetry;
  g_free(text);
  return result;
}

std::string ColorimetryOfCaps(const GstCaps* caps) {
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return std::string();
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  // The reference decoder takes grey levels as they are.
  const char* name = gst_structure_get_string(s, "format");
  const GstVideoFormatInfo* format =
      name != nullptr ? gst_video_format_get_info(gst_video_format_from_string(name)) : nullptr;
  // Full range with the other three fields unknown, so the matrix stays at its default. This comes
  // before the colorimetry field, which therefore has no say for grey formats.
  if (format != nullptr && GST_VIDEO_FORMAT_INFO_IS_GRAY(format)) return "1:0:0:0";
  const char* colorimetry = gst_structure_get_string(s, "colorimetry");
  return colorimetry != nullptr ? colorimetry : std::string();
}

ColourSetup ColoursOfStream(const StreamInfo& stream) {
  if (stream.codec == "VP8") return ColourSetup();
  return ColoursOfColorimetry(stream.colorimetry);
}

const char* MatrixName(ColourMatrix matrix) {
  switch (matrix) {
    case ColourMatrix::kBt709:
      return "bt709";
    case ColourMatrix::kBt2020:
      return "bt2020";
    case ColourMatrix::kRgb:
      return "rgb";
    default:
      return "bt601";
  }
}

const char* RangeName(bool full_range) { return full_range ? "full" : "limited"; }

bool ConvertDecodedFrame(const GstVideoFrame& frame, const ColourSetup& setup, uint8_t* bgr) {
  const GstVideoFormatInfo* format = frame.info.finfo;
  bool listed = false;
  // Compared by name, so the list above stays the one place to add or drop a format.
  for (const char* name : kConvertedFormats) listed = listed || std::strcmp(GST_VIDEO_FORMAT_INFO_NAME(format), name) == 0;
  if (!listed) return false;
  YuvPicture picture;
  picture.width = GST_VIDEO_FRAME_WIDTH(&frame);
  picture.height = GST_VIDEO_FRAME_HEIGHT(&frame);
  picture.bits = GST_VIDEO_FORMAT_INFO_DEPTH(format, 0);
  const int sample_bytes = picture.bits > 8 ? 2 : 1;
  // Grey pictures: neutral chroma, as the reference decoder gives them.
  const uint8_t neutral8 = 128;
  // The middle of the sample range at the picture's depth: 512 for 10 bits, 2048 for 12.
  const uint16_t neutral16 = static_cast<uint16_t>(128 << (picture.bits - 8));
  const bool grey = GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format) == 1;
  for (int c = 0; c < 3; ++c) {
    if (grey && c > 0) {
      // With stride and step 0, every chroma read lands on this one local value, so it has to
      // outlive the conversion.
      picture.plane[c] = sample_bytes == 1 ? &neutral8 : reinterpret_cast<const uint8_t*>(&neutral16);
      picture.stride[c] = 0;
      picture.step[c] = 0;
      continue;
    }
    // Addressed by component, not by plane: YV12, which stores V before U, and the packed formats
    // need no case of their own.
    picture.plane[c] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
    picture.stride[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
    // Steps count samples while strides count bytes. Luma in YUY2 has step 2 and its chroma step
    // 4; I420_10LE has 2-byte samples side by side, so step 1.
    picture.step[c] = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, c) / sample_bytes;
  }
  if (!grey) {
    picture.chroma_shift_x = GST_VIDEO_FORMAT_INFO_W_SUB(format, 1);
    picture.chroma_shift_y = GST_VIDEO_FORMAT_INFO_H_SUB(format, 1);
  }
  if (!LayoutSupported(picture, setup)) return false;
  const size_t threads = std::min(kConversionThreads, ThreadsForBands());
  const BandedConversion job{&picture, &setup, bgr, threads};
  // 640x360 (230400 pixels) stays on this thread; 1280x720 (921600) is banded. The thread test
  // must precede the helper call, whose counts subtract one for the caller and would wrap around
  // at zero. If the helpers do not take the job, the whole picture is converted here.
  if (static_cast<int64_t>(picture.width) * picture.height < kBandedArea || threads <= 1 ||
      !RunBandsOnHelpers(job.bands, ConvertBand, &job, threads - 1, std::min(ThreadsForBands(), kHelperPoolCap) - 1)) {
    return YuvToBgr(picture, setup, bgr);
  }
  return true;
}

int RotationOfPad(GstPad* pad) {
  int degrees = 0;
  GstEvent* event = nullptr;
  // A pad can hold several tag events, so they are tried in turn until one gives a turn. `degrees`
  // is tested before the next event is fetched, so no reference is taken and then dropped
  // unreleased.
  for (guint i = 0; degrees == 0 && (event = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, i)) != nullptr; ++i) {
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar* orientation = nullptr;
    // The tag list belongs to the event and must be read before the event is released; the string
    // is a copy to free.
    if (tags != nullptr && gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &orientation)) {
      for (int turn : {90, 180, 270}) {
        const std::string rotate = "rotate-" + std::to_string(turn);
        if (rotate == orientation || "flip-" + rotate == orientation) degrees = turn;
      }
      g_free(orientation);
    }
    gst_event_unref(event);
  }
  return degrees;
}
