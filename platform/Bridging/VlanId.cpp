/*
 * Sends numbers and parsed text through one range check, and defines the type for reflection once,
 * at load.
 */
#include <Bridging/VlanId.h>
#include <Kiv/core/Hash.h>
#include <Kiv/reflect/DefineValue.h>

namespace Bridging {
namespace {

// Checks the wide number before it narrows: 65537 is refused here, where the cast alone would turn
// it into 1, a valid identifier.
Kiv::U16 checked(Kiv::S64 number) {
  if (number < VlanId::min || number > VlanId::max) {
    Kiv::throwRangeException("VlanId::value < 1 or > 4094 not allowed");
  }
  return static_cast<Kiv::U16>(number);
}

[[maybe_unused]] Kiv::KivType* const enteredAtLoad = VlanId::_fwkType();

}  // namespace

VlanId::VlanId(Kiv::U16 value) : value_(checked(value)) {}

VlanId::VlanId(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end)
    : value_(checked(Kiv::Text::readSigned(it, end))) {}

Kiv::KivType* VlanId::_fwkType() {
  static Kiv::KivType* const type = Kiv::defineValue<VlanId>("VlanId", "Bridging::VlanId");
  return type;
}

Kiv::U32 VlanId::hash() const { return Kiv::murmurHash(&value_, sizeof value_); }

}  // namespace Bridging
