// mexhost.exe: a stand-in for MATLAB that runs a .mexw32 or, built for
// 64-bit Windows, a .mexw64 under Wine.
// It reads a script of commands, builds input arrays, calls mexFunction and
// writes what a MATLAB user would see (console text, the error, the
// outputs' class and size) to a transcript, one escaped line per item.
//
//   mexhost SCRIPT TRANSCRIPT [STDERR_FILE]
//
// Script lines (tokens separated by spaces; '#' starts a comment line):
//   mex NAME PATH                 load PATH as the extension NAME
//   double VAR V...               real double row vector (nan, inf, -inf allowed)
//   array VAR CLASS N             N zero elements of CLASS (double single int32 uint8 ...)
//   char VAR TEXT...              char row vector of the rest of the line
//   store VAR PATH LAYOUT [LOG]   frame store handle (LOG: reader log file)
//   graph VAR PATH LAYOUT         media graph handle on a video file
//   call NAME NLHS [ARG...]       call NAME; ARGs are variables
//   save K PATH                   output K of the last call, data bytes, to PATH
//   values K                      output K of the last call, every element
//   field VAR NAME                a field of a handle's record (frame_buffer_set, num_frames, ...)
//   release VAR                   tear a handle down
//   fetch VAR FRAME PATH          the core's GetFrame run by the host itself;
//                                 frame_buffer's bytes to PATH
//   conversion-steps IN OUT [through-writer]
//                                 each DirectShow step of a conversion, with its HRESULT
//   leaks                         arrays alive that the host does not hold
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/windows/host/HostConversionSteps.h"
#include "tests/windows/host/HostOpener.h"

namespace {

std::string Escape(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* ClassName(mxClassID id) {
  switch (id) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxCHAR_CLASS: return "char";
    case mxLOGICAL_CLASS: return "logical";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    default: return "unknown";
  }
}

bool ClassByName(const std::string& name, mxClassID* id) {
  static const std::map<std::string, mxClassID> classes = {
      {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"char", mxCHAR_CLASS},
      {"logical", mxLOGICAL_CLASS}, {"int8", mxINT8_CLASS},    {"uint8", mxUINT8_CLASS},
      {"int16", mxINT16_CLASS},    {"uint16", mxUINT16_CLASS}, {"int32", mxINT32_CLASS},
      {"uint32", mxUINT32_CLASS},  {"int64", mxINT64_CLASS},   {"uint64", mxUINT64_CLASS}};
  auto it = classes.find(name);
  if (it == classes.end()) return false;
  *id = it->second;
  return true;
}

bool ParseDouble(const std::string& token, double* value) {
  if (token == "nan") *value = NAN;
  else if (token == "inf") *value = INFINITY;
  else if (token == "-inf") *value = -INFINITY;
  else {
    char* end = nullptr;
    *value = strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') return false;
  }
  return true;
}

std::string Dims(const mxArray* array) {
  std::string text;
  const size_t* dims = StandInDimensions(array);
  for (size_t i = 0; i < StandInNumberOfDimensions(array); ++i) {
    if (i) text += "x";
    text += std::to_string(dims[i]);
  }
  return text;
}

struct Handle {
  mxArray* array = nullptr;
  OpenerExtras extras;
};

class Host {
 public:
  explicit Host(FILE* transcript) : out_(transcript) {}

