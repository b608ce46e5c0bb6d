// What an entity's observers hear as it goes with its last reference: one removal for each child,
// the collections and single children in the order of their declaration, and nothing for the
// entries of a map, the slots of an array or a scalar.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Reflection.h"
#include "support/Transcript.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::Ptr;
using Children = std::vector<Ptr<Kiv::Entity>>;

TxQueue queueOf(TxQueueId id) {
  TxQueue queue;
  queue.idIs(id);
  queue.typeIs(ucq);
  return queue;
}

/// The attribute of each line, without its key: "cmap['gold']" reads "cmap".
std::vector<std::string> attributesOf(std::vector<std::string> const& lines) {
  std::vector<std::string> attributes;
  for (std::string const& line : lines) attributes.push_back(line.substr(0, line.find('[')));
  return attributes;
}

struct Row {
  char const* type;
  /// Makes the entity, and keeps each child that it makes in `held`.
  std::function<Ptr<Kiv::Entity>(Children& held)> make;
  std::vector<std::string> heard;
};

TEST(Destruction, RemovesEachChildInTheOrderOfItsDeclarationAndTellsNoEntryOrSlot) {
  Row const rows[] = {
      {"CliAclConfig",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const root = cliAclConfigFactory("acl");
         for (auto type : {mapQos, mapPdp}) {
           held.push_back(root->pmapTypeIs(type));
           held.push_back(root->cmapTypeIs(type));
         }
         held.push_back(root->namedPolicerIs("p1", 1, 2, 3, 4));
         held.push_back(root->namedPolicerIs("p2", 1, 2, 3, 4));
         return root;
       },
       {"pmapType", "pmapType", "cmapType", "cmapType", "namedPolicer", "namedPolicer"}},
      {"PolicyMapConfig",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const policy = policyMapConfigFactory("p", mapQos);
         held.push_back(policy->classActionDefaultIs("class-default"));
         held.push_back(policy->classDefaultIs("class-default", mapQos));
         for (Kiv::U32 index : {20U, 10U}) {
           held.push_back(policy->coppStaticClassPrioIs(index + 1));
           held.push_back(policy->classPrioIs(index));
         }
         held.push_back(policy->classActionIs("web"));
         held.push_back(policy->classActionIs("mail"));
         return policy;
       },
       {"classAction", "classAction", "classPrio", "classPrio", "coppStaticClassPrio",
        "coppStaticClassPrio", "classDefault", "classActionDefault"}},
      {"PolicyMapStatus",
       [](Children& held) -> Ptr<Kiv::Entity> {
         Ptr<PolicyMapStatus> const status = new PolicyMapStatus("p");
         for (char const* name : {"a", "b", "c"}) status->cmapEnabledIs(name, true);
         held.push_back(status->cmapCountersIs("c1"));
         held.push_back(status->cmapCountersIs("c2"));
         return status;
       },
       {"cmapCounters", "cmapCounters"}},
      {"TxQueueStatus",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const queue = txQueueStatusFactory("q", queueOf(1), priorityStrict, 50, {}, {});
         held.push_back(queue->wredStatusIs(1, 2, bytes, 3));
         held.push_back(queue->nonEctStatusIs(1, 2, bytes, 3));
         held.push_back(queue->ecnStatusIs(1, 2, bytes, 3));
         return queue;
       },
       {"ecnStatus", "nonEctStatus", "wredStatus"}},
      {"Status",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const status = statusFactory("status");
         status->hwMonitoredPriIs(1, true);
         status->tcToCosMapIs(3, 4);
         status->cosToTcMapIs(1, 2);
         held.push_back(status->globalEcnStatusIs(1, 2, bytes, 3));
         held.push_back(status->namedPolicerIs("police"));
         held.push_back(status->cmapTypeIs(mapQos));
         held.push_back(status->pmapTypeIs(mapQos));
         held.push_back(status->servicePolicyStatusIs(ServicePolicyKey(mapQos, input, "p")));
         held.push_back(status->intfStatusIs(Ovrix::IntfId("Ethernet1"), dscp, 1, 2));
         return status;
       },
       {"intfStatus", "servicePolicyStatus", "pmapType", "cmapType", "namedPolicer",
        "globalEcnStatus"}},
      {"HwStatus",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const hw = hwStatusFactory("hw");
         held.push_back(hw->hwGuaranteedBwIs(Ovrix::IntfId("Ethernet2")));
         held.push_back(hw->hwShapeRatesIs(Ovrix::IntfId("Ethernet1")));
         held.push_back(hw->hwShapeRatesIs(Ovrix::IntfId("Ethernet3")));
         Ptr<HwTxQueue> const queue = hw->cliTxQueueToHwTxQueueIs(5, queueOf(3), 1);
         held.push_back(queue);
         hw->hwTxQueueIs(5, queue);
         held.push_back(hw->pmapTypeIs(mapPdp));
         held.push_back(hw->coppStaticClassIs(cmapCpStaticBpdu, 10, 1, rateUnitPps, 2));
         return hw;
       },
       {"coppStaticClass", "pmapType", "cliTxQueueToHwTxQueue", "hwShapeRates", "hwShapeRates",
        "hwGuaranteedBw"}},
      {"AclHwStatus",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const acl = aclHwStatusFactory("acl");
         for (auto type : {cmapCpStaticBpdu, cmapCpStaticLacp, cmapCpStaticDefault}) {
           held.push_back(acl->coppStaticClassIs(type, 1, 1, rateUnitKbps, 1));
         }
         held.push_back(acl->defaultPdpPmapCfgIs("pdp", mapPdp));
         held.push_back(acl->defaultNamedPolicerStatusIs("gold"));
         held.push_back(acl->defaultNamedPolicerStatusIs("silver"));
         return acl;
       },
       {"defaultNamedPolicerStatus", "defaultNamedPolicerStatus", "defaultPdpPmapCfg",
        "coppStaticClass", "coppStaticClass", "coppStaticClass"}},
      {"SliceHwStatus",
       [](Children& held) -> Ptr<Kiv::Entity> {
         auto const slice = sliceHwStatusFactory("slice");
         held.push_back(slice->hwGuaranteedBwIs(Ovrix::IntfId("Ethernet1")));
         held.push_back(slice->hwProgrammingVersionAndStatusIs(wred));
         held.push_back(slice->pmapTypeIs(mapQos));
         held.push_back(slice->pmapTypeIs(mapPdp));
         return slice;
       },
       {"pmapType", "pmapType", "hwProgrammingVersionAndStatus", "hwGuaranteedBw"}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.type);
    Children held;
    Ptr<Kiv::Entity> entity = row.make(held);
    auto const heard = Transcript::of(entity);
    entity = nullptr;
    EXPECT_EQ(attributesOf(heard->take()), row.heard);
    for (auto const& child : held) EXPECT_FALSE(child->parent());
  }
}

