// The exact records of the policy bindings, the profiles and both configuration roots.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;
using testing::ElementsAre;

// The encoded interface name. Appending to it, as in ethernet1.u8(0), yields a new body, so this
// constant can be shared by all the tests.
Body const ethernet1 = ethernetBytes(1);
Qos::ServicePolicyKey const voice(Qos::mapQos, Qos::output, "voice");
// The wire form of the key above: map type 1, direction 1, then the name. It must be changed
// together with `voice`.
Body const voiceBytes = Body().u32(1).u32(1).string("voice");

/// The orphan record of the entity that `tap` publishes, whose constructor arguments are
/// `arguments`.
template <class T>
Record orphanOf(Tap<T>& tap, char const* type, Body const& arguments) {
  return orphanRecord({type}, arguments, tap.id);
}

// Has the sender write the orphan record on demand and takes the first record out. Earlier records
// must have been taken by then, or one of them would be returned instead; with no record at all,
// at(0) throws.
template <class T>
Record sentOrphan(Tap<T>& tap) {
  tap.sender().doSerializeOrphan();
  return tap.sent().at(0);
}

// One named step of a test. The expected records are returned along with the sent ones because
// they contain the tap's id, which exists only once the step has built its tap.
struct Case {
  char const* what;
  /// Makes its changes and returns what was sent and what should have been.
  std::function<std::pair<Records, Records>()> run;
};

void check(std::initializer_list<Case> cases) {
  for (Case const& each : cases) {
    // A mismatch does not stop the loop, so the remaining cases still run; the name in the message
    // tells which one differed.
    auto const [sent, expected] = each.run();
    EXPECT_EQ(sent, expected) << each.what;
  }
}

TEST(ConfigRecords, ABindingSendsItsInterfacesItsTimeAndItsKey) {
  check({
      {"intfIds",
       [] {
         Tap tap(Qos::servicePolicyConfigFactory(voice));
         // A stored false is an entry like any other: it is sent with a value byte of 0, while the
         // removal after it has the name alone.
         tap.source->intfIdsIs("Ethernet1", false);
         tap.source->intfIdsDel("Ethernet1");
         return std::pair{tap.sent(),
                          Records{{tap.id, 259, ethernet1.u8(0)}, {tap.id, -259, ethernet1}}};
       }},
      {"clearCountersTime",
       [] {
         Tap tap(Qos::servicePolicyConfigFactory(voice));
         tap.source->clearCountersTimeIs(-2.0);
         // The time travels as the bits of an IEEE double. For -2.0 the sign bit is set, the
         // exponent field is 0x400 and the fraction is zero, which gives 0xC000000000000000.
         return std::pair{tap.sent(), Records{{tap.id, 260, Body().u64(0xC000000000000000)}}};
       }},
      {"orphan",
       [] {
         Tap tap(Qos::servicePolicyConfigFactory(voice));
         // The binding's single constructor argument is its key, so the orphan record holds the
         // same bytes as a creation record for that key.
         return std::pair{Records{sentOrphan(tap)},
                          Records{orphanOf(tap, "Qos::ServicePolicyConfig", voiceBytes)}};
       }},
  });
}

