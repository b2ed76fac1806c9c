#include "platform/media/FileWriterFilter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/Completion.h"
#include "platform/media/PipelineBuilder.h"

FileWriterFilter::FileWriterFilter() : FilterBase(FilterKind::kFileWriter, L"File writer") {
  AddPin(PINDIR_INPUT, L"in");
}

STDMETHODIMP FileWriterFilter::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IFileSinkFilter || iid == IID_IFileSinkFilter2) {
    *object = static_cast<IFileSinkFilter2*>(this);
    AddRef();
    return S_OK;
  }
  return FilterBase::QueryInterface(iid, object);
}

STDMETHODIMP FileWriterFilter::SetFileName(LPCOLESTR file_name, const AM_MEDIA_TYPE*) {
  std::string bytes;
  if (!WidePathToBytes(file_name, &bytes)) return E_INVALIDARG;
  path_ = bytes;
  return S_OK;
}

STDMETHODIMP FileWriterFilter::SetMode(DWORD flags) {
  if ((flags & ~AM_FILE_OVERWRITE) != 0) return E_INVALIDARG;
  mode_ = flags;
  return S_OK;
}

bool FileWriterFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl*) const {
  return media == MediaKind::kAviStream;
}

namespace {

constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80070050u);  // the Windows "file exists" code

// Where the sink writes next (it seeks to the start of each byte segment)
// and the end of what it wrote. The descriptor closes with the pipeline.
struct FileTarget final : PipelinePart {
  Completion* completion = nullptr;
  int fd = -1;
  uint64_t position = 0;
  uint64_t end = 0;
  ~FileTarget() override {
    if (fd >= 0) close(fd);
  }
  bool WritesFile() const override { return true; }
};

// Every buffer before the end of the stream has been written: fdsink keeps
// none back. What lies beyond is an older file's.
void CutToWritten(FileTarget* file) {
  struct stat st;
  const bool longer = fstat(file->fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > file->end;
  if (longer && ftruncate(file->fd, static_cast<off_t>(file->end)) != 0)
    file->completion->NoteError("the output file could not be cut to the length written");
}

GstPadProbeReturn OnFileData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* file = static_cast<FileTarget*>(data);
  const auto type = GST_PAD_PROBE_INFO_TYPE(info);
  if (type & GST_PAD_PROBE_TYPE_BUFFER) {
    file->position += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    file->position += gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  } else {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      if (segment->format == GST_FORMAT_BYTES) file->position = segment->start;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
      CutToWritten(file);
    }
    return GST_PAD_PROBE_OK;
  }
  if (file->position > file->end) file->end = file->position;
  return GST_PAD_PROBE_OK;
}

}  // namespace

GstPad* FileWriterFilter::BuildPart(PinImpl*, PipelineBuilder& builder) {
  if (path().empty()) {
    builder.Fail(E_INVALIDARG);
    return nullptr;
  }
  struct stat st;
  if (!overwrite() && stat(path().c_str(), &st) == 0) {
    // Without the overwrite mode an existing file is left alone.
    builder.Fail(kFileExists);
    return nullptr;
  }
  // The file is opened here, without truncating it: a file that exists
  // (the writability check leaves one) is cut to the written length once
  // the stream ends. Truncated on opening instead, ext4 writes the whole
  // file back when it is closed (bench/README.md).
  const int fd = open(path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  GstElement* sink = builder.Add(fd >= 0 ? "fdsink" : "filesink");
  if (sink == nullptr) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  if (fd < 0) {
    // filesink reports why the file cannot be opened when the graph starts.
    g_object_set(sink, "location", path().c_str(), "sync", FALSE, nullptr);
    return builder.AddCountedSink(sink);
  }
  auto target = std::make_unique<FileTarget>();
  target->completion = &builder.completion();
  target->fd = fd;
  g_object_set(sink, "fd", fd, "sync", FALSE, nullptr);
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                 GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnFileData, target.get(), nullptr);
  gst_object_unref(pad);
  builder.Keep(this, std::move(target));
  return builder.AddCountedSink(sink);
}
