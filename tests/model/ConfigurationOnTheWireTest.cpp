// The configuration side on a link, record by record, for the roots, an interface, a profile, its
// slot, the profile directory and a policy binding: the first walk of a tree, where a walk on a
// full log goes on, what each adapter sends when told of a change by id, what waits on a full log,
// and which records a mirror keeps, takes, counts or refuses.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::AttributeId;
using Kiv::Ptr;
using Kiv::U32;
using Kiv::U64;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

Body const ethernet1 = ethernetBytes(1);
ServicePolicyKey const voice(mapQos, output, "voice");
Body const voiceBytes = Body().u32(1).u32(1).string("voice");
/// A shaping rate or guaranteed bandwidth that is not set, as it travels.
Body const rateNotSet = Body().u32(150000001).u32(0);
/// An ECN delay threshold that is not set.
Body const delayNotSet = Body().u32(1).u32(100000001);

Records operator+(Records first, Records const& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

/// A collection sent whole: its entries between an opening and a closing marker.
Records pass(U64 entity, int attribute, Records const& entries = {}) {
  return Records{markerRecord(entity, attribute, Marker::open)} + entries +
         Records{markerRecord(entity, attribute, Marker::close)};
}

/// An array sent whole: every slot, `sentinel` where nothing is mapped.
Records arrayPass(U64 entity, int attribute, int slots, int sentinel,
                  std::map<int, int> const& mapped = {}) {
  Records entries;
  for (int slot = 0; slot < slots; ++slot) {
    auto const found = mapped.find(slot);
    entries.push_back(
        {entity, attribute, Body().u8(slot).u8(found == mapped.end() ? sentinel : found->second)});
  }
  return pass(entity, attribute, entries);
}

/// What a change told by id makes an adapter send: for each id from `first` to `last` and its
/// negation, the record that `expected` gives, or nothing where it gives none. `keys` gives the key
/// that goes with an id of either sign.
struct Replays {
  AttributeId first;
  AttributeId last;
  std::map<AttributeId, void*> keys;
  std::map<AttributeId, Record> expected;
};

template <class T>
void expectReplays(Tap<T>& tap, Replays const& replays) {
  for (AttributeId id = replays.first; id <= replays.last; ++id) {
    for (AttributeId const each : {id, -id}) {
      auto const key = replays.keys.find(id);
      tap.sender().doNotification(each, key == replays.keys.end() ? nullptr : key->second);
      auto const record = replays.expected.find(each);
      Records const expected =
          record == replays.expected.end() ? Records{} : Records{record->second};
      EXPECT_EQ(tap.sent(), expected) << "told of " << each;
    }
  }
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

/// Gives the mirror's end `records` as if the source's had sent them.
template <class T>
void forgeOn(Tap<T>& tap, std::function<Records(Tap<T>&)> const& records) {
  tap.forge(records(tap));
}

// ==== The resolved configuration

// A new link sends the root's attributes in the order of their ids: each collection between its
// markers with a creation record per entry, each array slot by slot, each scalar at what it holds,
// the ECN profile as its creation. Each child's own attributes follow it in the order of theirs,
// an absent single child as its removal.
TEST(ConfigOnTheWire, AFirstWalkSendsEachEntityInTheOrderOfItsIds) {
  Ptr<Config> const root = configFactory("config");
  Ptr<IntfConfig> const intf = root->intfConfigIs("Ethernet1");
  intf->trustModeIs(dscp);
  Ptr<ServicePolicyConfig> const binding = root->servicePolicyConfigIs(voice);
  binding->intfIdsIs("Ethernet1", true);
  root->hwMonitoredPriIs(3, false);
  Ptr<EcnWredConfig> const ecn = root->globalEcnConfigIs(10, 20, kbytes, 50);
  ecn->weightIs(3);
  root->cosToTcMapIs(2, 5);
  root->tcToMcTxQueueMapIs(16, 7);
  Wire wire(root);
  Records const walked = carryAll(wire.near, wire.far);
  U64 const id = idOn(wire, root);
  U64 const intfId = idOn(wire, intf);
  U64 const bindingId = idOn(wire, binding);
  U64 const ecnId = idOn(wire, ecn);
  EXPECT_EQ(ofEntity(walked, id),
            (pass(id, 258, {creationRecord(id, 258, ethernet1, intfId)}) +
             pass(id, 259, {creationRecord(id, 259, voiceBytes, bindingId)}) +
             Records{fixedRecord(id, 260, Body().u8(1)),
                     {id, 261, timeBody(0)},
                     {id, 262, timeBody(0).u8(0)},
                     {id, 263, Body().u32(Pfc::watchdogActionDisablePort)},
                     {id, 264, timeBody(0)},
                     fixedRecord(id, 265, Body().u8(0))} +
             pass(id, 266, {fixedRecord(id, 266, Body().u8(3).u8(0))}) +
             arrayPass(id, 267, 9, 16, {{2, 5}}) + arrayPass(id, 268, 65, 16) +
             arrayPass(id, 269, 17, 8) + arrayPass(id, 270, 17, 64) + arrayPass(id, 271, 17, 16) +
             arrayPass(id, 272, 17, 16, {{16, 7}}) +
             Records{{id, 273, Body().u32(rewriteInvalid)},
                     fixedRecord(id, 274, Body().u8(0)),
                     creationRecord(id, 275, Body().u32(10).u32(20).u32(1).u8(50), ecnId),
                     {id, 276, delayNotSet},
                     fixedRecord(id, 277, Body().u8(0)),
                     fixedRecord(id, 278, Body().u8(1))}));
  EXPECT_EQ(ofEntity(walked, intfId),
            (Records{{intfId, 259, Body().u32(dscp)},
                     {intfId, 260, Body().u8(8)},
                     {intfId, 261, Body().u8(64)},
                     {intfId, 262, rateNotSet}} +
             pass(intfId, 263) +
             Records{fixedRecord(intfId, -264), fixedRecord(intfId, 265, Body().u8(0))}));
  EXPECT_EQ(ofEntity(walked, bindingId),
            (pass(bindingId, 259, {{bindingId, 259, ethernet1.u8(1)}}) +
             Records{{bindingId, 260, timeBody(0)}}));
  EXPECT_EQ(ofEntity(walked, ecnId), (Records{{ecnId, 262, Body().u32(3)}}));
  EXPECT_EQ(difference(root, wire.mirror<Config>()), "");
}

// On a log that one record fills, a walk goes on after a scalar at the next id, inside a
// collection or an array at its own, and after the last entry of one at the next id.
TEST(ConfigOnTheWire, AWalkOnAFullLogGoesOnWhereItStopped) {
  Ptr<Config> const root = configFactory("config");
  root->intfConfigIs("Ethernet1");
  root->hwMonitoredPriIs(1, true);
  root->hwMonitoredPriIs(2, true);
  Tap tap(root, Wire::smallest);
  std::vector<FlowOutStep> expected{{259, {"open 258", "258", "close 258"}},
                                    {260, {"open 259", "close 259"}}};
  for (AttributeId scalar = 260; scalar <= 265; ++scalar) {
    expected.push_back({scalar + 1, {std::to_string(scalar)}});
  }
  expected.push_back({266, {"open 266", "266"}});
  expected.push_back({267, {"266", "close 266"}});
  struct Array {
    AttributeId id;
    int slots;
  };
  for (Array const array : {Array{267, 9}, {268, 65}, {269, 17}, {270, 17}, {271, 17}, {272, 17}}) {
    std::string const slot = std::to_string(array.id);
    expected.push_back({array.id, {"open " + slot, slot}});
    for (int each = 1; each < array.slots - 1; ++each) expected.push_back({array.id, {slot}});
    expected.push_back({array.id + 1, {slot, "close " + slot}});
  }
  expected.push_back({274, {"273"}});
  expected.push_back({275, {"274"}});
  expected.push_back({276, {"-275"}});
  expected.push_back({277, {"276"}});
  expected.push_back({278, {"277"}});
  expected.push_back({0, {"278"}});
  expectFlowOutSteps(tap, expected);
}

// Told of a change by id, the root sends what it holds now: the attribute's value, or under the key
// given, the entry or slot, or its removal. The negation of a collection's or an array's id is the
// same; that of a scalar or of the ECN profile, and ids that the root does not have, send nothing.
TEST(ConfigOnTheWire, AChangeToldByIdSendsWhatTheRootHolds) {
  Tap tap(configFactory("config"));
  U64 const id = tap.id;
  Ovrix::IntfId port("Ethernet1");
  ServicePolicyKey policy = voice;
  Kiv::U8 index = 3;
  Replays replays{255, 280, {{258, &port}, {259, &policy}}, {}};
  for (AttributeId slot = 266; slot <= 272; ++slot) replays.keys[slot] = &index;
  std::map<AttributeId, Record> const positive{
      {258, {id, -258, ethernet1}},
      {259, {id, -259, voiceBytes}},
      {260, fixedRecord(id, 260, Body().u8(1))},
      {261, {id, 261, timeBody(0)}},
      {262, {id, 262, timeBody(0).u8(0)}},
      {263, {id, 263, Body().u32(Pfc::watchdogActionDisablePort)}},
      {264, {id, 264, timeBody(0)}},
      {265, fixedRecord(id, 265, Body().u8(0))},
      {266, fixedRecord(id, -266, Body().u8(3))},
      {267, {id, 267, Body().u8(3).u8(16)}},
      {268, {id, 268, Body().u8(3).u8(16)}},
      {269, {id, 269, Body().u8(3).u8(8)}},
      {270, {id, 270, Body().u8(3).u8(64)}},
      {271, {id, 271, Body().u8(3).u8(16)}},
      {272, {id, 272, Body().u8(3).u8(16)}},
      {273, {id, 273, Body().u32(rewriteInvalid)}},
      {274, fixedRecord(id, 274, Body().u8(0))},
      {275, fixedRecord(id, -275)},
      {276, {id, 276, delayNotSet}},
      {277, fixedRecord(id, 277, Body().u8(0))},
      {278, fixedRecord(id, 278, Body().u8(1))},
  };
  replays.expected = positive;
  for (AttributeId const keyed : {258, 259, 266, 267, 268, 269, 270, 271, 272}) {
    replays.expected.emplace(-keyed, positive.at(keyed));
  }
  expectReplays(tap, replays);
}

// An entry told of by its notification member goes as the root holds it: a child that is there as
// its creation again under the id that it has, an absent one as its removal, a slot as what it
// holds. Emptying an array sends only the slots that held something.
TEST(ConfigOnTheWire, ANotifiedEntryAndAnEmptiedArrayGoAsTheRootHoldsThem) {
  Ptr<Config> const root = configFactory("config");
  Ptr<IntfConfig> const intf = root->intfConfigIs("Ethernet1");
  root->hwMonitoredPriIs(1, true);
  root->cosToTcMapIs(1, 2);
  root->cosToTcMapIs(6, 3);
  Tap tap(root);
  U64 const id = tap.id;
  root->intfConfigNotify("Ethernet1");
  root->intfConfigNotify("Ethernet2");
  root->servicePolicyConfigNotify(voice);
  root->hwMonitoredPriNotify(1);
  root->hwMonitoredPriNotify(2);
  root->cosToTcMapNotify(1);
  root->cosToTcMapNotify(2);
  Records const notified = tap.sent();
  EXPECT_EQ(notified, (Records{creationRecord(id, 258, ethernet1, tap.idOf(intf)),
                               {id, -258, ethernetBytes(2)},
                               {id, -259, voiceBytes},
                               fixedRecord(id, 266, Body().u8(1).u8(1)),
                               fixedRecord(id, -266, Body().u8(2)),
                               {id, 267, Body().u8(1).u8(2)},
                               {id, 267, Body().u8(2).u8(16)}}));
  root->cosToTcMapDelAll();
  EXPECT_EQ(tap.sent(), (Records{{id, 267, Body().u8(1).u8(16)}, {id, 267, Body().u8(6).u8(16)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A creation record of the ECN profile under the id that the mirror's copy has and with its
// arguments keeps that copy and its weight; other arguments replace it with one of weight 0.
// A delay threshold out of range or in an unknown unit, or an ECN profile that drops no share,
// ends the link and changes nothing; a removal of a scalar or a slot is counted and skipped.
TEST(ConfigOnTheWire, AMirrorKeepsWhatARecordNamesAndRefusesWhatNoSoundPeerSends) {
  using ConfigTap = Tap<Config>;
  auto const withProfile = [] {
    Ptr<Config> const root = configFactory("config");
    root->globalEcnConfigIs(1, 2, kbytes, 3)->weightIs(9);
    return root;
  };
  struct Case {
    char const* what;
    Ptr<Config> root;
    std::function<Records(ConfigTap&)> records;
    /// Empty if the record is taken.
    char const* error;
    std::function<bool(Config const&)> holds;
    U64 unknownAttributes = 0;
  };
  Body const profile = Body().u32(1).u32(2).u32(1);
  Case const cases[] = {
      {"the same profile", withProfile(),
       [&](ConfigTap& tap) {
         return Records{
             creationRecord(tap.id, 275, profile.u8(3), tap.idOf(tap.source->globalEcnConfig()))};
       },
       "", [](Config const& copy) { return copy.globalEcnConfig()->weight() == Weight(9); }},
      {"another profile", withProfile(),
       [&](ConfigTap& tap) {
         return Records{
             creationRecord(tap.id, 275, profile.u8(4), tap.idOf(tap.source->globalEcnConfig()))};
       },
       "",
       [](Config const& copy) {
         return copy.globalEcnConfig()->maxDroprate() == Percent(4) &&
                copy.globalEcnConfig()->weight() == Weight(0);
       }},
      {"a profile that drops no share", configFactory("config"),
       [&](ConfigTap& tap) {
         return Records{creationRecord(tap.id, 275, profile.u8(0), unusedId)};
       },
       "Percent::value < Percent::min or > Percent::invalid not allowed",
       [](Config const& copy) { return !copy.globalEcnConfig(); }},
      {"a delay of 0", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, 276, Body().u32(0).u32(0)}};
       },
       "EcnDelayThresholdValue::value < EcnDelayThresholdValue::min or > "
       "EcnDelayThresholdValue::invalid not allowed",
       [](Config const& copy) { return copy.ecnDelayThreshold() == EcnDelayThreshold(); }},
      {"a delay past the sentinel", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, 276, Body().u32(0).u32(100000002)}};
       },
       "EcnDelayThresholdValue::value < EcnDelayThresholdValue::min",
       [](Config const& copy) { return copy.ecnDelayThreshold() == EcnDelayThreshold(); }},
      {"a delay in an unknown unit", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, 276, Body().u32(2).u32(5)}};
       },
       "EcnDelayThresholdUnit",
       [](Config const& copy) { return copy.ecnDelayThreshold() == EcnDelayThreshold(); }},
      {"the sentinel delay in nanoseconds", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, 276, Body().u32(0).u32(100000001)}};
       },
       "",
       [](Config const& copy) {
         return copy.ecnDelayThreshold().unit() == ecnDelayThresholdNs &&
                copy.ecnDelayThreshold().threshold() == EcnDelayThresholdValue(100000001);
       }},
      {"a recovery whose flag is 2", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, 262, Body().u64(0x3FF0000000000000).u8(2)}};
       },
       "",
       [](Config const& copy) {
         return copy.watchdogRecoveryCfg() == Pfc::WatchdogRecoveryConfig(1.0, true);
       }},
      {"the removal of a scalar", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, -263, Body()}};
       },
       "",
       [](Config const& copy) { return copy.watchdogAction() == Pfc::watchdogActionDisablePort; },
       1},
      {"the removal of a slot", configFactory("config"),
       [](ConfigTap& tap) {
         return Records{{tap.id, -267, Body().u8(1)}};
       },
       "", [](Config const& copy) { return copy.cosToTcMap(1) == TrafficClass(16); }, 1},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    ConfigTap tap(each.root);
    forgeOn(tap, each.records);
    if (*each.error) {
      EXPECT_THAT(tap.far.error().c_str(), HasSubstr(each.error));
    } else {
      EXPECT_EQ(tap.far.error(), "");
    }
    EXPECT_TRUE(each.holds(*tap.copy));
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), each.unknownAttributes);
  }
}

