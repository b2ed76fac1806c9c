// The DirectShow-style interfaces the core and the opener stand-in use:
// filter graph, filters, pins, seeking, control, events, file sink and the
// sample grabber. On Windows they come from the system headers; on Linux
// they are declared here (only the methods used, with the Windows
// signatures) and implemented on GStreamer by platform/media/.
#pragma once

#include "platform/Com.h"

// Characters in a filter or pin name (FILTER_INFO, PIN_INFO), both targets.
constexpr int kMaxFilterName = 128;

#if defined(_WIN32)

#include <dshow.h>
#include <qedit.h>

// In the import library, but the cross compiler's headers do not declare them.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

#else  // Linux

// Named by pointer before their definitions; IMediaSample gets none here, so it can only be passed
// along.
class IBaseFilter;
class IFilterGraph;
class IMediaSample;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// IMediaControl::GetState reports these same numbers as a plain LONG, so the values must stay as
// they are.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

// QueryFilterInfo hands out pGraph with a reference, which the caller releases; it is null for a
// filter in no graph.
struct FILTER_INFO {
  WCHAR achName[kMaxFilterName];
  IFilterGraph* pGraph;
};

// As with FILTER_INFO, a non-null pFilter carries a reference that the caller of QueryPinInfo must
// release.
struct PIN_INFO {
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[kMaxFilterName];
};

// pbFormat points to cbFormat bytes whose layout formattype names: check for FORMAT_VideoInfo and
// a large enough cbFormat before reading a VIDEOINFOHEADER there. Plain assignment copies the
// pointers, not what they own, so just one of the copies may go to FreeMediaType.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

struct RECT {
  LONG left, top, right, bottom;
};

// Rows of an uncompressed image are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes, stored
// as 16.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // For RGB, positive means the bottom row comes first in memory, negative the top row.
  LONG biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // In units of 100 ns: 400000 is 40 ms, or 25 frames a second.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// Frees what a media type returned by the layer owns (pbFormat, pUnk).
void FreeMediaType(AM_MEDIA_TYPE& type);

// The protected, non-virtual destructor, here and in the interfaces below, keeps callers from
// deleting through the pointer: an object's life is ruled by its reference count.
class IPin : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  // The peer comes with a reference to release; an unconnected pin answers VFW_E_NOT_CONNECTED.
  virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** peer) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) = 0;

 protected:
  ~IPin() = default;
};

class IEnumPins : public IUnknown {
 public:
  // S_OK means that all `count` pins were delivered, S_FALSE fewer, so a loop must test for S_OK
  // and not for SUCCEEDED. Each pin delivered holds a reference.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;

 protected:
  ~IEnumPins() = default;
};

class IEnumFilters : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;

 protected:
  ~IEnumFilters() = default;
};

class IMediaFilter : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) = 0;
  // State changes may finish later than the call that asked for them; this waits up to the
  // time-out for the change to end.
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD timeout_ms, FILTER_STATE* state) = 0;

 protected:
  ~IMediaFilter() = default;
};

class IBaseFilter : public IMediaFilter {
 public:
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) = 0;
  // For the graph to call from AddFilter and RemoveFilter, the latter with a null graph. The
  // filter keeps the graph pointer without a reference, since the graph already holds the filter
  // and a cycle would keep both alive.
  virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;

 protected:
  ~IBaseFilter() = default;
};

class IFilterGraph : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) = 0;
  // Joins exactly these two pins, whereas IGraphBuilder::Connect may put converting filters
  // between them.
  virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
  // Frees one end only: a connection is undone by a call for each of its two pins.
  virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;

 protected:
  ~IFilterGraph() = default;
};

class IGraphBuilder : public IFilterGraph {
 public:
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(IPin* output) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file_name, LPCWSTR filter_name, IBaseFilter** filter) = 0;

 protected:
  ~IGraphBuilder() = default;
};

class IFileSinkFilter : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR file_name, const AM_MEDIA_TYPE* type) = 0;

 protected:
  ~IFileSinkFilter() = default;
};

class IFileSinkFilter2 : public IFileSinkFilter {
 public:
  // Set AM_FILE_OVERWRITE here to have an existing file replaced instead of kept.
  virtual HRESULT STDMETHODCALLTYPE SetMode(DWORD flags) = 0;

 protected:
  ~IFileSinkFilter2() = default;
};

constexpr DWORD AM_FILE_OVERWRITE = 0x1;

class IMediaSeeking : public IUnknown {
 public:
  // Sets the unit in which GetDuration and SetPositions count, so it comes before both.
  virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) = 0;
  // Each flag says how its own pointer is read: AM_SEEKING_NoPositioning leaves that end as it is.
  virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                                 DWORD stop_flags) = 0;

 protected:
  ~IMediaSeeking() = default;
};

constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG timeout_ms, OAFilterState* state) = 0;

 protected:
  ~IMediaControl() = default;
};

class IMediaEvent : public IUnknown {
 public:
  // E_ABORT means that the time-out passed first; otherwise event_code tells a normal end
  // (EC_COMPLETE) from an abort.
  virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG timeout_ms, LONG* event_code) = 0;

 protected:
  ~IMediaEvent() = default;
};

constexpr LONG INFINITE = -1;  // 0xFFFFFFFF as a signed time-out
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

// Called on the graph's streaming thread, and the sample or buffer is valid only during the call:
// copy what must outlast it.
class ISampleGrabberCB : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE SampleCB(double sample_time, IMediaSample* sample) = 0;
  virtual HRESULT STDMETHODCALLTYPE BufferCB(double sample_time, BYTE* buffer, LONG length) = 0;

 protected:
  ~ISampleGrabberCB() = default;
};

class ISampleGrabber : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE SetOneShot(BOOL one_shot) = 0;
  // Takes effect at connection, so it is set before the grabber's input pin is connected.
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  // The caller owns the format block returned and frees it with FreeMediaType.
  virtual HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL buffer_samples) = 0;
  // which: 0 calls SampleCB, 1 calls BufferCB.
  virtual HRESULT STDMETHODCALLTYPE SetCallback(ISampleGrabberCB* callback, LONG which) = 0;

 protected:
  ~ISampleGrabber() = default;
};

// Codes of the media layer, with their Windows values.
constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
// The top bit makes these codes negative, so FAILED catches them; VFW_S_PARTIAL_RENDER is positive
// and passes SUCCEEDED, so it needs a test of its own.
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Du);

// Without extern a const at namespace scope would be private to each source file and need a value
// here.
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IEnumFilters;
extern const IID IID_IMediaFilter;
extern const IID IID_IBaseFilter;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IFileSinkFilter;
extern const IID IID_IFileSinkFilter2;
extern const IID IID_IMediaSeeking;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_ISampleGrabber;
extern const IID IID_ISampleGrabberCB;

extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_Colour;
extern const CLSID CLSID_AviDest;
extern const CLSID CLSID_FileWriter;
extern const CLSID CLSID_SampleGrabber;
extern const CLSID CLSID_NullRenderer;

// Positions as frame numbers, against 100 ns units below: at 25 frames a second, frame 50 is
// 20000000.
extern const GUID TIME_FORMAT_FRAME;
extern const GUID TIME_FORMAT_MEDIA_TIME;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID FORMAT_VideoInfo;

#endif  // Linux
