// Identifiers of the Linux media layer. The values are this project's own;
// only their uniqueness matters, since nothing outside the process sees them.
#include "platform/GraphExtensions.h"
#include "platform/MediaGraph.h"

#if !defined(_WIN32)

namespace {
// Spreads id over the parts that vary: the bits above 16 go to Data3, the low 16 bits to the last
// two bytes. The quote in the arguments is only a digit separator, so 0x0001'0d is 0x00010d and
// gives Data3 0 and final bytes 0x01, 0x0d.
constexpr GUID MakeGuid(uint32_t id) {
  return GUID{0x6d6f7665u, 0x7800, static_cast<uint16_t>(id >> 16),
              {0x8a, 0x1c, 0x3e, 0x52, 0x00, 0x00, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)}};
}
}  // namespace

// The well-known COM value, not one built by MakeGuid. The extern declaration in Com.h gives it
// external linkage; a const defined without one would be private to its source file.
const IID IID_IUnknown = {0x00000000u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

const IID IID_IPin = MakeGuid(0x0001'01);
const IID IID_IEnumPins = MakeGuid(0x0001'02);
const IID IID_IEnumFilters = MakeGuid(0x0001'03);
const IID IID_IMediaFilter = MakeGuid(0x0001'04);
const IID IID_IBaseFilter = MakeGuid(0x0001'05);
const IID IID_IFilterGraph = MakeGuid(0x0001'06);
const IID IID_IGraphBuilder = MakeGuid(0x0001'07);
const IID IID_IFileSinkFilter = MakeGuid(0x0001'08);
const IID IID_IFileSinkFilter2 = MakeGuid(0x0001'09);
const IID IID_IMediaSeeking = MakeGuid(0x0001'0a);
const IID IID_IMediaControl = MakeGuid(0x0001'0b);
const IID IID_IMediaEvent = MakeGuid(0x0001'0c);
const IID IID_ISampleGrabber = MakeGuid(0x0001'0d);
const IID IID_ISampleGrabberCB = MakeGuid(0x0001'0e);

// These are the keys of the class registry: if two were equal, RegisterComClass would replace the
// first one's factory instead of adding a second entry.
const CLSID CLSID_FilterGraph = MakeGuid(0x0002'01);
const CLSID CLSID_Colour = MakeGuid(0x0002'02);
const CLSID CLSID_AviDest = MakeGuid(0x0002'03);
const CLSID CLSID_FileWriter = MakeGuid(0x0002'04);
const CLSID CLSID_SampleGrabber = MakeGuid(0x0002'05);
const CLSID CLSID_NullRenderer = MakeGuid(0x0002'06);

// The digits before the quote group the identifiers by kind; a new one needs an argument not yet
// used, since comparison sees nothing but the 16 bytes.
const GUID TIME_FORMAT_FRAME = MakeGuid(0x0003'01);
const GUID TIME_FORMAT_MEDIA_TIME = MakeGuid(0x0003'02);
const GUID MEDIATYPE_Video = MakeGuid(0x0004'01);
const GUID MEDIATYPE_Audio = MakeGuid(0x0004'02);
const GUID MEDIASUBTYPE_RGB24 = MakeGuid(0x0004'03);
const GUID FORMAT_VideoInfo = MakeGuid(0x0004'04);

#endif

// Not a Windows identifier: the same value on every target.
const IID IID_IGraphDiagnostics = {0x6d6f7665u, 0x7800, 0x0005, {0x8a, 0x1c, 0x3e, 0x52, 0x00, 0x00, 0x05, 0x01}};