// ==== A configuration source

// A source's walk is that of the resolved root under its own ids, its name first.
TEST(InputConfigOnTheWire, AFirstWalkSendsTheRootInTheOrderOfItsIds) {
  Ptr<Input::Config> const root = Input::configFactory("cli");
  root->configPriorityIs(7);
  Ptr<IntfConfig> const intf = root->intfConfigIs("Ethernet1");
  root->hwMonitoredPriIs(5, true);
  root->tcToDscpMapIs(1, 46);
  Wire wire(root);
  U64 const id = idOn(wire, root);
  Records walked = ofEntity(carryAll(wire.near, wire.far), id);
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.front().attribute, 258);
  walked.erase(walked.begin());
  EXPECT_EQ(walked, (Records{fixedRecord(id, 259, Body().u32(7))} +
                     pass(id, 260, {creationRecord(id, 260, ethernet1, idOn(wire, intf))}) +
                     Records{fixedRecord(id, 261, Body().u32(0))} + pass(id, 262) +
                     arrayPass(id, 263, 9, 16) + arrayPass(id, 264, 65, 16) +
                     arrayPass(id, 265, 17, 8) + arrayPass(id, 266, 17, 64, {{1, 46}}) +
                     arrayPass(id, 267, 17, 16) + arrayPass(id, 268, 17, 16) +
                     Records{{id, 269, Body().u32(rewriteInvalid)},
                             fixedRecord(id, 270, Body().u8(0)),
                             fixedRecord(id, 271, Body().u8(1)),
                             fixedRecord(id, -272),
                             {id, 273, delayNotSet},
                             fixedRecord(id, 274, Body().u8(0)),
                             {id, 275, timeBody(0)},
                             {id, 276, timeBody(0).u8(0)},
                             {id, 277, Body().u32(Pfc::watchdogActionDisablePort)},
                             {id, 278, timeBody(0)},
                             fixedRecord(id, 279, Body().u8(0))} +
                     pass(id, 280, {fixedRecord(id, 280, Body().u8(5).u8(1))}) +
                     Records{fixedRecord(id, 281, Body().u8(1))}));
  EXPECT_EQ(difference(root, wire.mirror<Input::Config>()), "");
}

