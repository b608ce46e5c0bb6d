#pragma once

#include "Emit.h"

namespace modelgen {

/// What one attribute adds to each of its entity's classes and to its table.
struct AttributeCode {
  /// Of the entity's class.
  std::string members;
  std::string storage;
  /// Of those members, in the source.
  std::string definitions;
  /// Classes of its own, after the entity's.
  std::string classes;
  std::string callbacks;
  /// Inline members of the entity's class that call its observers' callbacks, after their class.
  std::string inlines;
  std::string handle;
  std::string adapter;
  std::string flowOut;
  /// Its row in the table.
  std::string row;
};

AttributeCode emitAttribute(Type const& owner, Member const& attribute);

/// The arguments of a call, taken from the addresses in `a`.
std::string unpacked(std::vector<Member> const& arguments);

}  // namespace modelgen
