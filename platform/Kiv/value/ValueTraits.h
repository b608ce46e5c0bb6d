#pragma once

// What makes a C++ type a value of the runtime, and the functions that every value then has.

#include <Kiv/log/Out.h>
#include <Kiv/value/Enumeration.h>

#include <concepts>
#include <type_traits>

namespace Kiv {

/// The type object of a built-in type: bool, U8, U16, U32, U64, double, String8 or void*.
template <class T>
struct KIV_PUBLIC Builtin {
  static KivType* _fwkType();
};

/// A class that brings its own type object, text form and stream form. Its constructors parse the
/// text form and read the stream form.
template <class T>
concept ValueClass = requires(T const& value, std::string& text, NboAttrLog::Out& out) {
  value.appendTo(text);
  value.writeTo(out);
};

/// A value class made of fields, each of which may hold what its own type refuses, such as a number
/// that names no enumerator. `checkFields` raises the error of the first such field.
template <class T>
concept StructureClass = ValueClass<T> && requires(T const& value) { value.checkFields(); };

/// The operations of one value type. `read` takes the stream form as it is; `check` then refuses
/// what the type does not accept.
template <class T>
struct ValueTraits;

template <class T>
concept Value = requires { sizeof(ValueTraits<T>); };

/// A value that a reflective handle can carry: one whose type has a type object. A handle carries
/// the attribute's own type, so a number goes as the U8, U16, U32 or U64 that it is declared as,
/// and never as a plain `int`.
template <class T>
concept HasTypeObject = Value<T> && requires { ValueTraits<T>::type(); };

template <ValueClass T>
struct ValueTraits<T> {
  static constexpr auto type = T::_fwkType;
  static void print(std::string& text, T const& value) { value.appendTo(text); }
  static T parse(Text::Iterator& it, Text::Iterator end) { return T(it, end); }
  static void write(NboAttrLog::Out& out, T const& value) { value.writeTo(out); }
  static T read(NboAttrLog::In& in) { return T(&in, StreamBogon()); }
  static void check(T const& value) {
    if constexpr (requires { value.checkRange(); }) {
      value.checkRange();
    } else if constexpr (StructureClass<T>) {
      value.checkFields();
    }
  }
};

template <Enumerated E>
struct ValueTraits<E> {
  static KivType* type() { return enumerationOf(E()).type(); }
  static void print(std::string& text, E value) { enumerationOf(value).appendTo(text, value); }
  static E parse(Text::Iterator& it, Text::Iterator end) {
    return static_cast<E>(enumerationOf(E()).parse(it, end));
  }
  static void write(NboAttrLog::Out& out, E value) { out.putNumber(static_cast<U32>(value)); }
  static E read(NboAttrLog::In& in) { return static_cast<E>(in.nextint()); }
  static void check(E value) { enumerationOf(value).instance(static_cast<U32>(value)); }
};

template <class T>
struct BuiltinTraits {
  static constexpr auto type = Builtin<T>::_fwkType;
  static void check(T const&) {}
};

template <class T>
struct UnsignedTraits {
  static void print(std::string& text, T value) { Text::appendUnsigned(text, value); }
  static T parse(Text::Iterator& it, Text::Iterator end) {
    return static_cast<T>(Text::readUnsigned(it, end, static_cast<T>(-1)));
  }
  static void write(NboAttrLog::Out& out, T value) { out.putNumber(value); }
  static T read(NboAttrLog::In& in) { return in.nextNumber<T>(); }
};

/// The unsigned numbers that attributes are declared as, which have type objects.
template <class T>
concept DeclaredUnsigned =
    std::same_as<T, U8> || std::same_as<T, U16> || std::same_as<T, U32> || std::same_as<T, U64>;

template <DeclaredUnsigned T>
struct ValueTraits<T> : BuiltinTraits<T>, UnsignedTraits<T> {};

/// Another unsigned type of the same width, such as `unsigned long` where U64 is `unsigned long
/// long`, has the text and stream forms, but no type object: a handle takes the declared type.
template <class T>
  requires std::is_unsigned_v<T> && (!DeclaredUnsigned<T>)
struct ValueTraits<T> : UnsignedTraits<T> {
  static void check(T const&) {}
};

/// A signed number has a text form and a stream form, but no type object.
template <>
struct ValueTraits<int> {
  static void print(std::string& text, int value) { Text::appendSigned(text, value); }
  static void write(NboAttrLog::Out& out, int value) { out.putNumber(static_cast<U32>(value)); }
};

template <>
struct ValueTraits<bool> : BuiltinTraits<bool> {
  static void print(std::string& text, bool value) { Text::appendBool(text, value); }
  static bool parse(Text::Iterator& it, Text::Iterator end) { return Text::readBool(it, end); }
  static void write(NboAttrLog::Out& out, bool value) { out.putNumber(U8{value}); }
  static bool read(NboAttrLog::In& in) { return in.nextbool(); }
};

template <>
struct ValueTraits<double> : BuiltinTraits<double> {
  static void print(std::string& text, double value) { Text::appendDouble(text, value); }
  static double parse(Text::Iterator& it, Text::Iterator end) { return Text::readDouble(it, end); }
  static void write(NboAttrLog::Out& out, double value) {
    out.putNumber(__builtin_bit_cast(U64, value));
  }
  static double read(NboAttrLog::In& in) { return in.nextSeconds(); }
};

template <>
struct ValueTraits<String8> : BuiltinTraits<String8> {
  static void print(std::string& text, String8 const& value) {
    Text::appendQuoted(text, value.view());
  }
  static String8 parse(Text::Iterator& it, Text::Iterator end) { return Name(it, end); }
  static void write(NboAttrLog::Out& out, String8 const& value) { out.putString(value.view()); }
  static String8 read(NboAttrLog::In& in) { return in.nextString(); }
};

template <>
struct ValueTraits<Name> : ValueTraits<String8> {
  static constexpr auto type = Name::_fwkType;
};

/// The text form, which `strepToValue` reads back and a handle's `strRep` gives: a number's digits,
/// an enumerator's name between single quotes ('dscp'), a structure's Value(...) form.
template <Value T>
String8 valueToStrep(T const& value) {
  ScratchText const text;
  ValueTraits<T>::print(*text, value);
  return *text;
}

/// Parses one value and advances `it`. The pointer only selects the type.
template <Value T>
T sequenceToValue(String8::IteratorConst& it, String8::IteratorConst const& end, T*) {
  return ValueTraits<T>::parse(it, end);
}

/// Parses a text that holds one value and nothing else.
template <Value T>
T strepToValue(String8 const& text) {
  String8::IteratorConst it = text.begin();
  T value = ValueTraits<T>::parse(it, text.end());
  Text::needEnd(text, it);
  return value;
}

template <ValueClass T>
std::ostream& operator<<(std::ostream& stream, T const& value) {
  return stream << valueToStrep(value);
}

/// Writes the enumerator's bare name (dscp), as `stringValue` gives it; the text form quotes it.
template <Enumerated E>
std::ostream& operator<<(std::ostream& stream, E const& value) {
  return stream << stringValue(value);
}

namespace NboAttrLog {

/// Writes the stream form.
template <Value T>
Ptr<Out> const& operator<<(Ptr<Out> const& out, T const& value) {
  ValueTraits<T>::write(*out, value);
  return out;
}

}  // namespace NboAttrLog
}  // namespace Kiv

/// Brings the functions that every value has into the namespace of a library's values.
#define KIV_USE_VALUE_FUNCTIONS \
  using Kiv::sequenceToValue;   \
  using Kiv::stringValue;       \
  using Kiv::valueToStrep;      \
  using Kiv::operator<<;        \
  using Kiv::NboAttrLog::operator<<
