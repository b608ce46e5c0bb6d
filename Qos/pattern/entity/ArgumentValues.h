#pragma once

#include <Qos/pattern/entity/EntityDescription.h>

#include <new>

namespace Qos::Pattern {

/// Holds the values of a constructor's arguments while they are gathered. Only the slots that have
/// been added are made and destroyed. A value that fits a slot stands in it; a larger one is
/// allocated.
class ArgumentValues : Kiv::NoCopy {
 public:
  ArgumentValues() {}
  ~ArgumentValues() {
    for (std::size_t i = 0; i < size_; ++i) {
      void* const value = const_cast<void*>(addresses_[i]);
      if (ops_[i]->destroy) ops_[i]->destroy(value);
      if (value != slots_[i].bytes) ::operator delete(value);
    }
  }

  /// Appends a copy of `from`, or the default value, and returns its address.
  void* add(Kiv::ValueOps const& ops, void const* from = nullptr) {
    void* value = slots_[size_].bytes;
    if (ops.size <= sizeof(Slot)) {
      ops.construct(value, from);
    } else {
      value = makeLarge(ops, from);
    }
    ops_[size_] = &ops;
    addresses_[size_++] = value;
    return value;
  }

  Arguments addresses() const { return addresses_; }

 private:
  struct Slot {
    alignas(U64) char bytes[16];
  };

  /// Makes a value too large for a slot.
  static void* makeLarge(Kiv::ValueOps const& ops, void const* from) {
    void* const value = ::operator new(ops.size);
    try {
      ops.construct(value, from);
    } catch (...) {
      ::operator delete(value);
      throw;
    }
    return value;
  }

  Slot slots_[Constructor::mostArguments];
  Kiv::ValueOps const* ops_[Constructor::mostArguments];
  void const* addresses_[Constructor::mostArguments]{};
  std::size_t size_ = 0;
};

}  // namespace Qos::Pattern