TEST(InputConfigOnTheWire, AChangeToldByIdSendsWhatTheRootHolds) {
  Tap tap(Input::configFactory("cli"));
  U64 const id = tap.id;
  Ovrix::IntfId port("Ethernet1");
  ServicePolicyKey policy = voice;
  Kiv::U8 index = 3;
  Replays replays{257, 282, {{260, &port}, {262, &policy}, {280, &index}}, {}};
  for (AttributeId slot = 263; slot <= 268; ++slot) replays.keys[slot] = &index;
  std::map<AttributeId, Record> const positive{
      {258, {id, 258, Body()}},
      {259, fixedRecord(id, 259, Body().u32(0))},
      {260, {id, -260, ethernet1}},
      {261, fixedRecord(id, 261, Body().u32(0))},
      {262, {id, -262, voiceBytes}},
      {263, {id, 263, Body().u8(3).u8(16)}},
      {264, {id, 264, Body().u8(3).u8(16)}},
      {265, {id, 265, Body().u8(3).u8(8)}},
      {266, {id, 266, Body().u8(3).u8(64)}},
      {267, {id, 267, Body().u8(3).u8(16)}},
      {268, {id, 268, Body().u8(3).u8(16)}},
      {269, {id, 269, Body().u32(rewriteInvalid)}},
      {270, fixedRecord(id, 270, Body().u8(0))},
      {271, fixedRecord(id, 271, Body().u8(1))},
      {272, fixedRecord(id, -272)},
      {273, {id, 273, delayNotSet}},
      {274, fixedRecord(id, 274, Body().u8(0))},
      {275, {id, 275, timeBody(0)}},
      {276, {id, 276, timeBody(0).u8(0)}},
      {277, {id, 277, Body().u32(Pfc::watchdogActionDisablePort)}},
      {278, {id, 278, timeBody(0)}},
      {279, fixedRecord(id, 279, Body().u8(0))},
      {280, fixedRecord(id, -280, Body().u8(3))},
      {281, fixedRecord(id, 281, Body().u8(1))},
  };
  replays.expected = positive;
  for (AttributeId const keyed : {260, 262, 263, 264, 265, 266, 267, 268, 280}) {
    replays.expected.emplace(-keyed, positive.at(keyed));
  }
  expectReplays(tap, replays);
}

