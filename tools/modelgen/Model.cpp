/*
 * Sets up the built-in types and answers lookups by name in the model and its types. Built-ins
 * come first in `types`, so they are found like declared ones. Lookups return pointers into the
 * containers, null when nothing matches.
 */
#include "Model.h"

#include <algorithm>

namespace modelgen {

Model::Model() {
  auto const builtin = [this](char const* name, char const* cppName, int alignment) -> Type& {
    // A deque doesn't move its elements when it grows at the end, so this reference, and pointers
    // to types taken later, stay valid.
    Type& type = types.emplace_back();
    type.name = name;
    type.cppName = cppName;
    type.alignment = alignment;
    type.byValue = type.ordered = true;
    type.hash = "own";
    return type;
  };
  builtin("bool", "bool", 1);
  builtin("U8", "U8", 1).largest = UINT8_MAX;
  builtin("U16", "U16", 2).largest = UINT16_MAX;
  builtin("U32", "U32", 4).largest = UINT32_MAX;
  Type& wide = builtin("U64", "U64", 8);
  wide.largest = UINT64_MAX;
  wide.byValue = false;
  Type& real = builtin("double", "double", 8);
  real.byValue = real.ordered = false;
  builtin("String8", "Kiv::String8", 8);
  builtin("Name", "Kiv::Name", 8);
}

Type* Model::find(std::string const& name) {
  auto const found = std::ranges::find(types, name, &Type::name);
  return found == types.end() ? nullptr : &*found;
}

NamedNumber const* Type::number(std::string const& wanted) const {
  auto const found = std::ranges::find(numbers, wanted, &NamedNumber::name);
  // A type's own constant hides one of the same name in its base.
  if (found != numbers.end()) return &*found;
  return base ? base->number(wanted) : nullptr;
}

Member const* Type::member(std::string const& wanted) const {
  auto const found = std::ranges::find(members, wanted, &Member::name);
  if (found != members.end()) return &*found;
  return base ? base->member(wanted) : nullptr;
}

std::vector<Member> givenArguments(Member const& attribute) {
  std::vector<Member> given = attribute.type->arguments;
  std::erase_if(given, [&](Member const& argument) {
    // For a collection keyed by `port`, the caller doesn't give the child's name; keyed by `name`,
    // it does.
    bool const namedByKey = attribute.isKeyed() && attribute.keyName != "name";
    return argument.name == attribute.fromParent || (argument.name == "name" && namedByKey);
  });
  return given;
}

}  // namespace modelgen
