#pragma once

#include <Qos/pattern/entity/EntityDescription.h>

namespace Qos::Pattern {

/// Holds the values of a constructor's arguments while they are gathered.
class ArgumentValues {
 public:
  /// Appends a copy of `from`, or the default value, and returns its address.
  void* add(Kiv::ValueOps const& ops, void const* from = nullptr) {
    void* const value = values_[size_].emplace(ops, from);
    addresses_[size_++] = value;
    return value;
  }

  Arguments addresses() const { return addresses_; }

 private:
  Kiv::AnyValue values_[Constructor::mostArguments];
  void const* addresses_[Constructor::mostArguments]{};
  std::size_t size_ = 0;
};

}  // namespace Qos::Pattern
