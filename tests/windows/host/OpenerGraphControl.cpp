// OpenerGraphControl: see the header. Everything else passes straight to
// the graph's own interfaces.
#include "tests/windows/host/OpenerGraphControl.h"

#include <type_traits>

namespace {

// What the three wrappers share: the graph's interfaces and the held-back
// pause. Counted, so it lives as long as any wrapper.
struct SharedControl {
  // The struct owns one reference on each of the three interfaces, taken in MakeOpenerGraphControl
  // and given back in Drop. The first five fields are filled by position there, so their order
  // must match that brace list.
  IMediaControl* control;
  IMediaEvent* event;
  IMediaSeeking* seeking;
  LONGLONG frame_duration;
  // The thread that called MakeOpenerGraphControl. OpenerControl::Pause compares its caller with
  // it to choose between pausing now and holding the pause back.
  DWORD owner_thread;
  // Set to 1 on one thread and taken on another, hence the interlocked access on both sides. It is
  // a flag, not a count: several held-back pauses in one run lead to a single Pause.
  volatile LONG pause_wanted = 0;
  // Starts at 0 because each wrapper's constructor calls Hold itself; with the three wrappers made
  // it stands at 3.
  LONG references = 0;

  void Hold() { InterlockedIncrement(&references); }
  void Drop() {
    if (InterlockedDecrement(&references) == 0) {
      seeking->Release();
      event->Release();
      control->Release();
      // No member may be touched after this, and the wrapper that called Drop must not use its
      // shared_ pointer again.
      delete this;
    }
  }
};

// What every wrapper does alike: the reference count, the interface
// answers (IDispatch too, for the interfaces that are dispatch ones) and,
// through `inner()`, the graph's own object the rest passes to.
template <class Derived, class Interface, const IID& kIid, Interface* SharedControl::*kInner>
class Wrapper : public Interface {
 public:
  explicit Wrapper(SharedControl* shared) : shared_(shared) { shared_->Hold(); }
  // A copy would carry shared_ without a Hold of its own, and its Drop would then release the
  // graph's interfaces too early.
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // True only for the control and event wrappers, whose interfaces derive from IDispatch.
    // IMediaSeeking derives from IUnknown directly, so the seeking wrapper answers E_NOINTERFACE
    // to IID_IDispatch.
    const bool dispatch = std::is_base_of<IDispatch, Interface>::value && IsEqualGUID(iid, IID_IDispatch);
    if (IsEqualGUID(iid, kIid) || dispatch || IsEqualGUID(iid, IID_IUnknown)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    // A wrapper answers only for its own interface: asking the control wrapper for IMediaEvent
    // fails here and is not passed to the graph, which would hand out its unwrapped object.
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      // Drop comes before the delete because shared_ is a member of the object being deleted. The
      // count is returned from the local copy for the same reason.
      shared_->Drop();
      delete static_cast<Derived*>(this);
    }
    return static_cast<ULONG>(left);
  }

 protected:
  // Protected and not virtual, so nobody can delete through the base. Release casts to Derived
  // first, and each final class befriends this base so that the cast pointer can be deleted
  // despite its private destructor.
  ~Wrapper() = default;
  // kInner is a pointer to a member of SharedControl, so each instantiation picks its own
  // interface at compile time and stores no second pointer.
  Interface* inner() const { return shared_->*kInner; }
  SharedControl* shared_;

 private:
  // Starts at 1: the creator's reference, which MakeOpenerGraphControl passes to its caller.
  LONG references_ = 1;
};

