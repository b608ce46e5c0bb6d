/*
 * Holds a VLAN number that is in range from construction on, whether it comes from code, text or a
 * log.
 */
#pragma once

#include <Kiv/value/ValueTraits.h>

namespace Bridging {

KIV_USE_VALUE_FUNCTIONS;

/// A VLAN identifier. Every constructor refuses a number outside 1 to 4094.
class KIV_PUBLIC VlanId {
 public:
  static constexpr Kiv::U16 min = 1;
  static constexpr Kiv::U16 max = 4094;

  constexpr VlanId() = default;
  VlanId(Kiv::U16 value);
  VlanId(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end);
  // Delegates to the checking constructor, so a 0 or 4095 in the log raises the range error too.
  VlanId(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) : VlanId(in->nextU16()) {}

  static Kiv::KivType* _fwkType();

  Kiv::U16 value() const { return value_; }
  Kiv::U32 hash() const;
  friend auto operator<=>(VlanId, VlanId) = default;

  void appendTo(std::string& text) const { Kiv::Text::appendUnsigned(text, value_); }
  void writeTo(Kiv::NboAttrLog::Out& out) const { out.putNumber(value_); }

 private:
  // The default constructor runs no check, so this must itself be in range.
  Kiv::U16 value_ = min;
};

}  // namespace Bridging
