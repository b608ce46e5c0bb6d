#pragma once

#include <Kiv/text/Text.h>

#include <span>

namespace Kiv {

class KivType;

struct Enumerator {
  std::string_view name;
  int number;
};

/// Describes an enumeration with a fixed 32-bit base. A function `enumerationOf(E)` in the
/// enumeration's namespace gives it a text form, a stream form and handles.
struct KIV_PUBLIC Enumeration {
  char const* name;
  char const* fullName;
  /// Their numbers ascend.
  std::span<Enumerator const> enumerators;
  KivType* (*type)();

  /// Null if the number is no enumerator.
  Enumerator const* find(int number) const;

  /// The enumerator of that number or name. Any other raises a range error with the short name.
  int instance(U32 number) const;
  int instance(std::string_view enumerator) const;

  /// The enumerator's name, or "Name(number)".
  String8 stringValue(int number) const;
  void appendTo(std::string& text, int number) const;
  int parse(Text::Iterator& it, Text::Iterator end) const;
};

template <class E>
concept Enumerated = std::is_enum_v<E> && requires(E value) { enumerationOf(value); };

template <Enumerated E>
String8 stringValue(E value) {
  return enumerationOf(value).stringValue(value);
}

}  // namespace Kiv
