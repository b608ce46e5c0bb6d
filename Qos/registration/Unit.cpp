/*
 * Enters a unit's types into the runtime's type tree and replays their descriptions to the global
 * introspection reactor. At load `initialise` runs first and ends in `describe`; later calls to
 * `describe` get through only while `started_` is false. Each step dispatches on the `Type`
 * variant with `std::visit`, and work meant for entities alone goes through `asEntity`.
 */
#include <Qos/pattern/Glue.h>
#include <Qos/registration/Describe.h>
#include <Qos/registration/Unit.h>

#include <algorithm>
#include <map>

namespace Qos::Registration {
namespace {

using Pattern::EntityDescription;

constexpr std::string_view topNamespace = "Qos";

std::string_view fullNameOf(Type type) {
  return std::visit([](auto const* table) { return table->type.fullName; }, type);
}

Kiv::KivType* objectOf(Type type) {
  return std::visit([](auto const* table) { return Pattern::typeObject(*table); }, type);
}

EntityDescription const* asEntity(Type type) {
  auto const* const entity = std::get_if<EntityDescription const*>(&type);
  return entity ? *entity : nullptr;
}

/// The namespace within the top one in which the type stands; mostly empty.
std::string nestedNamespaceOf(Type type) {
  // Skips `Qos::`, five characters, so `Qos::Input::Config` gives `Input` and `Qos::Config` gives
  // an empty string. A full name shorter than that prefix makes `substr` throw.
  std::string_view const name = fullNameOf(type).substr(topNamespace.size() + 2);
  std::size_t const end = name.find("::");
  return std::string(end == std::string_view::npos ? "" : name.substr(0, end));
}

/// Makes the objects of the types and of their bases, in the order of their full names.
void fetchTypeObjects(std::span<Type const> types) {
  // Keyed by name, so a base that several types share, or that is itself listed, is fetched once.
  std::map<std::string_view, Type> byName;
  for (Type const type : types) {
    byName[fullNameOf(type)] = type;
    std::visit(
        [&](auto const* table) {
          if constexpr (requires { table->base; }) {
            if (table->base) byName[table->base->type.fullName] = table->base;
          }
        },
        type);
  }
  for (auto const& [name, type] : byName) {
    objectOf(type);
    if (EntityDescription const* const entity = asEntity(type)) entity->forcePointerAccess();
  }
  Kiv::Entity::_fwkType();
  Pattern::forcePointerAccess<Kiv::Entity>();
}

void enter(Type type) {
  Kiv::KivType const* const object = objectOf(type);
  Kiv::KivType::typeNodeIs(object, fullNameOf(type));
  if (EntityDescription const* const entity = asEntity(type)) {
    for (auto const& [name, slot] : entity->keptDescriptors) *slot = object->attr(name).ptr();
  }
}

}  // namespace

void Unit::describe() {
  if (started_) return;
  Kiv::Ptr<Kiv::IntrospectionReactor> const reactor = Kiv::IntrospectionReactor::global();
  if (!reactor->active()) return;
  // Set before any work, so that a call that comes back here while the types are being fetched or
  // described returns at once.
  started_ = true;

  fetchTypeObjects(types_);
  reactor->handleNameSpace(topNamespace.data());
  for (Type const type : types_) {
    std::string const nested = nestedNamespaceOf(type);
    if (!nested.empty()) reactor->handleNameSpace(nested.c_str());
    std::visit([&](auto const* table) { Registration::describe(*reactor, *table); }, type);
    if (!nested.empty()) reactor->handleScopeExit();
  }
  reactor->handleScopeExit();
}

void Unit::initialise() {
  for (bool const nested : {true, false}) {
    for (Type const type : types_) {
      // The first pass, with `nested` true, takes the types inside a nested namespace; the second
      // takes those directly in the top one.
      if (nestedNamespaceOf(type).empty() != nested) enter(type);
    }
  }
  describe();
}

}  // namespace Qos::Registration
