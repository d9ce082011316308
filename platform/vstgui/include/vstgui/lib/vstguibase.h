// Reference-counted objects, smart pointers and UTF-8 strings of the editor toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace VSTGUI {

using CCoord = double;
using IdStringPtr = const char*;
using UTF8StringPtr = const char*;

enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

// Root of every counted object: starts with one reference, freed by the last forget().
class CBaseObject {
 public:
  CBaseObject() = default;
  CBaseObject(const CBaseObject&) : refCount(1) {}
  CBaseObject& operator=(const CBaseObject&) { return *this; }
  virtual ~CBaseObject() = default;

  void remember() { ++refCount; }
  void forget() {
    if (--refCount == 0) delete this;
  }
  int32_t getNbReference() const { return refCount; }

  // Messages between toolkit objects (timers, views); unknown ones are not handled.
  virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) {
    (void)sender;
    (void)message;
    return kMessageUnknown;
  }

 private:
  int32_t refCount = 1;
};

// Holds one reference on a counted object.
template <class T>
class SharedPointer {
 public:
  SharedPointer() = default;
  SharedPointer(T* p, bool takeReference = true) : ptr(p) {
    if (ptr && takeReference) ptr->remember();
  }
  SharedPointer(const SharedPointer& o) : SharedPointer(o.ptr) {}
  template <class U>
  SharedPointer(const SharedPointer<U>& o) : SharedPointer(o.get()) {}
  SharedPointer(SharedPointer&& o) noexcept : ptr(std::exchange(o.ptr, nullptr)) {}
  ~SharedPointer() { reset(); }

  SharedPointer& operator=(const SharedPointer& o) {
    if (o.ptr) o.ptr->remember();
    reset();
    ptr = o.ptr;
    return *this;
  }
  SharedPointer& operator=(SharedPointer&& o) noexcept {
    if (this != &o) {
      reset();
      ptr = std::exchange(o.ptr, nullptr);
    }
    return *this;
  }
  SharedPointer& operator=(T* p) { return *this = SharedPointer(p); }

  void reset() {
    if (ptr) std::exchange(ptr, nullptr)->forget();
  }
  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  T& operator*() const { return *ptr; }
  operator T*() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }

 private:
  T* ptr = nullptr;
};

// Wraps a new object without taking a second reference.
template <class T, class... Args>
SharedPointer<T> makeOwned(Args&&... args) {
  return SharedPointer<T>(new T(std::forward<Args>(args)...), false);
}

// UTF-8 text as the toolkit passes it around.
class UTF8String {
 public:
  UTF8String() = default;
  UTF8String(const char* s) : str(s ? s : "") {}
  UTF8String(std::string s) : str(std::move(s)) {}

  const std::string& getString() const { return str; }
  const char* data() const { return str.c_str(); }
  operator const char*() const { return str.c_str(); }
  std::size_t length() const { return str.size(); }
  bool empty() const { return str.empty(); }
  bool operator==(const UTF8String& o) const { return str == o.str; }
  bool operator==(const char* o) const { return str == (o ? o : ""); }

 private:
  std::string str;
};

}  // namespace VSTGUI