// What waits on a full log goes in the order of the ids, each attribute once, as the root holds it
// when it goes: a priority set twice as its last, an ECN profile replaced as the last, an array as
// a whole pass.
TEST(InputConfigOnTheWire, WhatWaitsGoesOnceInTheOrderOfTheIds) {
  Tap tap(Input::configFactory("cli"), Wire::smallest);
  tap.source->configPriorityIs(1);  // Fills the log.
  tap.source->hwMonitoredPriIs(4, true);
  tap.source->tcToCosMapIs(2, 6);
  tap.source->globalEcnConfigIs(1, 2, kbytes, 3);
  Ptr<EcnWredConfig> const ecn = tap.source->globalEcnConfigIs(1, 2, kbytes, 4);
  tap.source->configPriorityIs(2);
  U64 const id = tap.id;
  Records const sent = ofEntity(tap.sent(), id);
  EXPECT_EQ(sent,
            (Records{fixedRecord(id, 259, Body().u32(1)), fixedRecord(id, 259, Body().u32(2))} +
             arrayPass(id, 265, 17, 8, {{2, 6}}) +
             Records{creationRecord(id, 272, Body().u32(1).u32(2).u32(1).u8(4), tap.idOf(ecn)),
                     fixedRecord(id, 280, Body().u8(4).u8(1))}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// ==== An interface

// Asked for its children, an interface sends its queues' creations and its PFC child's state, a
// removal where it has none, without markers, and none of its scalars.
TEST(IntfConfigOnTheWire, AskedForItsChildrenItSendsOnlyThem) {
  Ptr<IntfConfig> const intf = intfConfigFactory("Ethernet1");
  Ptr<TxQueueConfig> const queue =
      intf->txQueueConfigIs(multicastQueue(1), priorityStrict, 50, {}, {});
  intf->trustModeIs(dscp);
  intf->fabricPfcDlbIs(4);
  Tap tap(intf);
  tap.sender().kivInstantiateSerialize();
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 263,
                                                queueKeyBytes(1)
                                                    .u32(priorityStrict)
                                                    .u8(50)
                                                    .raw(rateNotSet.raw(rateNotSet.bytes).bytes),
                                                tap.idOf(queue)),
                                 fixedRecord(tap.id, -264)}));
}

