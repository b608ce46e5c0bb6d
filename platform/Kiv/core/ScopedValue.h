#pragma once

#include <Kiv/core/Types.h>

namespace Kiv {

/// Gives a variable a value until the scope ends, however it ends.
template <class T>
class ScopedValue : NoCopy {
 public:
  ScopedValue(T& variable, T value) : variable_(variable), saved_(variable) { variable = value; }
  ~ScopedValue() { variable_ = saved_; }

 private:
  T& variable_;
  T saved_;
};

}  // namespace Kiv
