// ComRef: holds one COM reference for the length of a scope and gives it
// back when the scope ends, on every path. Out-parameters and record fields
// keep plain pointers; this is for the references a function takes locally.
#pragma once

#include <utility>

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds (no AddRef).
  explicit ComRef(T* adopted) : pointer_(adopted) {}
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : pointer_(other.Detach()) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Releases what is held and hands out the slot for a call that fills it.
  T** Receive() {
    Reset();
    return &pointer_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

  // Gives the reference to the caller.
  T* Detach() { return std::exchange(pointer_, nullptr); }

  void Reset(T* adopted = nullptr) {
    T* old = std::exchange(pointer_, adopted);
    if (old != nullptr) old->Release();
  }

 private:
  T* pointer_ = nullptr;
};