TEST(IntfConfigOnTheWire, AWalkOnAFullLogGoesOnWhereItStopped) {
  Ptr<IntfConfig> const intf = intfConfigFactory("Ethernet1");
  queueIs(*intf, 1);
  queueIs(*intf, 2);
  Tap tap(intf, Wire::smallest);
  expectFlowOutSteps(tap, {{260, {"259"}},
                           {261, {"260"}},
                           {262, {"261"}},
                           {263, {"262"}},
                           {263, {"open 263", "263"}},
                           {264, {"263", "close 263"}},
                           {265, {"-264"}},
                           {0, {"265"}}});
}

// Told of a change by id, an interface sends what it holds; its key and the ids that it does not
// have send nothing, nor does the negation of any id but that of its queues.
TEST(IntfConfigOnTheWire, AChangeToldByIdSendsWhatTheInterfaceHolds) {
  Tap tap(intfConfigFactory("Ethernet1"));
  U64 const id = tap.id;
  TxQueue queue = multicastQueue(1);
  expectReplays(tap, {257,
                      266,
                      {{263, &queue}},
                      {{259, {id, 259, Body().u32(TrustMode(3))}},
                       {260, {id, 260, Body().u8(8)}},
                       {261, {id, 261, Body().u8(64)}},
                       {262, {id, 262, rateNotSet}},
                       {263, {id, -263, queueKeyBytes(1)}},
                       {-263, {id, -263, queueKeyBytes(1)}},
                       {264, fixedRecord(id, -264)},
                       {265, fixedRecord(id, 265, Body().u8(0))}}});
}

// ==== A profile

TEST(QosProfileOnTheWire, AWalkOnAFullLogGoesOnWhereItStopped) {
  Ptr<QosProfile> const profile = qosProfileFactory("gold");
  profile->txQueueConfigIs(queueKey(1), priorityStrict, 3, {}, {});
  profile->txQueueConfigIs(queueKey(2), priorityStrict, 3, {}, {});
  profile->pfcPortConfigIs("p", true);
  Tap tap(profile, Wire::smallest);
  expectFlowOutSteps(tap, {{258, {"open 258", "258"}},
                           {259, {"258", "close 258"}},
                           {260, {"259"}},
                           {261, {"-260"}},
                           {262, {"261"}},
                           {263, {"262"}},
                           {264, {"263"}},
                           {265, {"264"}},
                           {0, {"265"}}});
  Tap empty(qosProfileFactory("silver"), Wire::smallest);
  expectFlowOutSteps(empty, {{259, {"open 258", "close 258"}},
                             {260, {"-259"}},
                             {261, {"-260"}},
                             {262, {"261"}},
                             {263, {"262"}},
                             {264, {"263"}},
                             {265, {"264"}},
                             {0, {"265"}}});
}

TEST(QosProfileOnTheWire, AChangeToldByIdSendsWhatTheProfileHolds) {
  Tap tap(qosProfileFactory("gold"));
  U64 const id = tap.id;
  TxQueue queue = multicastQueue(1);
  expectReplays(tap, {257,
                      266,
                      {{258, &queue}},
                      {{258, {id, -258, queueKeyBytes(1)}},
                       {-258, {id, -258, queueKeyBytes(1)}},
                       {259, fixedRecord(id, -259)},
                       {260, fixedRecord(id, -260)},
                       {261, fixedRecord(id, 261, Body().u8(0))},
                       {262, {id, 262, Body().u32(TrustMode(3))}},
                       {263, {id, 263, Body().u8(8)}},
                       {264, {id, 264, Body().u8(64)}},
                       {265, {id, 265, rateNotSet}}}});
}

