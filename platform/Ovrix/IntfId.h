#pragma once

#include <Kiv/value/ValueTraits.h>

namespace Ovrix {

KIV_USE_VALUE_FUNCTIONS;

/// Identifies an interface in eight bytes that mean the same in every process.
///
/// The names are "Ethernet" with up to three numbers ("Ethernet3/1/2"), "Management" and "Fabric"
/// with up to two, and "Port-Channel", "Vlan", "Loopback", "Tunnel" and "Vxlan" with one; "Cpu";
/// and the empty name, which is the default. An Ethernet interface or a port channel may add a
/// subinterface (".100"). Ids order by kind and then by number: Ethernet2 before Ethernet10.
class KIV_PUBLIC IntfId {
 public:
  constexpr IntfId() = default;
  /// Any other text raises a range error.
  IntfId(Kiv::String8 const& name);
  IntfId(std::string const& name) : IntfId(Kiv::String8(name)) {}
  IntfId(char const* name) : IntfId(Kiv::String8(name)) {}
  /// A number is no name, nor is a null one: `intfConfigIs(0)` would otherwise read a name
  /// through a null pointer.
  IntfId(int) = delete;
  IntfId(std::nullptr_t) = delete;
  /// Parses the text form, which is the name in quotes.
  IntfId(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end);
  /// Refuses bytes that are no name's.
  IntfId(Kiv::NboAttrLog::In* in, Kiv::StreamBogon);

  static Kiv::KivType* _fwkType();

  /// The name.
  Kiv::String8 stringValue() const;
  Kiv::U32 hash() const;
  auto operator<=>(IntfId const&) const = default;

  void appendTo(std::string& text) const;
  void writeTo(Kiv::NboAttrLog::Out& out) const { out.putNumber(bits_); }

  /// Writes the bare name.
  friend std::ostream& operator<<(std::ostream& stream, IntfId const& id) {
    return stream << id.stringValue();
  }

 private:
  Kiv::U64 bits_ = 0;
};

}  // namespace Ovrix
