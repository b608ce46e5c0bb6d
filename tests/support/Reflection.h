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

/// Where two trees first differ; empty if they are equal. The roots' names may differ.
std::string difference(Kiv::Ptr<Kiv::Entity> const& source, Kiv::Ptr<Kiv::Entity> const& mirror);

}  // namespace Testing