  // False when the script cannot go on (a malformed line or a failed set-up).
  bool Run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command.empty() || command[0] == '#') return true;
    // A mex line's path depends on the build directory: not echoed.
    if (command == "mex") {
      std::string name;
      std::istringstream(line) >> command >> name;
      fprintf(out_, "> mex %s\n", name.c_str());
    } else {
      fprintf(out_, "> %s\n", line.c_str());
    }
    if (command == "mex") return LoadMex(in);
    if (command == "double") return MakeDouble(in);
    if (command == "array") return MakeArray(in);
    if (command == "char") return MakeChar(line);
    if (command == "store" || command == "graph") return MakeHandle(command, in);
    if (command == "call") return Call(in);
    if (command == "save") return Save(in);
    if (command == "values") return Values(in);
    if (command == "field") return Field(in);
    if (command == "release") return Release(in);
    if (command == "fetch") return Fetch(in);
    if (command == "conversion-steps") return ConversionSteps(in);
    if (command == "interrupt") return RaiseInterrupt();
    if (command == "leaks") {
      const size_t held = values_.size() + handles_.size() + outputs_.size();
      fprintf(out_, "leaked %u\n", static_cast<unsigned>(StandInArraysAlive() - held));
      return true;
    }
    return Fail("unknown command");
  }

  void Finish() {
    ClearOutputs();
    for (auto& entry : handles_) ReleaseHandle(&entry.second);
    handles_.clear();
    for (auto& entry : values_) mxDestroyArray(entry.second);
    values_.clear();
  }

 private:
  bool Fail(const std::string& why) {
    fprintf(out_, "host error: %s\n", why.c_str());
    return false;
  }

  void SetValue(const std::string& name, mxArray* array) {
    auto it = values_.find(name);
    if (it != values_.end()) mxDestroyArray(it->second);
    values_[name] = array;
  }

  bool LoadMex(std::istringstream& in) {
    std::string name, path;
    in >> name >> path;
    // The standard search order: libmx.dll and libmex.dll come from the
    // host's own directory, as MATLAB's come from its bin directory.
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return Fail("cannot load " + name + ": error " + std::to_string(GetLastError()));
    MexEntry entry = reinterpret_cast<MexEntry>(reinterpret_cast<void*>(GetProcAddress(module, "mexFunction")));
    if (entry == nullptr) return Fail(name + " exports no mexFunction");
    entries_[name] = entry;
    return true;
  }

  // Ctrl-C: loads libut.dll (the stand-in beside the host) and raises its
  // pending-interrupt flag, for the next extension call to find.
  bool RaiseInterrupt() {
    HMODULE ut = LoadLibraryA("libut.dll");
    if (ut == nullptr) return Fail("cannot load libut.dll: error " + std::to_string(GetLastError()));
    using SetPending = bool (*)(bool);
    auto set = reinterpret_cast<SetPending>(reinterpret_cast<void*>(GetProcAddress(ut, "utSetInterruptPending")));
    if (set == nullptr) return Fail("libut.dll exports no utSetInterruptPending");
    set(true);
    return true;
  }

  bool MakeDouble(std::istringstream& in) {
    std::string name, token;
    in >> name;
    std::vector<double> values;
    while (in >> token) {
      double value;
      if (!ParseDouble(token, &value)) return Fail("not a number: " + token);
      values.push_back(value);
    }
    const size_t dims[2] = {1, values.size()};
    mxArray* array = mxCreateNumericArray_730(2, dims, mxDOUBLE_CLASS, mxREAL);
    if (!values.empty()) std::memcpy(mxGetPr(array), values.data(), values.size() * sizeof(double));
    SetValue(name, array);
    return true;
  }

  bool MakeArray(std::istringstream& in) {
    std::string name, class_name;
    size_t count = 0;
    in >> name >> class_name >> count;
    mxClassID id;
    if (!ClassByName(class_name, &id)) return Fail("unknown class " + class_name);
    const size_t dims[2] = {1, count};
    SetValue(name, mxCreateNumericArray_730(2, dims, id, mxREAL));
    return true;
  }

  bool MakeChar(const std::string& line) {
    std::istringstream in(line);
    std::string command, name;
    in >> command >> name;
    std::string text;
    std::getline(in, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    std::vector<mxChar> wide(text.size() + 1);
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           reinterpret_cast<wchar_t*>(wide.data()), static_cast<int>(wide.size()));
    SetValue(name, StandInCreateChar(wide.data(), static_cast<size_t>(length)));
    return true;
  }

  bool MakeHandle(const std::string& kind, std::istringstream& in) {
    std::string name, path, log;
    int layout = 0;
    in >> name >> path >> layout >> log;
    Handle handle;
    const size_t dims[2] = {kHandleMinElements, 1};
    handle.array = mxCreateNumericArray_730(2, dims, mxDOUBLE_CLASS, mxREAL);
    AviHeader* record = reinterpret_cast<AviHeader*>(mxGetPr(handle.array));
    std::string why;
    const bool opened = kind == "store"
                            ? OpenStoreRecord(path.c_str(), layout, log.c_str(), record, &handle.extras, &why)
                            : OpenGraphRecord(path.c_str(), layout, record, &why);
    if (!opened) {
      mxDestroyArray(handle.array);
      return Fail(kind + " " + path + ": " + why);
    }
    fprintf(out_, "handle %s: %dx%d, %lld frames\n", name.c_str(), static_cast<int>(record->height),
            static_cast<int>(record->width), static_cast<long long>(record->num_frames));
    auto it = handles_.find(name);
    if (it != handles_.end()) ReleaseHandle(&it->second);
    handles_[name] = handle;
    return true;
  }

  const mxArray* Lookup(const std::string& name) {
    auto value = values_.find(name);
    if (value != values_.end()) return value->second;
    auto handle = handles_.find(name);
    if (handle != handles_.end()) return handle->second.array;
    return nullptr;
  }

  void ClearOutputs() {
    for (mxArray* array : outputs_) mxDestroyArray(array);
    outputs_.clear();
  }

  bool Call(std::istringstream& in) {
    std::string name, arg;
    int nlhs = 0;
    in >> name >> nlhs;
    auto entry = entries_.find(name);
    if (entry == entries_.end()) return Fail("no extension " + name);
    std::vector<const mxArray*> prhs;
    while (in >> arg) {
      const mxArray* array = Lookup(arg);
      if (array == nullptr) return Fail("no variable " + arg);
      prhs.push_back(array);
    }
    ClearOutputs();
    // MATLAB always passes room for at least one output.
    std::vector<mxArray*> plhs(static_cast<size_t>(nlhs > 1 ? nlhs : 1), nullptr);
    const uint64_t mark = StandInArrayMark();
    const size_t alive_before = StandInArraysAlive();
    const int raised = StandInCall(entry->second, name.c_str(), nlhs, plhs.data(), static_cast<int>(prhs.size()),
                                   prhs.data());
    const std::string console = StandInTakeConsole();
    if (!console.empty()) fprintf(out_, "console: %s\n", Escape(console).c_str());
    if (raised) {
      fprintf(out_, "error: %s\n", Escape(StandInErrorText()).c_str());
      // The extension's arrays die with the error, outputs included.
      StandInDestroyArraysSince(mark);
      return true;
    }
    for (size_t i = 0; i < plhs.size(); ++i) {
      if (plhs[i] == nullptr) continue;
      fprintf(out_, "out %u: %s %s%s\n", static_cast<unsigned>(i), ClassName(mxGetClassID(plhs[i])),
              Dims(plhs[i]).c_str(), StandInIsComplex(plhs[i]) ? " complex" : "");
      outputs_.push_back(plhs[i]);
    }
    // MATLAB frees what an extension made and did not hand back; here it
    // stays alive and is reported.
    const size_t extra = StandInArraysAlive() - alive_before - outputs_.size();
    if (extra != 0) fprintf(out_, "temporaries %u\n", static_cast<unsigned>(extra));
    return true;
  }

  const mxArray* Output(std::istringstream& in) {
    size_t index = 0;
    in >> index;
    return index < outputs_.size() ? outputs_[index] : nullptr;
  }

  bool Save(std::istringstream& in) {
    const mxArray* array = Output(in);
    std::string path;
    in >> path;
    if (array == nullptr) return Fail("no such output");
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return Fail("cannot write " + path);
    const size_t bytes = mxGetNumberOfElements(array) * StandInElementSize(array);
    const bool written = bytes == 0 || fwrite(mxGetData(array), bytes, 1, file) == 1;
    fclose(file);
    if (!written) return Fail("short write to " + path);
    fprintf(out_, "saved %u bytes\n", static_cast<unsigned>(bytes));
    return true;
  }

  bool Values(std::istringstream& in) {
    const mxArray* array = Output(in);
    if (array == nullptr) return Fail("no such output");
    if (mxGetClassID(array) != mxDOUBLE_CLASS) return Fail("values of a non-double output");
    const double* data = mxGetPr(array);
    std::string text;
    for (size_t i = 0; i < mxGetNumberOfElements(array); ++i) {
      char number[40];
      snprintf(number, sizeof number, i ? " %.17g" : "%.17g", data[i]);
      text += number;
    }
    fprintf(out_, "values: %s\n", text.c_str());
    return true;
  }

  bool Field(std::istringstream& in) {
    std::string name, field;
    in >> name >> field;
    auto it = handles_.find(name);
    if (it == handles_.end()) return Fail("no handle " + name);
    const AviHeader* record = reinterpret_cast<const AviHeader*>(mxGetPr(it->second.array));
    if (field == "frame_buffer_set") {
      fprintf(out_, "frame_buffer_set %d\n", record->frame_buffer != nullptr ? 1 : 0);
    } else if (field == "num_frames") {
      fprintf(out_, "num_frames %lld\n", static_cast<long long>(record->num_frames));
    } else {
      return Fail("unknown field " + field);
    }
    return true;
  }

  bool Release(std::istringstream& in) {
    std::string name;
    in >> name;
    auto it = handles_.find(name);
    if (it == handles_.end()) return Fail("no handle " + name);
    ReleaseHandle(&it->second);
    handles_.erase(it);
    return true;
  }

  bool Fetch(std::istringstream& in) {
    std::string name, path;
    long long frame = 0;
    in >> name >> frame >> path;
    auto it = handles_.find(name);
    if (it == handles_.end()) return Fail("no handle " + name);
    AviHeader* record = reinterpret_cast<AviHeader*>(mxGetPr(it->second.array));
    record->GetFrame(frame);
    const size_t bytes = static_cast<size_t>(record->width) * static_cast<size_t>(record->height) * 3;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return Fail("cannot write " + path);
    const bool written = record->frame_buffer == nullptr || fwrite(record->frame_buffer, bytes, 1, file) == 1;
    fclose(file);
    if (!written) return Fail("short write to " + path);
    fprintf(out_, "fetched %u bytes\n", static_cast<unsigned>(bytes));
    return true;
  }

  bool ConversionSteps(std::istringstream& in) {
    std::string input, output, option;
    in >> input >> output >> option;
    wchar_t wide_input[MAX_PATH];
    wchar_t wide_output[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, input.c_str(), -1, wide_input, MAX_PATH) == 0 ||
        MultiByteToWideChar(CP_ACP, 0, output.c_str(), -1, wide_output, MAX_PATH) == 0)
      return Fail("paths do not convert");
    RunConversionSteps(wide_input, wide_output, option == "through-writer", out_);
    return true;
  }

  static void ReleaseHandle(Handle* handle) {
    ReleaseHostRecord(reinterpret_cast<AviHeader*>(mxGetPr(handle->array)), &handle->extras);
    mxDestroyArray(handle->array);
  }

  FILE* out_;
  std::map<std::string, MexEntry> entries_;
  std::map<std::string, mxArray*> values_;
  std::map<std::string, Handle> handles_;
  std::vector<mxArray*> outputs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: mexhost SCRIPT TRANSCRIPT [STDERR_FILE]\n");
    return 2;
  }
  // The extensions' own diagnostics go to the process's standard error; keep
  // them apart from Wine's. Text mode, as a console's: wide text written
  // to it arrives as narrow text, lines end in CR LF.
  if (argc > 3 && freopen(argv[3], "w", stderr) == nullptr) return 2;
  std::ifstream script(argv[1]);
  if (!script) {
    fprintf(stderr, "mexhost: cannot read %s\n", argv[1]);
    return 2;
  }
  FILE* transcript = fopen(argv[2], "wb");
  if (transcript == nullptr) return 2;
  Host host(transcript);
  std::string line;
  bool ok = true;
  while (ok && std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ok = host.Run(line);
    fflush(transcript);
    fflush(stderr);
  }
  host.Finish();
  fprintf(transcript, ok ? "end\n" : "stopped\n");
  fclose(transcript);
  fclose(stderr);
  return ok ? 0 : 1;
}
