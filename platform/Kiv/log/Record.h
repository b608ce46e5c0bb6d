#pragma once

// The parts of a record of the attribute log. docs/log-format.md gives their bytes.

#include <Kiv/core/Exception.h>

namespace Kiv {

/// Identifies an entity on one log. Each end of a log hands out ids from a range of its own.
class EntityId {
 public:
  /// No entity.
  constexpr EntityId() = default;
  constexpr EntityId(U32 first, U32 second) : value_(U64{second} << 32 | first) {}
  constexpr explicit EntityId(U64 value) : value_(value) {}

  /// Addresses the log itself.
  static constexpr EntityId control() { return EntityId(unifiedBit); }
  /// The n-th id of this end's range, from 1.
  static constexpr EntityId own(U64 n) { return EntityId(n << 2 | unifiedBit); }

  constexpr U64 value() const { return value_; }
  constexpr bool namesEntity() const { return value_ > (unifiedBit | receiversBit); }
  /// Whether both ends know the entity by this id.
  constexpr bool unified() const { return value_ & unifiedBit; }
  constexpr U64 sequenceNumber() const { return value_ >> 2; }
  constexpr bool isOwn() const { return !(value_ & receiversBit); }
  /// The same id as the other end spells it.
  constexpr EntityId turned() const {
    return namesEntity() ? EntityId(value_ ^ receiversBit) : *this;
  }

  constexpr bool operator==(EntityId const&) const = default;

 private:
  static constexpr U64 unifiedBit = 1;
  /// Set in an id that the other end handed out; on the log, the receiver of the record.
  static constexpr U64 receiversBit = 2;

  U64 value_ = 0;
};

/// The attribute that a record with this id sets or deletes.
constexpr AttributeId attributeOf(AttributeId recordId) {
  return static_cast<AttributeId>(recordId < 0 ? -S64{recordId} : recordId);
}

/// A type on the log.
struct TypeId {
  static constexpr U8 tag = 'T';
  std::string_view fullName;
};

/// The log cannot give an entity an id just now.
struct KIV_PUBLIC EntityIdUnavailableException : Exception {
  explicit EntityIdUnavailableException(String8 const& text)
      : Exception(text, ExceptionId::attrLog) {}
};

/// The log did not take a record. Nothing of it was written.
struct KIV_PUBLIC AttrLogRecordException : Exception {
  explicit AttrLogRecordException(String8 const& text) : Exception(text, ExceptionId::attrLog) {}
};

/// A record refers to an entity that cannot stand there.
struct KIV_PUBLIC AttrLogEntityException : Exception {
  using Exception::Exception;
};

namespace NboAttrLog {

/// What stands before the body of a record.
struct MsgHeader {
  /// The bytes of the body's length and of the header.
  static constexpr std::size_t framedSize = 26;
  /// The `creationTag` of a record that creates a child.
  static constexpr U32 createsChild = 151;

  EntityId entityId;
  AttributeId attributeId = 0;
  /// False if the body is only fixed-size built-in values; `valueSize` is then their size.
  bool variableSize = true;
  U32 valueSize = 0;
  U32 creationTag = 0;
  U8 trailer = 0;

  bool operator==(MsgHeader const&) const = default;
};

/// The parts of an orphan record.
enum class PayloadSection : U8 { types = 1, arguments = 3, entityId = 4 };

/// The first byte of a piece of a string.
namespace Piece {
constexpr U8 last = 1;
constexpr U8 first = 2;
}  // namespace Piece

}  // namespace NboAttrLog
}  // namespace Kiv
