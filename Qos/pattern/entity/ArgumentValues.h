#pragma once

#include <Qos/pattern/entity/EntityDescription.h>

namespace Qos::Pattern {

/// Holds the values of a constructor's arguments while they are gathered. Only the slots that have
/// been added are made and destroyed. A value that fits a slot stands in it; a larger one is
/// allocated.
class ArgumentValues : Kiv::NoCopy {
 public:
  ArgumentValues() {}
  ~ArgumentValues() {
    for (std::size_t i = 0; i < size_; ++i) {
      Kiv::dropValue(*ops_[i], const_cast<void*>(addresses_[i]), rooms_[i]);
    }
  }

  /// Appends a copy of `from`, or the default value, and returns its address.
  void* add(Kiv::ValueOps const& ops, void const* from = nullptr) {
    void* const value = Kiv::makeValue(ops, from, rooms_[size_]);
    ops_[size_] = &ops;
    addresses_[size_++] = value;
    return value;
  }

  Arguments addresses() const { return addresses_; }

 private:
  Kiv::ValueRoom rooms_[Constructor::mostArguments];
  Kiv::ValueOps const* ops_[Constructor::mostArguments];
  void const* addresses_[Constructor::mostArguments]{};
  std::size_t size_ = 0;
};

}  // namespace Qos::Pattern
