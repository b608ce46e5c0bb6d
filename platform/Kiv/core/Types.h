#pragma once

#include <cstddef>

/// Marks what a shared library exports. Everything else is hidden.
#define KIV_PUBLIC __attribute__((visibility("default")))

namespace Kiv {

using U8 = unsigned char;
using U16 = unsigned short;
using U32 = unsigned int;
using U64 = unsigned long long;
using S64 = long long;

/// Identifies an attribute within its type. On the log, a negative id means a deletion.
using AttributeId = int;

/// The attribute ids that belong to the runtime.
namespace RuntimeId {
constexpr AttributeId fwkKey = 0;
constexpr AttributeId parent = 4;
constexpr AttributeId zeroReferences = 5;
constexpr AttributeId syncMode = 135;
constexpr AttributeId orphan = 136;
constexpr AttributeId transaction = 137;
constexpr AttributeId mount = 138;
constexpr AttributeId seen = 139;
constexpr AttributeId state = 140;
constexpr AttributeId alternativeIds = 144;
constexpr AttributeId hasAttrLogInterface = 154;
constexpr AttributeId name = 257;
constexpr AttributeId firstOwn = 258;
}  // namespace RuntimeId

/// The tag that marks a constructor which reads from the attribute log, made only as
/// `StreamBogon()`: from a 0 or a `{}`, a value whose fields a host writes as `TxQueue{0, ucq}`,
/// `TxQueue{0, {}}` or `DscpRange{0, 0}` would read itself through a null input.
struct StreamBogon {
  explicit constexpr StreamBogon() = default;
};

/// Base of the classes that have an identity.
class KIV_PUBLIC NoCopy {
 public:
  NoCopy(NoCopy const&) = delete;
  NoCopy& operator=(NoCopy const&) = delete;

 protected:
  constexpr NoCopy() = default;
  ~NoCopy() = default;
};

}  // namespace Kiv
