// A read-only mirror refuses a local change, and names the attribute that was changed.

#include <gmock/gmock.h>

#include <functional>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::Ptr;

// Checks that a write to a read-only mirror is refused with a message naming the attribute. One
// test walks a table of changes: each row pairs an attribute name with a closure that fills a
// root, attaches a mirror through `Tap`, changes the mirror and hands back the last refusal
// recorded by the demuxer at the far end. The other test calls the mirror adapter's serializing
// handlers directly and expects `Kiv::ReadOnlyException` with the full message.
struct Refusal {
  char const* attribute;
  /// Makes a root, publishes it, changes the mirror and returns what the mirror's end refused.
  std::function<std::string()> refused;
};

template <class T, class Prepare, class Change>
std::function<std::string()> refusalOf(Ptr<T> root, Prepare prepare, Change change) {
  // Captures by value because the closure outlives this call's parameters. The copied `Ptr` also
  // keeps the root alive, so a second call would prepare and publish the same root again.
  return [=] {
    // Must come before the `Tap`: some changes look up a child in the mirror and dereference it at
    // once, so the child has to be there when the mirror is first filled.
    prepare(*root);
    Tap<T> tap(root);
    change(*tap.copy);
    // Exactly one refusal counts. None, or two from a change that writes twice, gives a text that
    // fails the caller's prefix check.
    if (tap.far.demuxer().refusedWrites() != 1) return std::string("no refusal");
    return std::string(tap.far.demuxer().lastRefusal().c_str());
  };
}

auto const nothing = [](auto&) {};

// The roots are made while this table is initialized; preparing, publishing and changing wait
// until a row's closure runs.
std::vector<Refusal> const refusals = {
    {"defaultCos", refusalOf(
                       Qos::statusFactory("status"),
                       [](Qos::Status& s) { s.intfStatusIs("Ethernet1", Qos::cos, 0, 0); },
                       [](Qos::Status& s) { s.intfStatus("Ethernet1")->defaultCosIs(5); })},
    {"hwMonitoredPri", refusalOf(Qos::statusFactory("status"), nothing,
                                 [](Qos::Status& s) { s.hwMonitoredPriIs(3, true); })},
    {"cosToTcMap", refusalOf(Qos::statusFactory("status"), nothing,
                             [](Qos::Status& s) { s.cosToTcMapIs(1, 2); })},
    {"agentName", refusalOf(Qos::Input::configFactory("input"), nothing,
                            [](Qos::Input::Config& c) { c.agentNameIs("agent"); })},
    {"portToLag",
     refusalOf(Qos::intfToLagMapFactory("lags"), nothing,
               [](Qos::IntfToLagMap& m) { m.portToLagIs("Ethernet1", "Port-Channel1"); })},
    {"globalEcnConfig",
     refusalOf(Qos::configFactory("config"), nothing,
               [](Qos::Config& c) { c.globalEcnConfigIs(1, 2, Qos::bytes, 3); })},
    {"intfConfig", refusalOf(Qos::configFactory("config"), nothing,
                             [](Qos::Config& c) { c.intfConfigIs("Ethernet1"); })},
    {"cir", refusalOf(
                Qos::cliAclConfigFactory("acl"),
                [](Qos::CliAclConfig& c) { c.namedPolicerIs("p", 1, 2, 3, 4); },
                [](Qos::CliAclConfig& c) { c.namedPolicer("p")->cirIs(9); })},
    {"shared", refusalOf(
                   Qos::cliAclConfigFactory("acl"),
                   [](Qos::CliAclConfig& c) { c.namedPolicerIs("p", 1, 2, 3, 4); },
                   [](Qos::CliAclConfig& c) { c.namedPolicer("p")->sharedIs(true); })},
    {"hwTxQueue",
     refusalOf(
         Qos::hwStatusFactory("hw"),
         [](Qos::HwStatus& h) { h.cliTxQueueToHwTxQueueIs(1, queueKey(2, Qos::ucq), 0); },
         [](Qos::HwStatus& h) {
           h.hwTxQueueIs(1, h.cliTxQueueToHwTxQueue(queueKey(2, Qos::ucq)));
         })},
    {"cmapName",
     refusalOf(
         Qos::cliAclConfigFactory("acl"),
         [](Qos::CliAclConfig& c) { c.pmapTypeIs(Qos::mapQos)->pmapIs("p")->classPrioIs(1); },
         [](Qos::CliAclConfig& c) {
           // Walks down with the plain getters, since a creating call such as `pmapIs` on the
           // mirror would be a write of its own. Only the last call is meant to be refused.
           c.pmapType(Qos::mapQos)->pmap("p")->classPrio(1)->cmapNameIs("c");
         })},
    {"policer",
     refusalOf(
         Qos::cliAclConfigFactory("acl"),
         [](Qos::CliAclConfig& c) { c.pmapTypeIs(Qos::mapQos)->pmapIs("p")->classActionIs("c"); },
         [](Qos::CliAclConfig& c) {
           c.pmapType(Qos::mapQos)->pmap("p")->classAction("c")->policerIs("x", 1, 2, 3, 4);
         })},
    {"policyAction",
     refusalOf(
         Qos::cliAclConfigFactory("acl"),
         [](Qos::CliAclConfig& c) { c.pmapTypeIs(Qos::mapQos)->pmapIs("p")->classActionIs("c"); },
         [](Qos::CliAclConfig& c) {
           c.pmapType(Qos::mapQos)->pmap("p")->classAction("c")->policyActionIs(Qos::ActionType(0));
         })},
};

TEST(ReadOnlyMirror, NamesTheChangedAttributeInItsRefusal) {
  for (Refusal const& each : refusals) {
    SCOPED_TRACE(each.attribute);
    // The trailing " of " ends the name, so "cir" is matched by "attribute cir of " but not by a
    // longer name that starts with "cir". What follows, the owner's name, is left unchecked here.
    EXPECT_THAT(each.refused(),
                testing::StartsWith(std::string("attribute ") + each.attribute + " of "));
  }
}

TEST(ReadOnlyMirror, NamesTheCollectionWhenItsOutputIsRefused) {
  auto const lags = Qos::intfToLagMapFactory("lags");
  lags->portToLagIs("Ethernet1", "Port-Channel1");
  Tap<Qos::IntfToLagMap> tap(lags);
  // A cast to a reference throws `std::bad_cast` if the adapter has another type, so the test
  // fails here instead of using a null pointer.
  auto& adapter = dynamic_cast<Qos::IntfToLagMap::KivNboAttrLogSa&>(adapterAt(tap.far, tap.copy));
  std::string const refusal =
      "attribute portToLag of " + std::string(tap.copy->fullName().c_str()) + " is read-only";
  EXPECT_EQ(thrown<Kiv::ReadOnlyException>([&] { adapter.kivHandlePortToLagSerializeColl(); }),
            refusal);
  // Writing a single entry is refused with the same text as the whole collection: the message
  // names the attribute, not the key or value.
  EXPECT_EQ(thrown<Kiv::ReadOnlyException>([&] {
              adapter.kivHandlePortToLagSerializeSing("Ethernet1", "Port-Channel2", false);
            }),
            refusal);
}

}  // namespace
}  // namespace Testing
