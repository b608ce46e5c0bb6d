// Which reads count an access: in most types only those through a non-const entity, in the
// configuration of an interface and in the hardware root every read.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Kiv::U32;

// Adds const to the pointee, so that overload resolution on the result picks the const accessor.
// The entity is the same object, so its count can still be read through the original pointer.
template <class T>
Ptr<T const> constOf(Ptr<T> const& entity) {
  return entity;
}

TEST(ReadCount, OnlyReadsThroughANonConstEntityCountInMostTypes) {
  Ptr<ClassMapTypeConfig> const classMaps = new ClassMapTypeConfig("'mapQos'", mapQos);
  Ptr<PolicyMapTypeConfig> const policyMaps = new PolicyMapTypeConfig("'mapQos'", mapQos);
  // The entries that the table reads are made here, before any count is taken, so accesses made
  // while setting up cannot disturb a case.
  policyMaps->pmapIs("p");
  Ptr<NamedPolicerConfig> const policer = new NamedPolicerConfig("gold", 1, 2, 3, 4);
  Ptr<ClassAction> const action = new ClassAction("a");
  action->policerIs("p", 1, 2, 3, 4);
  Ptr<PolicyMapStatus> const status = new PolicyMapStatus("s");
  status->cmapEnabledIs("c", true);

  struct Case {
    char const* what;
    // Does not own the entity; the local pointers above keep it alive, and the lambdas capture
    // those by reference.
    Kiv::Entity const* entity;
    std::function<void()> constRead;
    std::function<void()> read;
  };
  Case const cases[] = {
      {"a constant", classMaps.ptr(), [&] { constOf(classMaps)->type(); },
       [&] { classMaps->type(); }},
      {"a scalar", policer.ptr(), [&] { constOf(policer)->version(); },
       [&] { policer->version(); }},
      {"an inherited scalar", policer.ptr(), [&] { constOf(policer)->cir(); },
       [&] { policer->cir(); }},
      {"a child by name", policyMaps.ptr(), [&] { constOf(policyMaps)->pmap("p"); },
       [&] { policyMaps->pmap("p"); }},
      {"a single child", action.ptr(), [&] { constOf(action)->policer(); },
       [&] { action->policer(); }},
      {"an entry of a map", status.ptr(), [&] { constOf(status)->cmapEnabled("c"); },
       [&] { status->cmapEnabled("c"); }},
      {"a whole map", status.ptr(), [&] { constOf(status)->cmapEnabled(); },
       [&] { status->cmapEnabled(); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    // Taken anew for each case, because cases share entities: the policer's second case starts
    // from a count that its first has already raised.
    U32 const before = each.entity->accessCount();
    each.constRead();
    // Checked before the other read, to tell the two apart. With a count of 5, it must still be 5
    // here and 6 after the plain read.
    EXPECT_EQ(each.entity->accessCount(), before);
    each.read();
    EXPECT_EQ(each.entity->accessCount(), before + 1);
  }
}

TEST(ReadCount, EveryReadCountsInTheInterfaceConfigurationAndTheHardwareRoot) {
  Ptr<IntfConfig> const intf = new IntfConfig(Ovrix::IntfId("Ethernet1"));
  Ptr<HwStatus> const hardware = new HwStatus("hw");
  // Asking for the count must not itself count, or the difference below would exceed 1.
  U32 const intfBefore = intf->accessCount();
  constOf(intf)->trustMode();
  EXPECT_EQ(intf->accessCount(), intfBefore + 1);
  U32 const hardwareBefore = hardware->accessCount();
  constOf(hardware)->hwInitialized();
  EXPECT_EQ(hardware->accessCount(), hardwareBefore + 1);
}

}  // namespace
}  // namespace Testing
