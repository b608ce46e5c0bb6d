#pragma once

#include <Qos/pattern/entity/EntityDescription.h>
#include <Qos/pattern/value/ValueDescription.h>

#include <variant>

namespace Qos {

/// The registration function of each unit. Every `_fwkType` of the unit calls it first.
void kivInitQosStatus();
void kivInitQosTypes();
void kivInitQos();

namespace Registration {

using Type = std::variant<Pattern::EnumDescription const*, Pattern::ValueDescription const*,
                          Pattern::EntityDescription const*>;

/// The types that are described to the runtime together.
class Unit {
 public:
  /// `types` are in the order of their registration.
  constexpr explicit Unit(std::span<Type const> types) : types_(types) {}

  /// Describes the types to the introspection reactor, once. While the reactor has no active
  /// handler it does nothing, and a later call tries again; after an exception none does.
  void describe();

  /// At load: enters the types into the runtime's tree, has the stream adapters keep their
  /// attributes' descriptors, and describes the unit.
  void initialise();

 private:
  std::span<Type const> types_;
  bool started_ = false;
};

}  // namespace Registration
}  // namespace Qos
