#pragma once

// Looks at entities as a host would that knows only the runtime: through descriptors and handles.

#include <Kiv/Kiv.h>

#include <string>
#include <vector>

namespace Testing {

using Handle = Kiv::Ptr<Kiv::GenericIf>;
using Op = Kiv::GenericIf::AttributeOp;

Handle handleOf(Kiv::Ptr<Kiv::Entity> const& entity, bool isConst = false);
/// Null for a null handle.
Kiv::Ptr<Kiv::Entity> entityOf(Handle const& handle);

/// An operation on the attribute of that name.
Handle apply(Handle const& target, char const* attribute, int code, Handle const& index = nullptr,
             Handle const& value = nullptr);

/// The types whose full names begin with "Qos::".
std::vector<Kiv::KivType*> modelTypes();

/// What an entity of the type stores, its name aside.
std::vector<Kiv::KivAttr const*> storedAttributes(Kiv::KivType const& type);

struct Entry {
  Handle key;
  Handle value;
};

/// A collection's entries in their order; for any other attribute, its one value without a key.
std::vector<Entry> entriesOf(Handle const& owner, Kiv::KivAttr const& attribute);

/// The entity and all that it owns.
std::vector<Kiv::Ptr<Kiv::Entity>> subtreeOf(Kiv::Ptr<Kiv::Entity> const& root);

/// The model's type of that name, without "Qos::"; throws if there is none.
Kiv::KivType const& typeNamed(std::string const& name);
/// Such as "(Kiv::Name name, U16 vlan)"; empty if there are none.
std::string argumentsText(Kiv::ConstructorArguments const& constructor);
/// "id name type[key type] w0 w1 introspection", the flags in hexadecimal.
std::string attributeLine(Kiv::KivAttr const& attr);
/// One `attributeLine` for each attribute of the type, its base's first.
std::vector<std::string> attributeLines(Kiv::KivType const& type);

/// Where two trees first differ; empty if they are equal. The roots' names may differ.
std::string difference(Kiv::Ptr<Kiv::Entity> const& source, Kiv::Ptr<Kiv::Entity> const& mirror);

}  // namespace Testing