TEST(ConfigRecords, AProfileSendsItsSettingsItsBindingAndItsName) {
  check({
      {"settings",
       [] {
         Tap tap(Qos::qosProfileFactory("gold"));
         tap.source->fabricPfcDlbIs(9);
         tap.source->trustModeIs(Qos::untrusted);
         tap.source->defaultCosIs(5);
         tap.source->defaultDscpIs(46);
         tap.source->shapeRateIs({5000, Qos::shapeRatePps});
         // The records follow the order of the calls. The first value is a plain number with a
         // fixed size; the others are nominal, an enumerator or a structure. The shape rate is
         // sent as its number, 5000, and then its unit, 1.
         return std::pair{tap.sent(), Records{fixedRecord(tap.id, 261, Body().u8(9)),
                                              {tap.id, 262, Body().u32(2)},
                                              {tap.id, 263, Body().u8(5)},
                                              {tap.id, 264, Body().u8(46)},
                                              {tap.id, 265, Body().u32(5000).u32(1)}}};
       }},
      {"servicePolicyConfig",
       [] {
         Tap tap(Qos::qosProfileFactory("gold"));
         U64 const child = tap.idOf(tap.source->servicePolicyConfigIs(voice));
         // Keeps the creation record and drops whatever the new child sent about itself. This also
         // empties the stream, so that the removal is the first record of the next batch.
         Records sent{tap.sent().at(0)};
         tap.source->servicePolicyConfigDel();
         sent.push_back(tap.sent().at(0));
         // The creation carries the binding's full key, but the removal is empty: a profile holds
         // a single binding, so the attribute number is enough to identify it.
         return std::pair{sent, Records{creationRecord(tap.id, 260, voiceBytes, child),
                                        {tap.id, -260, Body(), false, 0}}};
       }},
      {"orphan",
       [] {
         Tap tap(Qos::qosProfileFactory("gold"));
         return std::pair{Records{sentOrphan(tap)},
                          Records{orphanOf(tap, "Qos::QosProfile", Body().string("gold"))}};
       }},
  });
}

TEST(ConfigRecords, ASlotCreatesItsProfileByNameAndDeletesItWithAnEmptyRecord) {
  Tap tap(Qos::qosProfileConfigFactory("gold"));
  // The slot is called "gold" and its profile "silver", so the name in the record can only be the
  // profile's own.
  U64 const child = tap.idOf(tap.source->qosProfileIs("silver"));
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, 258, Body().string("silver"), child));
  tap.source->qosProfileDel();
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -258, Body(), false, 0}}));
  EXPECT_EQ(sentOrphan(tap), orphanOf(tap, "Qos::QosProfileConfig", Body().string("gold")));
}

TEST(ConfigRecords, ADirectorySendsItsSlotsAndItsAssignmentsByKey) {
  Tap tap(Qos::qosProfileConfigDirFactory("profiles"));
  U64 const slot = tap.idOf(tap.source->configIs("gold"));
  // The new slot holds no profile, as every new one does.
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 258, Body().string("gold"), slot),
                                 fixedRecord(slot, -258)}));
  tap.source->configDel("gold");
  // A keyed collection has to say which entry goes, so this removal carries the name, unlike the
  // empty one of a slot's single profile.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -258, Body().string("gold")}}));

  // The slot "gold" was deleted just above, and the assignment to it is accepted all the same: the
  // map stores a name and does not require such a slot.
  tap.source->intfToProfileMapIs("Ethernet1", "gold");
  tap.source->intfToProfileMapDel("Ethernet1");
  EXPECT_EQ(tap.sent(),
            (Records{{tap.id, 259, ethernet1.string("gold")}, {tap.id, -259, ethernet1}}));
  EXPECT_EQ(sentOrphan(tap), orphanOf(tap, "Qos::QosProfileConfigDir", Body().string("profiles")));
}

/// The ids of the same settings in either root.
struct Ids {
  // The ids are filled in by position from the lists in the test below, so a field that is moved
  // or inserted here needs the same change in both lists.
  int pfcGlobalEnabled, watchdogTimeout, watchdogRecoveryCfg, watchdogAction,
      watchdogNonDisruptivePriorities, dscpToTcMap, cosRewriteEnabled, globalEcnConfig,
      ecnDelayThreshold, intfConfig, servicePolicyConfig;
};

