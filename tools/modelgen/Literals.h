#pragma once

#include "Model.h"

namespace modelgen {

/// The C++ expression for a default or a constant of `type`, which the model writes as `text`.
/// Refuses one that is no value of the type.
std::string literal(Type const& type, std::string const& text, Location const& where);

}  // namespace modelgen
