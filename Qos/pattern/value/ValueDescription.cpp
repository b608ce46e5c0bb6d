#include <Qos/pattern/value/ValueDescription.h>

#include <array>

namespace Qos::Pattern {

using Kiv::Field;

AttributeId ValueDescription::hashId() const {
  return Kiv::Structure::firstId +
         static_cast<AttributeId>(structure.fields.size() + constants.size());
}

Constant const* ValueDescription::constant(AttributeId id) const {
  for (Constant const& each : constants) {
    if (each.id == id) return &each;
  }
  return base ? base->constant(id) : nullptr;
}

void ValueDescription::throwRangeError() const {
  char const* const name = type.name;
  if (!range.lowName) {
    Kiv::throwRangeException(Kiv::format("%s::value < 0 or > %lld not allowed", name, range.high));
  }
  Kiv::throwRangeException(Kiv::format("%s::value < %s::%s or > %s::%s not allowed", name, name,
                                       range.lowName, name, range.highName));
}

U32 ValueDescription::parseNumber(Kiv::Text::Iterator& it, Kiv::Text::Iterator end) const {
  Kiv::S64 number = 0;
  try {
    number = Kiv::Text::readSigned(it, end);
  } catch (Kiv::OverflowException const& error) {
    if (range.hugeIsOutOfRange) throwRangeError();
    Kiv::rethrowFromDeserializeAttr(error, "value");
  } catch (Kiv::RangeException const& error) {
    Kiv::rethrowFromDeserializeAttr(error, "value");
  }
  if (number < range.low || number > range.high) throwRangeError();
  return static_cast<U32>(number);
}

void ValueDescription::appendTo(std::string& text, void const* value) const {
  if (!isNameRecord) structure.appendTo(text, value);
}

namespace {

U32 hashBytes(std::span<Field const> fields, void const* value) {
  Kiv::ByteHash hash;
  for (Field const& field : fields) hash.add(field.in(value), field.ops->size);
  return hash.result();
}

U32 hashExclusiveOr(std::span<Field const> fields, void const* value) {
  U32 hash = 0;
  for (Field const& field : fields) {
    hash ^= field.ops->hash(field.in(value)) + (field.ops->isEnumeration ? 1 : 0);
  }
  return hash;
}

U32 hashMurmur(std::span<Field const> fields, void const* value) {
  std::array<U32, 8> blocks{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    blocks.at(i) = fields[i].ops->hash(fields[i].in(value));
  }
  return Kiv::murmurHash(blocks.data(), fields.size() * sizeof(U32));
}

}  // namespace

U32 ValueDescription::hashOf(void const* value) const {
  if (hash == Hash::bytes) return hashBytes(structure.fields, value);
  if (hash == Hash::exclusiveOr) return hashExclusiveOr(structure.fields, value);
  return hashMurmur(structure.fields, value);
}

}  // namespace Qos::Pattern