// A dispatch interface's own four methods, passed to the graph's object.
template <class Derived, class Interface, const IID& kIid, Interface* SharedControl::*kInner>
class DispatchWrapper : public Wrapper<Derived, Interface, kIid, kInner> {
 public:
  using Wrapper<Derived, Interface, kIid, kInner>::Wrapper;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return this->inner()->GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return this->inner()->GetTypeInfo(index, locale, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return this->inner()->GetIDsOfNames(iid, names, count, locale, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argument_error) override {
    return this->inner()->Invoke(id, iid, locale, flags, params, result, exception, argument_error);
  }

 protected:
  ~DispatchWrapper() = default;
};

class OpenerControl final
    : public DispatchWrapper<OpenerControl, IMediaControl, IID_IMediaControl, &SharedControl::control> {
 public:
  using DispatchWrapper::DispatchWrapper;

  // Events of earlier runs go first, so that the wait sees this run's end.
  STDMETHODIMP Run() override {
    LONG code;
    LONG_PTR first, second;
    // A timeout of 0 makes GetEvent fail at once when the queue is empty, which ends the loop.
    // Draining must come before the graph's Run; afterwards it could swallow the completion of the
    // new run.
    while (shared_->event->GetEvent(&code, &first, &second, 0) == S_OK)
      shared_->event->FreeEventParams(code, first, second);
    return control()->Run();
  }
  STDMETHODIMP Pause() override {
    if (GetCurrentThreadId() != shared_->owner_thread) {
      InterlockedExchange(&shared_->pause_wanted, 1);
      // Success is reported although the graph is still running; the real Pause follows in
      // OpenerEvent::WaitForCompletion.
      return S_OK;
    }
    return control()->Pause();
  }
  STDMETHODIMP Stop() override { return control()->Stop(); }
  STDMETHODIMP GetState(LONG timeout, OAFilterState* state) override { return control()->GetState(timeout, state); }
  STDMETHODIMP RenderFile(BSTR file) override { return control()->RenderFile(file); }
  STDMETHODIMP AddSourceFilter(BSTR file, IDispatch** filter) override {
    return control()->AddSourceFilter(file, filter);
  }
  STDMETHODIMP get_FilterCollection(IDispatch** filters) override { return control()->get_FilterCollection(filters); }
  STDMETHODIMP get_RegFilterCollection(IDispatch** filters) override {
    return control()->get_RegFilterCollection(filters);
  }
  STDMETHODIMP StopWhenReady() override { return control()->StopWhenReady(); }

 private:
  friend class Wrapper<OpenerControl, IMediaControl, IID_IMediaControl, &SharedControl::control>;
  ~OpenerControl() = default;
  IMediaControl* control() const { return this->inner(); }
};

class OpenerEvent final
    : public DispatchWrapper<OpenerEvent, IMediaEvent, IID_IMediaEvent, &SharedControl::event> {
 public:
  using DispatchWrapper::DispatchWrapper;

  STDMETHODIMP GetEventHandle(OAEVENT* handle) override { return event()->GetEventHandle(handle); }
  STDMETHODIMP GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) override {
    // Reads the same queue as WaitForCompletion, so a completion event taken here is no longer
    // there for that wait.
    return event()->GetEvent(code, param1, param2, timeout);
  }
  // Waits for this run's end in the event queue: Wine's own wait keeps its
  // completion signalled from the previous run and returns at once.
  STDMETHODIMP WaitForCompletion(LONG timeout, LONG* code) override {
    HRESULT hr;
    for (;;) {
      LONG event_code;
      LONG_PTR first, second;
      hr = event()->GetEvent(&event_code, &first, &second, timeout);
      // A timeout also arrives as a failure; *code is then left unwritten.
      if (FAILED(hr)) break;
      // Every event fetched must have its parameters freed, including those the loop skips. Only
      // the plain event code is used afterwards.
      event()->FreeEventParams(event_code, first, second);
      if (event_code == EC_COMPLETE || event_code == EC_ERRORABORT || event_code == EC_USERABORT) {
        if (code != nullptr) *code = event_code;
        break;
      }
    }
    // The stream has ended: the renderer holds no sample, so the graph can
    // take the pause the callback asked for.
    if (InterlockedExchange(&shared_->pause_wanted, 0) != 0) shared_->control->Pause();
    // The result is that of the wait; the outcome of a held-back Pause is not reported. That pause
    // is also carried out when the wait failed, and the exchange clears the request so that the
    // next run starts without it.
    return hr;
  }
  STDMETHODIMP CancelDefaultHandling(LONG code) override { return event()->CancelDefaultHandling(code); }
  STDMETHODIMP RestoreDefaultHandling(LONG code) override { return event()->RestoreDefaultHandling(code); }
  STDMETHODIMP FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override {
    return event()->FreeEventParams(code, param1, param2);
  }