// What waits on a full log goes as the profile holds it when it goes: a queue made and removed as
// its removal, a port configuration made and removed as its removal, a binding replaced as the
// creation of the last, a trust mode set twice as the last.
TEST(QosProfileOnTheWire, WhatWaitsGoesAsTheProfileNowHoldsIt) {
  Tap tap(qosProfileFactory("gold"), Wire::smallest);
  tap.source->fabricPfcDlbIs(1);  // Fills the log.
  tap.source->txQueueConfigIs(multicastQueue(1), priorityStrict, 3, {}, {});
  tap.source->txQueueConfigDel(multicastQueue(1));
  tap.source->pfcPortConfigIs("a", true);
  tap.source->pfcPortConfigDel();
  tap.source->servicePolicyConfigIs({mapQos, input, "v"});
  Ptr<ServicePolicyConfig> const binding = tap.source->servicePolicyConfigIs(voice);
  tap.source->trustModeIs(dscp);
  tap.source->trustModeIs(untrusted);
  U64 const id = tap.id;
  Records const sent = ofEntity(tap.sent(), id);
  EXPECT_EQ(sent, (Records{fixedRecord(id, 261, Body().u8(1)),
                           {id, -258, queueKeyBytes(1)},
                           fixedRecord(id, -259),
                           creationRecord(id, 260, voiceBytes, tap.idOf(binding)),
                           {id, 262, Body().u32(untrusted)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A creation record of a single child under the id that the mirror's copy has keeps that copy
// when what names it is the same: a port configuration takes the record's flag, a binding keeps
// its interfaces. A binding under another key is a new, empty one.
TEST(QosProfileOnTheWire, AMirrorKeepsASingleChildThatARecordNamesAlike) {
  using ProfileTap = Tap<QosProfile>;
  auto const full = [] {
    Ptr<QosProfile> const profile = qosProfileFactory("gold");
    profile->pfcPortConfigIs("p", false);
    profile->servicePolicyConfigIs(voice)->intfIdsIs("Ethernet1", true);
    return profile;
  };
  struct Case {
    char const* what;
    std::function<Records(ProfileTap&)> records;
    std::function<bool(QosProfile const&)> holds;
  };
  Case const cases[] = {
      {"the same port configuration",
       [](ProfileTap& tap) {
         return Records{creationRecord(tap.id, 259, Body().string("p").u8(1),
                                       tap.idOf(tap.source->pfcPortConfig()))};
       },
       [](QosProfile const& copy) {
         return copy.pfcPortConfig()->name() == "p" && copy.pfcPortConfig()->enabled();
       }},
      {"the same binding",
       [](ProfileTap& tap) {
         return Records{
             creationRecord(tap.id, 260, voiceBytes, tap.idOf(tap.source->servicePolicyConfig()))};
       },
       [](QosProfile const& copy) {
         return copy.servicePolicyConfig()->intfIds("Ethernet1") &&
                copy.servicePolicyConfig()->intfIds().size() == 1;
       }},
      {"a binding of another direction",
       [](ProfileTap& tap) {
         return Records{creationRecord(tap.id, 260, Body().u32(1).u32(0).string("voice"),
                                       tap.idOf(tap.source->servicePolicyConfig()))};
       },
       [](QosProfile const& copy) {
         return copy.servicePolicyConfig()->key() == ServicePolicyKey(mapQos, input, "voice") &&
                copy.servicePolicyConfig()->intfIds().empty();
       }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    ProfileTap tap(full());
    forgeOn(tap, each.records);
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(each.holds(*tap.copy));
  }
}

// A queue's creation is read whole before it is made: a queue number past the sentinel, a rate of
// 0 or a unit that the structure does not have ends the link, and no queue is made.
TEST(QosProfileOnTheWire, AQueueWhoseKeyOrRatesAreOutOfRangeIsNotMade) {
  struct Case {
    Body arguments;
    char const* error;
  };
  Body const priorityAndShare = Body().u32(priorityStrict).u8(5);
  Case const cases[] = {
      {Body().u8(17).u32(0).raw(priorityAndShare.bytes).raw(rateNotSet.bytes).raw(rateNotSet.bytes),
       "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid not allowed"},
      {Body().u8(1).u32(0).raw(priorityAndShare.bytes).u32(0).u32(0).raw(rateNotSet.bytes),
       "ShapeRateVal::value < ShapeRateVal::min or > ShapeRateVal::invalid not allowed"},
      {Body().u8(1).u32(0).raw(priorityAndShare.bytes).raw(rateNotSet.bytes).u32(0).u32(0),
       "GuaranteedBwVal::value < GuaranteedBwVal::min or > GuaranteedBwVal::invalid not allowed"},
      {Body().u8(1).u32(0).raw(priorityAndShare.bytes).raw(rateNotSet.bytes).u32(1).u32(3),
       "GuaranteedBwUnit"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.error);
    Tap tap(qosProfileFactory("gold"));
    tap.forge({creationRecord(tap.id, 258, each.arguments, unusedId)});
    EXPECT_THAT(tap.far.error().c_str(), HasSubstr(each.error));
    EXPECT_TRUE(tap.copy->txQueueConfig().empty());
  }
  // The sentinel is a queue like any other.
  Tap tap(qosProfileFactory("gold"));
  tap.forge({creationRecord(
      tap.id, 258,
      Body().u8(16).u32(1).raw(priorityAndShare.bytes).raw(rateNotSet.bytes).raw(rateNotSet.bytes),
      unusedId)});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->txQueueConfig(queueKey(16, mcq)));
}

// ==== A profile's slot

// Told of a change by id, a slot sends its profile's creation or removal for its one id alone.
TEST(QosProfileConfigOnTheWire, AChangeToldByIdSendsItsProfileForItsIdAlone) {
  Tap tap(qosProfileConfigFactory("gold"));
  expectReplays(tap, {257, 259, {}, {{258, fixedRecord(tap.id, -258)}}});
  Ptr<QosProfile> const profile = tap.source->qosProfileIs("silver");
  tap.settle();
  expectReplays(tap,
                {258,
                 258,
                 {},
                 {{258, creationRecord(tap.id, 258, Body().string("silver"), tap.idOf(profile))}}});
}

// What waits on a full log goes as the last profile that the slot took.
TEST(QosProfileConfigOnTheWire, WhatWaitsGoesAsTheLastProfile) {
  Tap tap(qosProfileConfigFactory("gold"), Wire::smallest);
  Ptr<QosProfile> const first = tap.source->qosProfileIs("a");  // Fills the log.
  tap.source->qosProfileIs("b");
  Ptr<QosProfile> const last = tap.source->qosProfileIs("c");
  Records const sent = ofEntity(tap.sent(), tap.id);
  EXPECT_EQ(sent, (Records{creationRecord(tap.id, 258, Body().string("a"), tap.idOf(first)),
                           creationRecord(tap.id, 258, Body().string("c"), tap.idOf(last))}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// A creation record of the profile that the mirror's slot holds, under its id, keeps it with what
// it holds; another name is a new, empty profile.
TEST(QosProfileConfigOnTheWire, AMirrorKeepsTheProfileThatARecordNamesAlike) {
  for (char const* const name : {"silver", "bronze"}) {
    SCOPED_TRACE(name);
    Ptr<QosProfileConfig> const slot = qosProfileConfigFactory("gold");
    slot->qosProfileIs("silver")->txQueueConfigIs(queueKey(1), priorityStrict, 3, {}, {});
    Tap tap(slot);
    tap.forge({creationRecord(tap.id, 258, Body().string(name), tap.idOf(slot->qosProfile()))});
    EXPECT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->qosProfile());
    EXPECT_EQ(tap.copy->qosProfile()->name(), name);
    EXPECT_EQ(tap.copy->qosProfile()->txQueueConfig().size(), name == std::string("silver"));
  }
}

// ==== The profile directory

// A new link sends the directory's slots and then its assignments, each slot's profile after the
// slot, and the profile's queues, port configuration, binding and scalars after it, each in the
// order of its ids.
TEST(QosProfileConfigDirOnTheWire, AFirstWalkSendsTheTreeInTheOrderOfTheIds) {
  Ptr<QosProfileConfigDir> const dir = qosProfileConfigDirFactory("profiles");
  Ptr<QosProfileConfig> const slot = dir->configIs("gold");
  Ptr<QosProfile> const profile = slot->qosProfileIs("silver");
  Ptr<TxQueueConfig> const queue =
      profile->txQueueConfigIs(multicastQueue(1), priorityStrict, 30, {}, {});
  Ptr<Pfc::PortConfig> const port = profile->pfcPortConfigIs("x", false);
  Ptr<ServicePolicyConfig> const binding = profile->servicePolicyConfigIs(voice);
  binding->clearCountersTimeIs(1.0);
  profile->defaultCosIs(5);
  dir->intfToProfileMapIs("Ethernet1", "gold");
  Wire wire(dir);
  Records const walked = carryAll(wire.near, wire.far);
  U64 const id = idOn(wire, dir);
  U64 const slotId = idOn(wire, slot);
  U64 const profileId = idOn(wire, profile);
  U64 const queueId = idOn(wire, queue);
  U64 const bindingId = idOn(wire, binding);
  EXPECT_EQ(ofEntity(walked, id),
            pass(id, 258, {creationRecord(id, 258, Body().string("gold"), slotId)}) +
                pass(id, 259, {{id, 259, ethernet1.string("gold")}}));
  EXPECT_EQ(ofEntity(walked, slotId),
            (Records{creationRecord(slotId, 258, Body().string("silver"), profileId)}));
  Body const queueArguments =
      queueKeyBytes(1).u32(priorityStrict).u8(30).raw(rateNotSet.raw(rateNotSet.bytes).bytes);
  EXPECT_EQ(ofEntity(walked, profileId),
            (pass(profileId, 258, {creationRecord(profileId, 258, queueArguments, queueId)}) +
             Records{creationRecord(profileId, 259, Body().string("x").u8(0), idOn(wire, port)),
                     creationRecord(profileId, 260, voiceBytes, bindingId),
                     fixedRecord(profileId, 261, Body().u8(0)),
                     {profileId, 262, Body().u32(TrustMode(3))},
                     {profileId, 263, Body().u8(5)},
                     {profileId, 264, Body().u8(64)},
                     {profileId, 265, rateNotSet}}));
  EXPECT_EQ(ofEntity(walked, queueId), (Records{fixedRecord(queueId, -262),
                                                fixedRecord(queueId, -263),
                                                fixedRecord(queueId, -264),
                                                fixedRecord(queueId, 266, Body().u8(0)),
                                                {queueId, 267, delayNotSet}}));
  EXPECT_EQ(ofEntity(walked, bindingId),
            (pass(bindingId, 259) + Records{{bindingId, 260, timeBody(1.0)}}));
  EXPECT_EQ(difference(dir, wire.mirror<QosProfileConfigDir>()), "");
}

TEST(QosProfileConfigDirOnTheWire, AWalkOnAFullLogGoesOnWhereItStopped) {
  Ptr<QosProfileConfigDir> const dir = qosProfileConfigDirFactory("profiles");
  dir->configIs("a");
  dir->configIs("b");
  dir->intfToProfileMapIs("Ethernet1", "a");
  dir->intfToProfileMapIs("Ethernet2", "b");
  Tap tap(dir, Wire::smallest);
  expectFlowOutSteps(tap, {{258, {"open 258", "258"}},
                           {259, {"258", "close 258"}},
                           {259, {"open 259", "259"}},
                           {0, {"259", "close 259"}}});
}

// Told of a change by id of either sign, the directory sends what it holds under the key given.
TEST(QosProfileConfigDirOnTheWire, AChangeToldByIdSendsWhatTheDirectoryHolds) {
  Tap tap(qosProfileConfigDirFactory("profiles"));
  U64 const id = tap.id;
  Kiv::Name name("gold");
  Ovrix::IntfId port("Ethernet1");
  Replays const replays{257,
                        260,
                        {{258, &name}, {259, &port}},
                        {{258, {id, -258, Body().string("gold")}},
                         {-258, {id, -258, Body().string("gold")}},
                         {259, {id, -259, ethernet1}},
                         {-259, {id, -259, ethernet1}}}};
  expectReplays(tap, replays);
}

// A slot or an assignment told of by its notification member goes as the directory holds it.
TEST(QosProfileConfigDirOnTheWire, ANotifiedEntryGoesAsTheDirectoryHoldsIt) {
  Ptr<QosProfileConfigDir> const dir = qosProfileConfigDirFactory("profiles");
  Ptr<QosProfileConfig> const slot = dir->configIs("gold");
  dir->intfToProfileMapIs("Ethernet1", "gold");
  Tap tap(dir);
  dir->configNotify("gold");
  dir->configNotify("silver");
  dir->intfToProfileMapNotify("Ethernet1");
  dir->intfToProfileMapNotify("Ethernet2");
  Records const notified = tap.sent();
  EXPECT_EQ(notified, (Records{creationRecord(tap.id, 258, Body().string("gold"), tap.idOf(slot)),
                               {tap.id, -258, Body().string("silver")},
                               {tap.id, 259, ethernet1.string("gold")},
                               {tap.id, -259, ethernetBytes(2)}}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
}

// What waits on a full log goes as the directory holds it when it goes: a slot made and removed as
// its removal alone, an interface assigned twice as its last profile, one assigned and unassigned
// as its removal. An assignment to the empty name is an entry like any other.
TEST(QosProfileConfigDirOnTheWire, WhatWaitsGoesAsTheDirectoryNowHoldsIt) {
  Tap tap(qosProfileConfigDirFactory("profiles"), Wire::smallest);
  tap.source->intfToProfileMapIs("Ethernet9", "z");  // Fills the log.
  tap.source->configIs("a");
  tap.source->configDel("a");
  tap.source->intfToProfileMapIs("Ethernet1", "x");
  tap.source->intfToProfileMapIs("Ethernet1", "");
  tap.source->intfToProfileMapIs("Ethernet2", "x");
  tap.source->intfToProfileMapDel("Ethernet2");
  U64 const id = tap.id;
  Records const sent = ofEntity(tap.sent(), id);
  ASSERT_EQ(sent.size(), 4U);
  EXPECT_EQ(sent[0], (Record{id, 259, ethernetBytes(9).string("z")}));
  EXPECT_EQ(sent[1], (Record{id, -258, Body().string("a")}));
  EXPECT_THAT((Records{sent[2], sent[3]}),
              UnorderedElementsAre(Record{id, 259, ethernet1.string("")},
                                   Record{id, -259, ethernetBytes(2)}));
  EXPECT_EQ(difference(tap.source, tap.copy), "");
  EXPECT_EQ(tap.copy->intfToProfileMap().size(), 2U);
}

// ==== A policy binding

TEST(ServicePolicyConfigOnTheWire, AWalkOnAFullLogGoesOnWhereItStopped) {
  Ptr<ServicePolicyConfig> const binding = servicePolicyConfigFactory(voice);
  binding->intfIdsIs("Ethernet1", true);
  binding->intfIdsIs("Ethernet2", false);
  Tap tap(binding, Wire::smallest);
  expectFlowOutSteps(tap, {{259, {"open 259", "259"}}, {260, {"259", "close 259"}}, {0, {"260"}}});
  Tap empty(servicePolicyConfigFactory(voice), Wire::smallest);
  expectFlowOutSteps(empty, {{260, {"open 259", "close 259"}}, {0, {"260"}}});
}

TEST(ServicePolicyConfigOnTheWire, AChangeToldByIdSendsWhatTheBindingHolds) {
  Ptr<ServicePolicyConfig> const binding = servicePolicyConfigFactory(voice);
  binding->intfIdsIs("Ethernet2", false);
  binding->clearCountersTimeIs(2.5);
  Tap tap(binding);
  U64 const id = tap.id;
  Ovrix::IntfId absent("Ethernet1");
  expectReplays(tap, {257,
                      261,
                      {{259, &absent}},
                      {{259, {id, -259, ethernet1}},
                       {-259, {id, -259, ethernet1}},
                       {260, {id, 260, timeBody(2.5)}}}});
  Ovrix::IntfId held("Ethernet2");
  tap.sender().doNotification(-259, &held);
  EXPECT_EQ(tap.sent(), (Records{{id, 259, ethernetBytes(2).u8(0)}}));
}

// A binding takes any byte but 0 as true and any time, a NaN too; a record of its key, or the
// removal of its time, is counted and skipped.
TEST(ServicePolicyConfigOnTheWire, AMirrorTakesAnyFlagAndTimeAndSkipsItsKey) {
  Tap tap(servicePolicyConfigFactory(voice));
  tap.forge({{tap.id, 259, ethernet1.u8(2)},
             {tap.id, 260, Body().u64(0x7FF8000000000000)},
             {tap.id, 258, Body().u32(1).u32(0).string("other")},
             {tap.id, -260, Body()}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_TRUE(tap.copy->intfIds("Ethernet1"));
  EXPECT_TRUE(std::isnan(tap.copy->clearCountersTime()));
  EXPECT_EQ(tap.copy->key(), voice);
  EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 2U);
}

}  // namespace
}  // namespace Testing
