#pragma once

#include <Kiv/reflect/List.h>
#include <Qos/pattern/entity/ArgumentValues.h>

namespace Qos::Pattern {

/// Takes the entries of a reflective argument list by position.
class ArgumentReader {
 public:
  /// Refuses a handle that is no argument list.
  explicit ArgumentReader(Kiv::GenericIf const* handle) : list_(Kiv::GenericIf::List::in(handle)) {}

  bool empty() const { return list_.empty(); }

  /// The address of the next value. A missing or null entry raises the type exception `name`.
  void const* next(Kiv::ValueOps const& type, std::string_view name) {
    return unwrap(list_.entry(position_++), type.type(), name);
  }

  /// Raises the unknown-argument exception `callee` if entries are left.
  void finish(char const* callee) const {
    if (position_ < list_.size()) Kiv::GenericIf::throwUnknownArgException(callee);
  }

  /// Takes a whole constructor's arguments, and finishes.
  void readAll(ArgumentList const& arguments, ArgumentValues& into, char const* callee) {
    for (Argument const* each : arguments) into.add(*each->ops, next(*each->ops, each->name));
    finish(callee);
  }

 private:
  Kiv::GenericIf::List const& list_;
  std::size_t position_ = 0;
};

}  // namespace Qos::Pattern