// An observer that takes a reference to an entity as it hears a child of it go, as the entity's
// last reference goes, keeps it alive, as one does that takes it as it hears the last reference go.
// The entity stays without its children, usable, and goes once that reference goes.
TEST(Destruction, AnObserverThatTakesTheEntityAsAChildGoesKeepsItWithoutChildren) {
  struct Keeper : Config::Notifiee {
    using Config::Notifiee::onIntfConfig;
    void onIntfConfig(Ovrix::IntfId) override {
      ++heard;
      if (std::exchange(keeps, false)) kept = notifier();
    }
    int heard = 0;
    bool keeps = true;
    Ptr<Config> kept;
  };
  Ptr<Config> config = configFactory("config");
  config->intfConfigIs("Ethernet1");
  config->intfConfigIs("Ethernet2");
  Ptr<Keeper> const keeper = new Keeper;
  keeper->isWeakReferenceIs(true);
  keeper->notifierIs(config);
  keeper->isRegisteredNotifieeIs(true);
  Kiv::Entity const* const address = config.ptr();
  config = nullptr;

  EXPECT_EQ(keeper->heard, 2);
  ASSERT_EQ(keeper->kept.ptr(), address);
  EXPECT_EQ(keeper->kept->intfConfig().size(), 0U);
  EXPECT_EQ(keeper->notifier(), keeper->kept);
  keeper->kept->intfConfigIs("Ethernet3")->trustModeIs(dscp);
  EXPECT_EQ(keeper->heard, 3);

  keeper->kept = nullptr;
  EXPECT_EQ(keeper->heard, 4);
  EXPECT_FALSE(keeper->notifier());
}

// The runtime calls `zeroReferencesIs` as the last reference goes; a host may call it too, which
// tells the observers and takes nothing apart, nor the entity off the link that publishes it.
TEST(Destruction, AHostThatCallsZeroReferencesIsTellsTheObserversAndKeepsTheChildren) {
  struct Listener : Config::NotifieeConst {
    using Config::NotifieeConst::onIntfConfig;
    void onIntfConfig(Ovrix::IntfId) override { ++entries; }
    void onZeroReferences() override { ++zeroes; }
    /// Interfaces that came or went.
    int entries = 0;
    int zeroes = 0;
  };
  Ptr<Config> config = configFactory("config");
  Ptr<IntfConfig> const first = config->intfConfigIs("Ethernet1");
  config->intfConfigIs("Ethernet2");
  Ptr<Listener> const listener = new Listener;
  listener->isWeakReferenceIs(true);
  listener->notifierIs(config);
  listener->isRegisteredNotifieeIs(true);

  // The host holds the only reference.
  config->zeroReferencesIs(false);
  EXPECT_EQ(listener->zeroes, 1);
  EXPECT_EQ(listener->entries, 0);
  EXPECT_EQ(config->intfConfig().size(), 2U);
  EXPECT_EQ(first->parent(), config);

  auto wire = std::make_unique<Wire>(config);
  wire->settle();
  config->zeroReferencesIs(false);
  config->intfConfigIs("Ethernet3");
  config->watchdogTimeoutIs(7);
  wire->settle();
  EXPECT_EQ(difference(config, wire->mirror<Config>()), "");

  wire = nullptr;
  int const before = listener->entries;
  config = nullptr;
  EXPECT_EQ(listener->zeroes, 3);
  EXPECT_EQ(listener->entries - before, 3);
  EXPECT_FALSE(first->parent());
}

}  // namespace
}  // namespace Testing
