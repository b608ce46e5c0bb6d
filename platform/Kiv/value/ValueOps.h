#pragma once

#include <Kiv/core/Bytes.h>
#include <Kiv/value/ValueTraits.h>

#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

namespace Kiv {

/// The operations of one value type on untyped addresses, for code that serves all types.
struct ValueOps {
  U16 size;
  /// The size on the log if the type is bool or an unsigned number, else 0. The stream form of
  /// such a type is its number, of this size, in network order.
  U8 builtinSize;
  bool isEnumeration;
  /// Whether it is made of fields, which `check` checks one by one.
  bool isStructure;
  /// The width of the number that the stream form is, if that form is the value's own bytes as a
  /// number in network order: the built-in size, or for a nominal number the width of the number
  /// that it holds; 0 otherwise. Unlike `builtinSize`, it says nothing of the record's header.
  U8 numberSize;
  /// The default value, if a value's bytes alone tell it from every other, as they do for numbers,
  /// enumerations and structures of them without padding; null otherwise, as for a double (0 and
  /// -0 are equal) or a string.
  void const* distinctDefault;
  /// The default value of a type that copies as its bytes, a double too: a value with these bytes
  /// is the default, though another may equal it. Null for a type such as a string.
  void const* defaultBytes;
  KivType* (*type)();
  /// Builds a copy of `from` at `at`, or the default value if `from` is null.
  void (*construct)(void* at, void const* from);
  /// Null if there is nothing to do.
  void (*destroy)(void* value);
  void (*assign)(void* to, void const* from);
  /// Null if the type has no equality, order or hash.
  bool (*equal)(void const* a, void const* b);
  bool (*less)(void const* a, void const* b);
  U32 (*hash)(void const* value);
  void (*print)(std::string& text, void const* value);
  void (*parse)(void* to, Text::Iterator& it, Text::Iterator end);
  void (*write)(NboAttrLog::Out& out, void const* value);
  void (*read)(void* to, NboAttrLog::In& in);
  void (*check)(void const* value);
};

template <class T>
T const& valueAt(void const* address) {
  return *static_cast<T const*>(address);
}

template <class T>
T& valueAt(void* address) {
  return *static_cast<T*>(address);
}

/// The default value of a type that copies as its bytes.
template <class T>
inline constexpr T defaultOf{};

template <class T>
constexpr ValueOps makeValueOps() {
  using Traits = ValueTraits<T>;
  ValueOps ops{};
  ops.size = sizeof(T);
  ops.builtinSize = std::is_unsigned_v<T> ? sizeof(T) : 0;
  static_assert(!std::is_unsigned_v<T> || (std::has_single_bit(sizeof(T)) && sizeof(T) <= 8),
                "a record holds a number of 1, 2, 4 or 8 bytes");
  ops.numberSize = ops.builtinSize;
  // A nominal number names the number that it holds and writes as its stream form.
  if constexpr (requires { typename T::StreamedNumber_; }) {
    using Number = typename T::StreamedNumber_;
    static_assert(std::is_unsigned_v<Number> && sizeof(T) == sizeof(Number) &&
                      std::is_trivially_copyable_v<T> &&
                      std::has_unique_object_representations_v<T>,
                  "a nominal number's bytes are those of the number that it holds");
    ops.numberSize = sizeof(Number);
  }
  ops.isEnumeration = std::is_enum_v<T>;
  ops.isStructure = StructureClass<T>;
  if constexpr (std::is_trivially_copyable_v<T>) ops.defaultBytes = &defaultOf<T>;
  if constexpr (std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>) {
    ops.distinctDefault = &defaultOf<T>;
  }
  ops.type = Traits::type;
  ops.construct = [](void* at, void const* from) { new (at) T(from ? valueAt<T>(from) : T()); };
  if constexpr (!std::is_trivially_destructible_v<T>) {
    ops.destroy = [](void* value) { valueAt<T>(value).~T(); };
  }
  ops.assign = [](void* to, void const* from) { valueAt<T>(to) = valueAt<T>(from); };
  if constexpr (requires(T a) { a == a; }) {
    ops.equal = [](void const* a, void const* b) { return valueAt<T>(a) == valueAt<T>(b); };
  }
  if constexpr (requires(T a) { a < a; }) {
    ops.less = [](void const* a, void const* b) { return valueAt<T>(a) < valueAt<T>(b); };
  }
  if constexpr (requires(T a) { a.hash(); }) {
    ops.hash = [](void const* value) -> U32 { return valueAt<T>(value).hash(); };
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    ops.hash = [](void const* value) { return static_cast<U32>(valueAt<T>(value)); };
  }
  ops.print = [](std::string& text, void const* value) { Traits::print(text, valueAt<T>(value)); };
  ops.parse = [](void* to, Text::Iterator& it, Text::Iterator end) {
    valueAt<T>(to) = Traits::parse(it, end);
  };
  ops.write = [](NboAttrLog::Out& out, void const* value) {
    Traits::write(out, valueAt<T>(value));
  };
  ops.read = [](void* to, NboAttrLog::In& in) { valueAt<T>(to) = Traits::read(in); };
  ops.check = [](void const* value) { Traits::check(valueAt<T>(value)); };
  return ops;
}

template <class T>
inline constexpr ValueOps valueOps = makeValueOps<T>();

/// The text form of the value at an address.
KIV_PUBLIC String8 strepAt(ValueOps const& ops, void const* value);

/// Room for a value that needs no block of its own: keys and arguments fit.
struct ValueRoom {
  alignas(U64) char bytes[16];
};

/// Builds a copy of `from`, or the type's default, in `room` if it fits, or else in a block of its
/// own, which is given back if the copy fails. Returns its address.
inline void* makeValue(ValueOps const& ops, void const* from, ValueRoom& room) {
  if (ops.size <= sizeof room.bytes) {
    ops.construct(room.bytes, from);
    return room.bytes;
  }
  void* const value = ::operator new(ops.size);
  try {
    ops.construct(value, from);
  } catch (...) {
    ::operator delete(value);
    throw;
  }
  return value;
}

/// Destroys a value that `makeValue` built with `room`.
inline void dropValue(ValueOps const& ops, void* value, ValueRoom& room) noexcept {
  if (ops.destroy) ops.destroy(value);
  if (value != room.bytes) ::operator delete(value);
}

/// Holds one value of any type, or none. Keys and arguments fit without an allocation.
class KIV_PUBLIC AnyValue : NoCopy {
 public:
  AnyValue() = default;
  /// A copy of `from`, or the type's default.
  explicit AnyValue(ValueOps const& ops, void const* from = nullptr) { emplace(ops, from); }
  ~AnyValue() { reset(); }

  void* emplace(ValueOps const& ops, void const* from = nullptr) {
    reset();
    address_ = makeValue(ops, from, room_);
    ops_ = &ops;
    return address_;
  }

  void reset() {
    if (!address_) return;
    dropValue(*ops_, address_, room_);
    address_ = nullptr;
  }

  /// Null if it holds nothing.
  void* address() { return address_; }
  void const* address() const { return address_; }

 private:
  ValueOps const* ops_ = nullptr;
  void* address_ = nullptr;
  ValueRoom room_;
};

}  // namespace Kiv
