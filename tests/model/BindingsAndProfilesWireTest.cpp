// What the adapters of a policy binding, a profile, a profile's slot and the profile directory
// write beyond a plain change: what each sends when asked for its state, how each answers a record
// in an input of its own, which ids of an alternative-id record each takes, what a new flow-out
// owes, which records a replaced child leaves, and how often a transaction reads a binding.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <vector>

#include "support/Queues.h"
#include "support/Records.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::AttributeId;
using Kiv::Ptr;
using Kiv::StreamAdapter;
using Kiv::U32;
using Kiv::U64;
using testing::IsEmpty;

Body const ethernet1 = ethernetBytes(1);
Body const ethernet2 = ethernetBytes(2);
ServicePolicyKey const voice(mapQos, output, "voice");
Body const voiceBytes = Body().u32(1).u32(1).string("voice");
U64 const secondId = Kiv::EntityId::own(1001).value();

/// Multicast queue 1, strict, 40 percent, shaped to 5000 pps and guaranteed 20 percent.
Ptr<TxQueueConfig> addQueue(QosProfile& profile) {
  return profile.txQueueConfigIs(multicastQueue(1), priorityStrict, 40,
                                 ShapeRate(5000, shapeRatePps),
                                 GuaranteedBw(20, guaranteedBwPercent));
}
Body const queueKeyBytes = Body().u8(1).u32(1);
/// Its constructor arguments as they travel: the key, the priority, the bandwidth, the shape rate
/// and the guaranteed bandwidth.
Body const queueBytes = queueKeyBytes.u32(1).u8(40).u32(5000).u32(1).u32(20).u32(2);

/// An alternative-id record: the end of the id list and the place of the child's entity id (0 if
/// it follows the arguments), the ids, then `rest`.
Body alternatives(std::vector<int> const& ids, U32 entityIdAt, Body const& rest) {
  Body body = Body().u16(4 + 4 * ids.size()).u16(entityIdAt);
  for (int const id : ids) body = body.u32(static_cast<U32>(id));
  return body.raw(rest.bytes);
}

// ---- Asked for its state

// Asked for its state, a profile sends its queues and the state of both single children, a removal
// for each that is absent, but none of its scalars; the directory sends its slots and not what it
// maps; a slot sends its profile; a binding has nothing of its own to add. Without a flow-out no
// collection goes between markers.
TEST(BindingsAndProfilesWire, EachSendsOnlyItsChildrenWhenAskedForItsState) {
  {
    Ptr<QosProfile> const profile = qosProfileFactory("gold");
    Ptr<TxQueueConfig> const queue = addQueue(*profile);
    profile->trustModeIs(dscp);
    profile->fabricPfcDlbIs(4);
    Tap tap(profile);
    tap.sender().kivInstantiateSerialize();
    EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 258, queueBytes, tap.idOf(queue)),
                                   fixedRecord(tap.id, -259), fixedRecord(tap.id, -260)}));
  }
  {
    Ptr<QosProfileConfigDir> const dir = qosProfileConfigDirFactory("profiles");
    Ptr<QosProfileConfig> const slot = dir->configIs("gold");
    dir->intfToProfileMapIs("Ethernet1", "gold");
    Tap tap(dir);
    tap.sender().kivInstantiateSerialize();
    EXPECT_EQ(tap.sent(),
              (Records{creationRecord(tap.id, 258, Body().string("gold"), tap.idOf(slot))}));
  }
  {
    Ptr<QosProfileConfig> const slot = qosProfileConfigFactory("gold");
    Ptr<QosProfile> const profile = slot->qosProfileIs("silver");
    Tap tap(slot);
    tap.sender().kivInstantiateSerialize();
    EXPECT_EQ(tap.sent(),
              (Records{creationRecord(tap.id, 258, Body().string("silver"), tap.idOf(profile))}));
  }
  {
    Ptr<ServicePolicyConfig> const binding = servicePolicyConfigFactory(voice);
    binding->intfIdsIs("Ethernet1", true);
    binding->clearCountersTimeIs(1.0);
    Tap tap(binding);
    tap.sender().kivInstantiateSerialize();
    EXPECT_THAT(tap.sent(), IsEmpty());
  }
}

// ---- Children that come and go

