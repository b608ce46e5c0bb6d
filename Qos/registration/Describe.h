#pragma once

// The description of one type: every call between its `handleType` and its `handleScopeExit`.

#include <Kiv/type/IntrospectionReactor.h>
#include <Qos/pattern/entity/EntityDescription.h>
#include <Qos/pattern/value/ValueDescription.h>

namespace Qos::Registration {

void describe(Kiv::IntrospectionReactor& reactor, Pattern::EnumDescription const& table);
void describe(Kiv::IntrospectionReactor& reactor, Pattern::ValueDescription const& table);
void describe(Kiv::IntrospectionReactor& reactor, Pattern::EntityDescription const& table);

}  // namespace Qos::Registration
