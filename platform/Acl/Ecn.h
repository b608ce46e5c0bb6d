#pragma once

#include <Kiv/value/ValueTraits.h>

namespace Acl {

KIV_USE_VALUE_FUNCTIONS;

/// Which ECN code points a rule matches.
enum Ecn : int { ecnAny, ecnNonEct, ecnEct, ecnCe, ecnEctOrCe };

KIV_PUBLIC Kiv::Enumeration const& enumerationOf(Ecn);
KIV_PUBLIC Kiv::KivType* _fwkType_Ecn();

/// Raises a range error for a number that is no enumerator.
inline Ecn EcnInstance(Kiv::U32 number) { return Ecn(enumerationOf(Ecn()).instance(number)); }

}  // namespace Acl