 private:
  friend class Wrapper<OpenerEvent, IMediaEvent, IID_IMediaEvent, &SharedControl::event>;
  ~OpenerEvent() = default;
  IMediaEvent* event() const { return this->inner(); }
};

// Built on Wrapper directly, since IMediaSeeking has no dispatch methods to forward.
class OpenerSeeking final : public Wrapper<OpenerSeeking, IMediaSeeking, IID_IMediaSeeking, &SharedControl::seeking> {
 public:
  using Wrapper::Wrapper;

  // A seek to a frame's start without a stop position plays just that
  // frame: the stream ends half a frame later.
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
    // The mask strips modifier bits before comparing, so an absolute seek with extra flags still
    // matches; the flags are passed on whole.
    if (current != nullptr && (current_flags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning &&
        (stop_flags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning) {
      // With a frame duration of 400000 and a seek to 800000, the stop becomes 1000000, well short
      // of the next frame at 1200000. The local variable leaves the caller's stop untouched, and
      // stop may be null here.
      LONGLONG end = *current + shared_->frame_duration / 2;
      return seeking()->SetPositions(current, current_flags, &end, AM_SEEKING_AbsolutePositioning);
    }
    return seeking()->SetPositions(current, current_flags, stop, stop_flags);
  }

  STDMETHODIMP GetCapabilities(DWORD* capabilities) override { return seeking()->GetCapabilities(capabilities); }
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override { return seeking()->CheckCapabilities(capabilities); }
  STDMETHODIMP IsFormatSupported(const GUID* format) override { return seeking()->IsFormatSupported(format); }
  STDMETHODIMP QueryPreferredFormat(GUID* format) override { return seeking()->QueryPreferredFormat(format); }
  STDMETHODIMP GetTimeFormat(GUID* format) override { return seeking()->GetTimeFormat(format); }
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override { return seeking()->IsUsingTimeFormat(format); }
  STDMETHODIMP SetTimeFormat(const GUID* format) override { return seeking()->SetTimeFormat(format); }
  STDMETHODIMP GetDuration(LONGLONG* duration) override { return seeking()->GetDuration(duration); }
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override { return seeking()->GetStopPosition(stop); }
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override { return seeking()->GetCurrentPosition(current); }
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                 const GUID* source_format) override {
    return seeking()->ConvertTimeFormat(target, target_format, source, source_format);
  }
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override { return seeking()->GetPositions(current, stop); }
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
    return seeking()->GetAvailable(earliest, latest);
  }
  STDMETHODIMP SetRate(double rate) override { return seeking()->SetRate(rate); }
  STDMETHODIMP GetRate(double* rate) override { return seeking()->GetRate(rate); }
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override { return seeking()->GetPreroll(preroll); }

 private:
  friend class Wrapper<OpenerSeeking, IMediaSeeking, IID_IMediaSeeking, &SharedControl::seeking>;
  ~OpenerSeeking() = default;
  IMediaSeeking* seeking() const { return this->inner(); }
};

}  // namespace

void MakeOpenerGraphControl(IMediaControl* control, IMediaEvent* event, IMediaSeeking* seeking,
                            LONGLONG frame_duration, OpenerGraphInterfaces* opener) {
  // These references belong to the SharedControl; the caller keeps its own and releases them
  // independently.
  control->AddRef();
  event->AddRef();
  seeking->AddRef();
  // Records the calling thread as the owner, so this must run on the thread that later controls
  // the graph.
  SharedControl* shared = new SharedControl{control, event, seeking, frame_duration, GetCurrentThreadId()};
  opener->control = new OpenerControl(shared);
  opener->event = new OpenerEvent(shared);
  opener->seeking = new OpenerSeeking(shared);
}