// A profile or a slot writes a creation record for the child that takes a place, and nothing for
// the child that it replaces or keeps; a kept port configuration takes the new flag by its own
// record. Removals of single children carry nothing, that of a queue its key.
TEST(BindingsAndProfilesWire, AReplacedChildLeavesOnlyTheCreationOfTheNewOne) {
  {
    Tap tap(qosProfileFactory("gold"));
    Ptr<Pfc::PortConfig> const first = tap.source->pfcPortConfigIs("a", true);
    EXPECT_EQ(tap.sent(),
              (Records{creationRecord(tap.id, 259, Body().string("a").u8(1), tap.idOf(first))}));
    tap.source->pfcPortConfigIs("a", false);
    EXPECT_THAT(ofEntity(tap.sent(), tap.id), IsEmpty());
    Ptr<Pfc::PortConfig> const second = tap.source->pfcPortConfigIs("b", false);
    EXPECT_EQ(ofEntity(tap.sent(), tap.id),
              (Records{creationRecord(tap.id, 259, Body().string("b").u8(0), tap.idOf(second))}));
    tap.source->pfcPortConfigDel();
    EXPECT_EQ(tap.sent(), Records{fixedRecord(tap.id, -259)});
    addQueue(*tap.source);
    tap.sent();
    tap.source->txQueueConfigDel(multicastQueue(1));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, -258, queueKeyBytes}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Tap tap(qosProfileConfigFactory("gold"));
    tap.source->qosProfileIs("a");
    tap.sent();
    Ptr<QosProfile> const second = tap.source->qosProfileIs("b");
    EXPECT_EQ(ofEntity(tap.sent(), tap.id),
              (Records{creationRecord(tap.id, 258, Body().string("b"), tap.idOf(second))}));
    tap.source->qosProfileIs("b");
    EXPECT_THAT(tap.sent(), IsEmpty());
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// ---- Explicit input

// A record in an input of its own is read whole and checked, and answered with what the entity
// holds under the same attribute or key: a removal where it holds nothing. A number that is no
// enumerator is counted all the same.
TEST(BindingsAndProfilesWire, EachAnswersARecordInAnInputOfItsOwnWithWhatItHolds) {
  {
    Ptr<ServicePolicyConfig> const binding = servicePolicyConfigFactory(voice);
    binding->intfIdsIs("Ethernet1", true);
    binding->clearCountersTimeIs(2.0);
    Tap tap(binding);
    ask(tap.sender(), 259, ethernet1.u8(0));
    ask(tap.sender(), 259, ethernet2.u8(1));
    ask(tap.sender(), -259, ethernet1);
    ask(tap.sender(), 260, timeBody(9.0));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, ethernet1.u8(1)},
                                   {tap.id, -259, ethernet2},
                                   {tap.id, 259, ethernet1.u8(1)},
                                   {tap.id, 260, timeBody(2.0)}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<QosProfile> const profile = qosProfileFactory("gold");
    profile->trustModeIs(dscp);
    Ptr<TxQueueConfig> const queue = addQueue(*profile);
    Tap tap(profile);
    U64 const unknown = tap.near.demuxer().unknownEnums();
    ask(tap.sender(), 262, Body().u32(7));
    // Both queues' priority 7 is no enumerator.
    Body const arguments = Body().u32(7).u8(10).u32(1).u32(0).u32(1).u32(0);
    ask(tap.sender(), 258, queueKeyBytes.raw(arguments.bytes).u64(unusedId));
    ask(tap.sender(), 258, Body().u8(2).u32(0).raw(arguments.bytes).u64(unusedId));
    ask(tap.sender(), -259, Body());
    ask(tap.sender(), 260, voiceBytes.u64(unusedId));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 262, Body().u32(1)},
                                   creationRecord(tap.id, 258, queueBytes, tap.idOf(queue)),
                                   {tap.id, -258, Body().u8(2).u32(0)},
                                   fixedRecord(tap.id, -259),
                                   fixedRecord(tap.id, -260)}));
    EXPECT_EQ(tap.near.demuxer().unknownEnums() - unknown, 3U);
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<QosProfileConfig> const slot = qosProfileConfigFactory("gold");
    Ptr<QosProfile> const profile = slot->qosProfileIs("silver");
    Tap tap(slot);
    ask(tap.sender(), 258, Body().string("bronze").u64(unusedId));
    ask(tap.sender(), -258, Body());
    Record const held = creationRecord(tap.id, 258, Body().string("silver"), tap.idOf(profile));
    EXPECT_EQ(tap.sent(), (Records{held, held}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
  {
    Ptr<QosProfileConfigDir> const dir = qosProfileConfigDirFactory("profiles");
    Ptr<QosProfileConfig> const slot = dir->configIs("gold");
    dir->intfToProfileMapIs("Ethernet1", "gold");
    Tap tap(dir);
    ask(tap.sender(), 259, ethernet1.string("silver"));
    ask(tap.sender(), 259, ethernet2.string("silver"));
    ask(tap.sender(), -259, ethernet1);
    ask(tap.sender(), -258, Body().string("gold"));
    ask(tap.sender(), 258, Body().string("silver").u64(unusedId));
    EXPECT_EQ(tap.sent(),
              (Records{{tap.id, 259, ethernet1.string("gold")},
                       {tap.id, -259, ethernet2},
                       {tap.id, 259, ethernet1.string("gold")},
                       creationRecord(tap.id, 258, Body().string("gold"), tap.idOf(slot)),
                       {tap.id, -258, Body().string("silver")}}));
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// ---- Alternative ids

// An alternative-id record takes the first of its ids that names a child of the entity's own
// type, with its sign, and passes over the others: a scalar or a map under any id, 144 itself. A
// binding, which has no child, takes none and leaves the record to the link.
TEST(BindingsAndProfilesWire, AnAlternativeIdRecordTakesOnlyTheIdOfAChild) {
  {
    Tap tap(qosProfileFactory("gold"));
    Body const port = Body().string("pfc").u8(1);
    U32 const portIdAt = 4 + 12 + 4 + port.bytes.size() + 2;
    tap.forge({{tap.id, 144,
                alternatives({261, 144, 259}, portIdAt,
                             Body().u32(0).raw(port.bytes).raw("..").u64(unusedId))},
               {tap.id, 144,
                alternatives({262, 260}, 0, Body().u32(0).raw(voiceBytes.bytes).u64(secondId))}});
    ASSERT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->pfcPortConfig());
    EXPECT_EQ(tap.copy->pfcPortConfig()->name(), "pfc");
    EXPECT_TRUE(tap.copy->pfcPortConfig()->enabled());
    ASSERT_TRUE(tap.copy->servicePolicyConfig());
    EXPECT_EQ(tap.copy->servicePolicyConfig()->key(), voice);
    EXPECT_EQ(tap.copy->fabricPfcDlb(), 0);
    tap.forge({{tap.id, -144, alternatives({-261, -259}, 0, Body())},
               {tap.id, -144, alternatives({-260}, 0, Body())}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_FALSE(tap.copy->pfcPortConfig());
    EXPECT_FALSE(tap.copy->servicePolicyConfig());
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 0U);
  }
  {
    Tap tap(qosProfileConfigFactory("gold"));
    Body const name = Body().string("silver");
    U32 const profileIdAt = 4 + 4 + 4 + name.bytes.size() + 3;
    tap.forge({{tap.id, 144,
                alternatives({258}, profileIdAt,
                             Body().u32(0).raw(name.bytes).raw("...").u64(unusedId))}});
    ASSERT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->qosProfile());
    EXPECT_EQ(tap.copy->qosProfile()->name(), "silver");
    tap.forge({{tap.id, -144, alternatives({-258}, 0, Body())}});
    EXPECT_FALSE(tap.copy->qosProfile());
  }
  {
    Tap tap(qosProfileConfigDirFactory("profiles"));
    // 259 is the map of the interfaces' profiles.
    tap.forge(
        {{tap.id, 144, alternatives({259, 258}, 0, Body().u32(0).string("gold").u64(unusedId))},
         {tap.id, 144, alternatives({259}, 0, Body().u32(0).raw(ethernet1.bytes).string("x"))}});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->config("gold"));
    EXPECT_TRUE(tap.copy->intfToProfileMap().empty());
    tap.forge({{tap.id, -144, alternatives({-259, -258}, 0, Body().string("gold"))}});
    EXPECT_FALSE(tap.copy->config("gold"));
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
  {
    Tap tap(servicePolicyConfigFactory(voice));
    tap.forge({{tap.id, 144, alternatives({259}, 0, Body().u32(0).raw(ethernet1.bytes).u8(1))}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->intfIds().empty());
    EXPECT_EQ(tap.far.demuxer().unknownAttributes(), 1U);
  }
}

// ---- A new flow-out

// A flow-out that starts at an attribute owes that attribute and those after it, and counts each
// collection before it as sent whole. A profile and a slot compare the start as an unsigned number.
TEST(BindingsAndProfilesWire, ANewFlowOutOwesWhatFollowsItsStart) {
  struct Owed {
    char const* what;
    std::function<std::vector<bool>(AttributeId start)> flags;
    std::function<std::vector<bool>(U32 start)> expected;
    bool unsignedStart;
  };
  auto const from = [](U32 start, U32 id) { return start <= id; };
  auto const beyond = [](U32 start, U32 id) { return start > id; };
  Tap binding(servicePolicyConfigFactory(voice));
  Tap profile(qosProfileFactory("gold"));
  Tap slot(qosProfileConfigFactory("gold"));
  Tap dir(qosProfileConfigDirFactory("profiles"));
  auto const made = [](StreamAdapter& adapter, AttributeId start) {
    return adapter.flowOutIs(nullptr, {}, false, start);
  };

  Owed const cases[] = {
      {"binding",
       [&](AttributeId start) {
         auto const f = dynamicPtrCast<ServicePolicyConfig::KivNboAttrLogSa::FlowOut>(
             made(binding.sender(), start));
         return std::vector<bool>{f->kivIntfIdsHasSynced(), f->kivIsClearCountersTimeDirty(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{beyond(s, 259), from(s, 260), s <= 260};
       },
       false},
      {"profile",
       [&](AttributeId start) {
         auto const f =
             dynamicPtrCast<QosProfile::KivNboAttrLogSa::FlowOut>(made(profile.sender(), start));
         return std::vector<bool>{f->kivTxQueueConfigHasSynced(),
                                  f->kivIsPfcPortConfigDirty(),
                                  f->kivIsServicePolicyConfigDirty(),
                                  f->kivIsFabricPfcDlbDirty(),
                                  f->kivIsTrustModeDirty(),
                                  f->kivIsDefaultCosDirty(),
                                  f->kivIsDefaultDscpDirty(),
                                  f->kivIsShapeRateDirty(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{beyond(s, 258), from(s, 259), from(s, 260),
                                  from(s, 261),   from(s, 262), from(s, 263),
                                  from(s, 264),   from(s, 265), s <= 265};
       },
       true},
      {"slot",
       [&](AttributeId start) {
         auto const f =
             dynamicPtrCast<QosProfileConfig::KivNboAttrLogSa::FlowOut>(made(slot.sender(), start));
         return std::vector<bool>{f->kivIsQosProfileDirty(), f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{from(s, 258), s <= 258};
       },
       true},
      {"directory",
       [&](AttributeId start) {
         auto const f = dynamicPtrCast<QosProfileConfigDir::KivNboAttrLogSa::FlowOut>(
             made(dir.sender(), start));
         return std::vector<bool>{f->kivConfigHasSynced(), f->kivIntfToProfileMapHasSynced(),
                                  f->hasDirtyAttributes()};
       },
       [&](U32 s) {
         return std::vector<bool>{beyond(s, 258), beyond(s, 259), s <= 259};
       },
       false},
  };
  for (Owed const& each : cases) {
    for (AttributeId const start :
         {0, 257, 258, 259, 260, 261, 262, 265, 266, 0x7FFFFFFF, -1, -300}) {
      if (start < 0 && !each.unsignedStart) continue;
      EXPECT_EQ(each.flags(start), each.expected(static_cast<U32>(start)))
          << each.what << " from " << start;
    }
  }
}

// ---- Transactions

// Every marker on a binding's interfaces walks them, and each walk is one access to the binding;
// a close that removes entries walks them once more, to find that nothing more is to go.
TEST(BindingsAndProfilesWire, EachWalkOfATransactionOverABindingsInterfacesIsOneAccess) {
  Ptr<ServicePolicyConfig> const binding = servicePolicyConfigFactory(voice);
  binding->intfIdsIs("Ethernet1", true);
  binding->intfIdsIs("Ethernet2", false);
  Tap tap(binding);
  StreamAdapter& adapter = adapterAt(tap.far, tap.copy);
  auto const accessesOf = [&](StreamAdapter::AttrTransactionType type) {
    U32 const before = tap.copy->accessCount();
    adapter.handleAttrTransaction(259, type, 0);
    return tap.copy->accessCount() - before;
  };
  EXPECT_EQ(accessesOf(StreamAdapter::transactionClose), 1U) << "a close that removes nothing";
  EXPECT_EQ(accessesOf(StreamAdapter::transactionOpen), 1U) << "an open";
  EXPECT_EQ(accessesOf(StreamAdapter::transactionAbort), 1U) << "an abort";
  EXPECT_EQ(accessesOf(StreamAdapter::transactionClose), 2U) << "a close that removes both";
  EXPECT_TRUE(tap.copy->intfIds().empty());
}

}  // namespace
}  // namespace Testing
