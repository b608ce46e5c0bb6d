#pragma once

#include <Qos/Qos.h>

#include "support/Reflection.h"
#include "support/Wire.h"

namespace Fuzz {

using namespace Testing;
using Kiv::Entity;
using Kiv::KivType;
using Kiv::Ptr;

/// Ends the run as a finding unless the condition holds.
void require(bool holds, std::string_view complaint);
/// Lets the wire come to rest, and requires that its mirror then equals `source`.
void requireConvergence(Ptr<Entity> const& source, Wire& wire);

/// The value types and enumerations of the model, of its siblings and of the runtime.
std::vector<KivType const*> const& valueTypes();
/// The types of which a host can make a root.
std::vector<KivType const*> const& rootTypes();

/// The same tree for the same seed.
Ptr<Entity> randomTree(KivType const& type, unsigned seed, unsigned changes);

/// A tree in the process's directory, for paths to lead into.
Ptr<Entity> const& mountedTree();

}  // namespace Fuzz
