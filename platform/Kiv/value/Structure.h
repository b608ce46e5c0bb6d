#pragma once

#include <Kiv/value/ValueOps.h>

namespace Kiv {

/// The width of the stream form of a `T` that is streamed as the `Held` that it holds, where that
/// form is the value's own bytes as a number in network order, as it is for bool, an unsigned
/// number and an enumeration of four bytes; 0 for any other type, and where a `T` holds more.
template <class T, class Held = T>
inline constexpr U8 plainStreamWidth =
    sizeof(T) == sizeof(Held) && std::is_trivially_copyable_v<T> &&
            (std::is_unsigned_v<Held> || (std::is_enum_v<Held> && sizeof(Held) == sizeof(U32)))
        ? sizeof(Held)
        : 0;

/// One field of a value. Fields take the attribute ids from `Structure::firstId` on.
struct Field {
  std::string_view name;
  ValueOps const* ops;
  U16 offset;
  bool isArgument;
  bool isSettable;
  /// The width of its stream form where that form is the field's own bytes, as a number in network
  /// order: 1, 2, 4 or 8. 0 where its type writes it.
  U8 width = 0;

  void* in(void* value) const { return static_cast<char*>(value) + offset; }
  void const* in(void const* value) const { return static_cast<char const*>(value) + offset; }
};

/// Describes a value made of fields, and gives it the text form
/// "Value('Full::Name', ** {'field': text, ...})" and a stream form of its fields in order.
struct KIV_PUBLIC Structure {
  static constexpr AttributeId firstId = 2;

  char const* name;
  char const* fullName;
  std::span<Field const> fields;

  /// Null if the id is no field's.
  Field const* field(AttributeId id) const {
    auto const index = static_cast<U32>(id) - firstId;
    return index < fields.size() ? &fields[index] : nullptr;
  }

  void appendTo(std::string& text, void const* value) const;
  /// Fields may come in any order. Those that the text does not name keep what they hold.
  void parse(void* value, Text::Iterator& it, Text::Iterator end) const;
  void write(NboAttrLog::Out& out, void const* value) const;
  /// Checks each field as soon as it is read.
  void read(void* value, NboAttrLog::In& in) const;
  /// Raises the error of the first field that holds what its own type refuses.
  void check(void const* value) const;
};

}  // namespace Kiv