// Runs the same changes on either root type. First each plain setting gets a root of its own, then
// the ECN child, the binding and the interface are created and removed on one shared root, and
// last the root's orphan record is checked.
template <class Root>
void checkRootRecords(Ids const& ids, char const* type) {
  using Setter = void (*)(Root&);
  // Both members are plain function pointers, so the lambdas in the table can capture nothing and
  // receive the root, its id and the attribute ids as parameters.
  struct Scalar {
    Setter change;
    Record (*expected)(U64 root, Ids const&);
  };
  Scalar const scalars[] = {
      {[](Root& root) { root.pfcGlobalEnabledIs(false); },
       [](U64 root, Ids const& ids) {
         return fixedRecord(root, ids.pfcGlobalEnabled, Body().u8(0));
       }},
      {[](Root& root) { root.watchdogTimeoutIs(0.5); },
       [](U64 root, Ids const& ids) {
         // 0.5 as the bits of a double: exponent field 0x3FE and a zero fraction.
         return Record{root, ids.watchdogTimeout, Body().u64(0x3FE0000000000000)};
       }},
      {[](Root& root) { root.watchdogRecoveryCfgIs(Pfc::WatchdogRecoveryConfig(1.5, true)); },
       [](U64 root, Ids const& ids) {
         // Two fields in one record: 1.5 as the bits of a double, then the flag as one byte.
         return Record{root, ids.watchdogRecoveryCfg, Body().u64(0x3FF8000000000000).u8(1)};
       }},
      {[](Root& root) { root.watchdogActionIs(Pfc::WatchdogAction(0)); },
       [](U64 root, Ids const& ids) {
         return Record{root, ids.watchdogAction, Body().u32(0)};
       }},
      {[](Root& root) { root.watchdogNonDisruptivePrioritiesIs(0x83); },
       [](U64 root, Ids const& ids) {
         return fixedRecord(root, ids.watchdogNonDisruptivePriorities, Body().u8(0x83));
       }},
      {[](Root& root) { root.dscpToTcMapIs(64, 7); },
       [](U64 root, Ids const& ids) {
         // The index comes before the value. 64 is the invalid DSCP, and the map has a slot for it
         // too.
         return Record{root, ids.dscpToTcMap, Body().u8(64).u8(7)};
       }},
      {[](Root& root) { root.cosRewriteEnabledIs(Qos::rewriteDisabled); },
       [](U64 root, Ids const& ids) {
         return Record{root, ids.cosRewriteEnabled, Body().u32(2)};
       }},
      {[](Root& root) {
         root.ecnDelayThresholdIs({Qos::ecnDelayThresholdNs, 0x10203});
       },
       [](U64 root, Ids const& ids) {
         // The unit comes first, with nanoseconds as 0, and then the number, whose three differing
         // low bytes would show a wrong byte order.
         return Record{root, ids.ecnDelayThreshold, Body().u32(0).u32(0x10203)};
       }},
  };
  for (Scalar const& each : scalars) {
    // A new root for each setting means that the comparison also proves that a change sends one
    // record and nothing else.
    Tap tap(Ptr<Root>(new Root("config")));
    each.change(*tap.source);
    Record const expected = each.expected(tap.id, ids);
    // The rows have no names, so the root type and attribute number identify the one that failed.
    EXPECT_EQ(tap.sent(), Records{expected}) << type << ' ' << expected.attribute;
  }

  Tap tap(Ptr<Root>(new Root("config")));
  U64 const ecn = tap.idOf(tap.source->globalEcnConfigIs(10, 20, Qos::kbytes, 50));
  // The creation record on the root holds the four arguments: 10, 20, the unit as 1, and 50. The
  // child then sends a further attribute under its own id.
  EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, ids.globalEcnConfig,
                                                Body().u32(10).u32(20).u32(1).u8(50), ecn),
                                 {ecn, 262, Body().u32(0)}}))
      << type;
  tap.source->globalEcnConfigDel();
  // The root has one ECN child, so its removal needs no key and is an empty record of fixed size.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -ids.globalEcnConfig, Body(), false, 0}})) << type;

  U64 const binding = tap.idOf(tap.source->servicePolicyConfigIs(voice));
  // Only the first record is compared here, since the new binding goes on to send records of its
  // own.
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, ids.servicePolicyConfig, voiceBytes, binding))
      << type;
  tap.source->servicePolicyConfigDel(voice);
  // Bindings are keyed by the whole policy key, so the removal repeats map type, direction and
  // name.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -ids.servicePolicyConfig, voiceBytes}})) << type;

  U64 const intf = tap.idOf(tap.source->intfConfigIs("Ethernet1"));
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, ids.intfConfig, ethernet1, intf)) << type;
  tap.source->intfConfigDel("Ethernet1");
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -ids.intfConfig, ethernet1}})) << type;

  // The comparison just above has emptied the stream, as sentOrphan needs.
  EXPECT_EQ(sentOrphan(tap), orphanOf(tap, type, Body().string("config")));
}

