// The three units, and the one static initialiser that enters them at load. Being one, it fixes
// their order whatever the order of linking.

#include <Qos/Qos.h>
#include <Qos/registration/Unit.h>

// Each unit's types in the order of units.yaml, and the section that names them all.
#include <Qos/generated/units.inc>

namespace Qos {
namespace {

using Registration::Unit;

constinit Unit statusUnit(Registration::typesOfQosStatus);
constinit Unit typesUnit(Registration::typesOfQosTypes);
constinit Unit mainUnit(Registration::typesOfQos);

struct Initialiser {
  Initialiser() {
    statusUnit.initialise();
    typesUnit.initialise();
    mainUnit.initialise();
  }
} const initialiser;

}  // namespace

void kivInitQosStatus() { statusUnit.describe(); }
void kivInitQosTypes() { typesUnit.describe(); }
void kivInitQos() { mainUnit.describe(); }

}  // namespace Qos
