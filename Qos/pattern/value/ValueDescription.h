#pragma once

// The tables of enumerations, bounded numbers and structures, and what follows from them.

#include <Kiv/core/Hash.h>
#include <Kiv/value/Structure.h>
#include <Qos/pattern/value/TypeDescription.h>

#include <concepts>
#include <limits>
#include <utility>

namespace Kiv {
class GenericIfValue;
class KivType;
}  // namespace Kiv

namespace Qos::Pattern {

/// Called by the type object, which passes itself.
using MakeValueHandle = Kiv::GenericIfValue* (*)(Kiv::KivType* type, void const* value,
                                                 bool isConst);

struct EnumDescription {
  TypeDescription type;
  Kiv::Enumeration enumeration;
  Kiv::ValueOps const* ops;
  MakeValueHandle makeHandle;
};

/// A named number of a bounded number, or a named value of a structure.
struct Constant {
  AttributeId id;
  char const* name;
  void const* value;
};

enum class Hash : U8 {
  none,
  /// A number's own value.
  identity,
  /// One-at-a-time, over the bytes of the fields.
  bytes,
  /// The exclusive or of each enumerator plus one and of each other field's hash.
  exclusiveOr,
  /// MurmurHash3 over a number's bytes, or over the hashes of a structure's fields.
  murmur,
};

/// The numbers that a bounded number accepts, both ends included.
struct Range {
  Kiv::S64 low = 0;
  Kiv::S64 high = 0xFFFFFFFF;
  /// The constants that the error text names; null if any number is accepted.
  char const* lowName = nullptr;
  char const* highName = nullptr;
  /// Whether a number too long to read is refused as out of the range, and not as the reader's
  /// failure.
  bool hugeIsOutOfRange = false;
};

/// A bounded number is a structure with the one field "value", and a text form of its own.
struct KIV_PUBLIC ValueDescription {
  TypeDescription type;
  Kiv::Structure structure;
  Kiv::ValueOps const* ops;
  MakeValueHandle makeHandle;
  ValueDescription const* base = nullptr;
  std::span<Constant const> constants = {};
  bool isNumber = false;
  Range range = {};
  bool hasMutator = false;
  Hash hash = Hash::none;
  bool hasEqualityOp = false;
  bool isNameRecord = false;

  /// The id of the attribute "hash", which follows the constants.
  AttributeId hashId() const;
  /// Its own constant or its base's; null if the id is none's.
  Constant const* constant(AttributeId id) const;

  /// Raises "X::value < X::min or > X::invalid not allowed".
  [[noreturn]] void throwRangeError() const;
  /// Parses a bounded number.
  U32 parseNumber(Kiv::Text::Iterator& it, Kiv::Text::Iterator end) const;

  /// The text form and the hash of a structure.
  void appendTo(std::string& text, void const* value) const;
  U32 hashOf(void const* value) const;
};

constexpr bool inRange(U32 number, U32 low, U32 high) { return number - low <= high - low; }

/// A bounded number of `type` from an integer of any width. It is held to the range, from `low`
/// to `high`, before it is cut to the width `W`, so that no number outside it ever wraps into it.
template <class W, std::integral N>
constexpr W checkedNumber(N number, ValueDescription const& type, W low = 0,
                          W high = std::numeric_limits<W>::max()) {
  if (std::cmp_less(number, low) || std::cmp_greater(number, high)) type.throwRangeError();
  return static_cast<W>(number);
}

}  // namespace Qos::Pattern
