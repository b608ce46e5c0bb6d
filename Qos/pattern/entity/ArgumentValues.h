#pragma once

#include <Qos/pattern/entity/EntityDescription.h>

#include <memory>

namespace Qos::Pattern {

/// Holds the values of a constructor's arguments while they are gathered. Only the slots that have
/// been added are made and destroyed.
class ArgumentValues : Kiv::NoCopy {
 public:
  ArgumentValues() {}
  ~ArgumentValues() { std::destroy_n(values_, size_); }

  /// Appends a copy of `from`, or the default value, and returns its address.
  void* add(Kiv::ValueOps const& ops, void const* from = nullptr) {
    void* const value = std::construct_at(values_ + size_, ops, from)->address();
    addresses_[size_++] = value;
    return value;
  }

  Arguments addresses() const { return addresses_; }

 private:
  union {
    Kiv::AnyValue values_[Constructor::mostArguments];
  };
  void const* addresses_[Constructor::mostArguments]{};
  std::size_t size_ = 0;
};

}  // namespace Qos::Pattern