TEST(ConfigRecords, EachRootSendsItsSettingsInTheirOwnForms) {
  // The numbers follow the order of the fields in Ids: 260 is pfcGlobalEnabled and 259, the last,
  // servicePolicyConfig. The roots number their attributes separately: 262 is the watchdog
  // recovery setting here but the policy bindings in Qos::Input::Config.
  checkRootRecords<Qos::Config>({260, 261, 262, 263, 265, 268, 273, 275, 276, 258, 259},
                                "Qos::Config");
  checkRootRecords<Qos::Input::Config>({271, 275, 276, 277, 279, 264, 269, 272, 273, 260, 262},
                                       "Qos::Input::Config");
}

TEST(ConfigRecords, ASourceSendsItsPrioritiesAsPlainNumbers) {
  Tap tap(Qos::Input::configFactory("cli"));
  // Four different bytes, so that a wrong byte order or a cut-off number would show.
  tap.source->configPriorityIs(0x1020304);
  tap.source->intfConfigPriorityIs(7);
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 259, Body().u32(0x1020304)),
                                 fixedRecord(tap.id, 261, Body().u32(7))}));
}

// ---- Input

TEST(ConfigRecords, ADirectoryTakesSlotsAndAssignmentsByKey) {
  Tap tap(Qos::qosProfileConfigDirFactory("profiles"));
  // Forged records go straight to the mirror. The slot has no counterpart at the source, so its
  // creation uses an id that belongs to no entity.
  tap.forge({creationRecord(tap.id, 258, Body().string("gold"), unusedId),
             {tap.id, 259, ethernet1.string("gold")}});
  ASSERT_TRUE(tap.copy->config("gold"));
  EXPECT_EQ(tap.copy->intfToProfileMap("Ethernet1"), "gold");

  // Removing what is absent is no fault.
  tap.forge({{tap.id, -258, Body().string("gold")},
             {tap.id, -259, ethernet1},
             {tap.id, -258, Body().string("gold")},
             {tap.id, -259, ethernet1}});
  // The link is still up after each removal was repeated, so a peer may delete the same key twice.
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->config("gold"));
  EXPECT_TRUE(tap.copy->intfToProfileMap().empty());
}

TEST(ConfigRecords, ASlotTakesAProfileOfAnyNameAndAnEmptyDeletion) {
  Tap tap(Qos::qosProfileConfigFactory("gold"));
  // The mirror takes the profile's name from the record and does not compare it with the slot's,
  // "gold".
  tap.forge({creationRecord(tap.id, 258, Body().string("silver"), unusedId)});
  ASSERT_TRUE(tap.copy->qosProfile());
  EXPECT_EQ(tap.copy->qosProfile()->name(), "silver");
  tap.forge({{tap.id, -258, Body(), false, 0}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->qosProfile());
}

TEST(ConfigRecords, ABindingTakesAStoredFalseAndIgnoresTheRemovalOfAnAbsentInterface) {
  Tap tap(Qos::servicePolicyConfigFactory(voice));
  // The first record removes an interface before one was ever added; the two after it show that
  // the link goes on.
  tap.forge({{tap.id, -259, ethernet1},
             {tap.id, 259, ethernet1.u8(0)},
             {tap.id, 260, Body().u64(0xC000000000000000)}});
  EXPECT_EQ(tap.far.error(), "");
  // The size shows that the false read next is a stored entry and not the answer for a missing
  // one.
  EXPECT_EQ(tap.copy->intfIds().size(), 1u);
  EXPECT_FALSE(tap.copy->intfIds("Ethernet1"));
  EXPECT_EQ(tap.copy->clearCountersTime(), -2.0);
}

TEST(ConfigRecords, AProfileKeepsAnUnknownTrustModeButRefusesAClassOutOfRange) {
  Tap tap(Qos::qosProfileFactory("gold"));
  // 9 is no trust mode, but as a plain attribute it is stored as it is and counted as unknown, and
  // the link stays up.
  tap.forge({creationRecord(tap.id, 260, voiceBytes, unusedId), {tap.id, 262, Body().u32(9)}});
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->trustMode(), Qos::TrustMode(9));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 1u);
  ASSERT_TRUE(tap.copy->servicePolicyConfig());
  EXPECT_EQ(tap.copy->servicePolicyConfig()->key(), voice);

  // The removal takes effect, which shows that the unknown enumerator before it did no harm to the
  // link.
  tap.forge({{tap.id, -260, Body(), false, 0}});
  EXPECT_FALSE(tap.copy->servicePolicyConfig());
  // A class of service is a checked number, not an enumerator: 8 is the highest accepted, as the
  // invalid value, so 9 ends the link.
  tap.forge({{tap.id, 263, Body().u8(9)}});
  EXPECT_THAT(tap.far.error().c_str(),
              testing::HasSubstr("Cos::value < Cos::min or > Cos::invalid"));
  // The refused 9 was not stored; the mirror still has the 8 that a new profile starts with.
  EXPECT_EQ(tap.copy->defaultCos(), Qos::Cos(8));
}

