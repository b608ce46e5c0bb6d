#pragma once

#include <Kiv/core/Exception.h>
#include <Kiv/core/PtrInterface.h>

#include <cassert>
#include <type_traits>
#include <utility>

namespace Kiv {

/// A counted reference. `Ptr<T>(new T)` takes the first one.
template <class T>
class KIV_PUBLIC Ptr {
 public:
  constexpr Ptr() = default;
  constexpr Ptr(std::nullptr_t) {}
  [[gnu::always_inline]] Ptr(T* object) : object_(object) {
    if (object) object->referencesInc();
  }
  Ptr(Ptr const& other) : Ptr(other.object_) {}
  Ptr(Ptr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }

  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ptr(Ptr<U> const& other) : Ptr(other.ptr()) {}

  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ptr(Ptr<U>&& other) noexcept : object_(other.object_) {
    other.object_ = nullptr;
  }

  [[gnu::always_inline]] ~Ptr() {
    if (object_) object_->referencesDec();
  }

  /// The old object is released last, so its destructor sees the new value.
  Ptr& operator=(Ptr other) noexcept {
    T* const old = object_;
    object_ = other.object_;
    other.object_ = old;
    return *this;
  }

  /// Gives its reference up without releasing it: the one that takes the pointer holds it now, and
  /// gives it back with `adopt`.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }
  /// Takes over a reference that `release` gave up.
  [[nodiscard]] static Ptr adopt(T* object) noexcept {
    Ptr held;
    held.object_ = object;
    return held;
  }

  T* ptr() const { return object_; }
  /// A lookup gives null where the entry is missing: where assertions are on, using that null
  /// stops here and not at some address.
  T* operator->() const {
    assert(object_ && "a null Kiv::Ptr is used");
    return object_;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return object_ != nullptr; }

  template <class U>
  bool operator==(Ptr<U> const& other) const {
    return object_ == other.ptr();
  }
  bool operator==(T const* other) const { return object_ == other; }

 private:
  template <class>
  friend class Ptr;

  T* object_ = nullptr;
};

/// A counted reference that is never null.
template <class T>
class ValidPtr : public Ptr<T> {
 public:
  ValidPtr(Ptr<T> object) : Ptr<T>(std::move(object)) {
    if (!*this) throwRangeException("null ValidPtr");
  }
};

template <class T, class U>
Ptr<T> staticPtrCast(Ptr<U> const& object) {
  return static_cast<T*>(object.ptr());
}

/// Null unless the object is a `T`.
template <class T, class U>
Ptr<T> dynamicPtrCast(Ptr<U> const& object) {
  return dynamic_cast<T*>(object.ptr());
}

}  // namespace Kiv
