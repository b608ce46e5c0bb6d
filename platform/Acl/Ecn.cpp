/*
 * Gives the reflection layer the names and numbers of the `Ecn` enumerators, and enters the type
 * as the library loads.
 */
#include <Acl/Ecn.h>
#include <Kiv/reflect/DefineValue.h>

namespace Acl {
namespace {

constexpr Kiv::Enumerator enumerators[] = {
    {"ecnAny", ecnAny}, {"ecnNonEct", ecnNonEct},   {"ecnEct", ecnEct},
    {"ecnCe", ecnCe},   {"ecnEctOrCe", ecnEctOrCe},
};
constexpr Kiv::Enumeration enumeration{"Ecn", "Acl::Ecn", enumerators, _fwkType_Ecn};

// The initializer calls the function below, whose local static makes later calls return the same
// type.
[[maybe_unused]] Kiv::KivType* const enteredAtLoad = _fwkType_Ecn();

}  // namespace

Kiv::Enumeration const& enumerationOf(Ecn) { return enumeration; }

Kiv::KivType* _fwkType_Ecn() {
  static Kiv::KivType* const type = Kiv::defineEnumeration<Ecn>();
  return type;
}

}  // namespace Acl