TEST(ConfigRecords, APolicyKeyWithAnUnknownEnumeratorEndsTheLink) {
  struct Case {
    Body key;
    char const* error;
  };
  // The first row has a bad map type, 7, with a good direction, and the second a good map type
  // with a bad direction, 2, so each error can come from one field alone.
  Case const cases[] = {{Body().u32(7).u32(0).string("voice"), "MapType"},
                        {Body().u32(1).u32(2).string("voice"), "Direction"}};
  for (Case const& each : cases) {
    Tap tap(Qos::configFactory("config"));
    tap.forge({creationRecord(tap.id, 259, each.key, unusedId)});
    EXPECT_THAT(tap.far.error().c_str(), testing::HasSubstr(each.error));
    // An unknown enumerator is tolerated as an attribute's value but not inside a key: no binding
    // is created under it.
    EXPECT_TRUE(tap.copy->servicePolicyConfig().empty()) << each.error;
  }
}

TEST(ConfigRecords, ASlotRecordChecksItsIndexAndItsValueAndTakesTheSentinels) {
  using Config = Qos::Config;
  // One forged record and its outcome: either a text that the link's error must contain, or a way
  // to read the slot back.
  struct Case {
    int attribute;
    int index;
    int value;
    /// Empty if the slot takes the value.
    char const* error;
    /// The number in the slot afterwards.
    unsigned (*slot)(Config&);
  };
  // The accepted rows use the invalid values themselves, as index (8, 64, 16) or as value (16).
  // The refused rows go one beyond a limit, four of them in the value and the one with index 17 in
  // the index. Those rows leave `slot` null.
  Case const cases[] = {
      {267, 8, 2, "", [](Config& root) { return unsigned{root.cosToTcMap(8).value()}; }},
      {268, 64, 3, "", [](Config& root) { return unsigned{root.dscpToTcMap(64).value()}; }},
      {271, 16, 15, "", [](Config& root) { return unsigned{root.tcToTxQueueMap(16).value()}; }},
      {272, 3, 16, "", [](Config& root) { return unsigned{root.tcToMcTxQueueMap(3).value()}; }},
      {268, 65, 3, "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
      {271, 0, 17, "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid not allowed"},
      {272, 17, 1, "TrafficClass::value < TrafficClass::min or > TrafficClass::invalid"},
      {269, 1, 9, "Cos::value < Cos::min or > Cos::invalid not allowed"},
      {270, 1, 65, "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
  };
  for (Case const& each : cases) {
    Tap tap(Qos::configFactory("config"));
    // Index and value are one byte each, the index first, whichever map the attribute number
    // selects.
    Record const record{tap.id, each.attribute, Body().u8(each.index).u8(each.value)};
    SCOPED_TRACE(record);
    tap.forge({record});
    if (*each.error) {
      EXPECT_THAT(tap.far.error().c_str(), testing::HasSubstr(each.error));
      // Needed because a refused row has no `slot` function to call below.
      continue;
    }
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(each.slot(*tap.copy), unsigned(each.value));
  }
}

TEST(ConfigRecords, AClosingSweepsOnlyWhatItsOpeningMarked) {
  // The source holds three priorities, a binding and an ECN child, all mirrored when the tap is
  // made. The transcript starts after that, so it hears only what the forged records cause.
  auto const source = Qos::Input::configFactory("cli");
  for (Kiv::U8 const priority : {1, 2, 3}) source->hwMonitoredPriIs(priority, true);
  source->servicePolicyConfigIs(voice);
  source->globalEcnConfigIs(10, 20, Qos::kbytes, 50);
  Tap tap(source);
  auto const heard = Transcript::of(tap.copy);

  // A closing without an opening deletes no entry, nor a child that has its adapter.
  tap.forge({markerRecord(tap.id, 280, Marker::close), markerRecord(tap.id, 262, Marker::close)});
  EXPECT_EQ(tap.copy->hwMonitoredPri().size(), 3u);
  EXPECT_EQ(tap.copy->servicePolicyConfig().size(), 1u);

  // The pass over 280 confirms priority 2 alone, so its closing deletes 1 and 3. The pass over
  // 272, the ECN child, confirms nothing, and yet that child stays, as the last check shows.
  tap.forge({markerRecord(tap.id, 280, Marker::open), fixedRecord(tap.id, 280, Body().u8(2).u8(1)),
             markerRecord(tap.id, 280, Marker::close), markerRecord(tap.id, 272, Marker::open),
             markerRecord(tap.id, 272, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  // Priority 2 arrived with the value it already had, so it was confirmed without a notification.
  EXPECT_THAT(heard->take(), ElementsAre("hwMonitoredPri[1]", "hwMonitoredPri[3]"));
  EXPECT_EQ(tap.copy->hwMonitoredPri().size(), 1u);
  EXPECT_TRUE(tap.copy->hwMonitoredPri(2));
  EXPECT_TRUE(tap.copy->globalEcnConfig());
}

TEST(ConfigRecords, ADirectoryKeepsWhatARunningPassConfirmsThoughItChangesNothing) {
  auto const dir = Qos::qosProfileConfigDirFactory("profiles");
  dir->configIs("gold");
  dir->configIs("silver");
  dir->intfToProfileMapIs("Ethernet1", "gold");
  dir->intfToProfileMapIs("Ethernet2", "");
  // The mirror starts out with both slots and both assignments, so the passes below have entries
  // to confirm and entries to sweep.
  Tap tap(dir);
  auto const heard = Transcript::of(tap.copy);

  // The two passes overlap: both are opened before either is closed, so each attribute must keep
  // its own marks. "gold" is announced with its real id, as a source that resends would do.
  tap.forge({markerRecord(tap.id, 258, Marker::open),
             markerRecord(tap.id, 259, Marker::open),
             creationRecord(tap.id, 258, Body().string("gold"), tap.idOf(dir->config("gold"))),
             {tap.id, 259, ethernet1.string("gold")},
             markerRecord(tap.id, 258, Marker::close),
             markerRecord(tap.id, 259, Marker::close)});
  EXPECT_EQ(tap.far.error(), "");
  // Just the two sweeps are heard, in the order of the closings. The confirmed entries are
  // unchanged and so cause no notification, but the pass must still count them as seen or they
  // would be swept as well.
  EXPECT_THAT(heard->take(), ElementsAre("config['silver']", "intfToProfileMap['Ethernet2']"));
  EXPECT_TRUE(tap.copy->config("gold"));
  EXPECT_FALSE(tap.copy->config("silver"));
  EXPECT_EQ(tap.copy->intfToProfileMap().size(), 1u);
  EXPECT_EQ(tap.copy->intfToProfileMap("Ethernet1"), "gold");
}

}  // namespace
}  // namespace Testing
