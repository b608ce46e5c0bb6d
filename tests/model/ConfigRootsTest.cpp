// `Qos::Config` and `Qos::Input::Config`: the same settings under different ids.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Transcript.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using testing::ElementsAre;

// Each test below runs once per root type, on a fresh root named "config". The base class depends
// on the type parameter, so test bodies must reach the member as `this->root`.
template <class Root>
class ConfigRoot : public testing::Test {
 protected:
  Kiv::Ptr<Root> root = new Root("config");
};

using BothRoots = testing::Types<Qos::Config, Qos::Input::Config>;
// GoogleTest calls `GetName` for each type and ends the suite's name with the result, so a failure
// reads `ConfigRoot/Resolved` or `ConfigRoot/Source` instead of a bare index.
struct RootNames {
  template <class Root>
  static std::string GetName(int) {
    return std::is_same_v<Root, Qos::Config> ? "Resolved" : "Source";
  }
};
TYPED_TEST_SUITE(ConfigRoot, BothRoots, RootNames);

TYPED_TEST(ConfigRoot, StartsWithFlowControlAndVerificationOn) {
  auto const& root = this->root;
  EXPECT_TRUE(root->pfcGlobalEnabled());
  EXPECT_TRUE(root->hwConfigVerificationEnabled());
  EXPECT_FALSE(root->dscpRewriteEnabled());
  EXPECT_EQ(root->cosRewriteEnabled(), Qos::rewriteInvalid);
  EXPECT_EQ(root->watchdogAction(), 1);
  EXPECT_EQ(root->watchdogRecoveryCfg(), Pfc::WatchdogRecoveryConfig(0.0, false));
  // An unset threshold is a value of its own, not an absence: the invalid unit with 100000001, the
  // largest number that the threshold type accepts.
  EXPECT_EQ(root->ecnDelayThreshold(),
            Qos::EcnDelayThreshold(Qos::ecnDelayThresholdInvalidUnit, 100000001));
  EXPECT_FALSE(root->globalEcnConfig());
}

TYPED_TEST(ConfigRoot, HasSixMappingTablesWithNothingMapped) {
  struct Table {
    char const* name;
    std::size_t slots;
    char const* element;
    char const* unmapped;
    char const* indexName;
  };
  // An unmapped slot holds a sentinel of the element's type. `tcToDscpMap`, for one, has slots 0
  // to 16, each reading 64 until it is mapped.
  Table const tables[] = {
      {"cosToTcMap", 9, "TrafficClass", "16", "kivIndex"},
      {"dscpToTcMap", 65, "TrafficClass", "16", "kivIndex1"},
      {"tcToCosMap", 17, "Cos", "8", "kivIndex"},
      {"tcToDscpMap", 17, "Dscp", "64", "kivIndex"},
      {"tcToTxQueueMap", 17, "TxQueueId", "16", "kivIndex"},
      {"tcToMcTxQueueMap", 17, "TxQueueId", "16", "kivIndex"},
  };
  Handle const handle = handleOf(this->root);
  for (Table const& table : tables) {
    SCOPED_TRACE(table.name);
    std::vector<Entry> const slots = entriesOf(handle, *handle->type()->attr(table.name));
    // An array lists its unmapped slots too, so the count is that of the whole table even on a new
    // root.
    EXPECT_EQ(slots.size(), table.slots);
    for (Entry const& slot : slots) {
      EXPECT_EQ(slot.value->type()->name(), table.element);
      EXPECT_EQ(slot.value->strRep(), table.unmapped);
    }
    // `get` is applied without an index, and the exception carries the name of the missing
    // parameter. That name is `kivIndex1` for `dscpToTcMap` alone.
    EXPECT_EQ(thrown<Kiv::TypeException>([&] { apply(handle, table.name, Op::get); }),
              table.indexName);
  }
}

TYPED_TEST(ConfigRoot, NamesTheKeyThatACollectionMisses) {
  std::pair<char const*, char const*> const collections[] = {
      {"intfConfig", "intfId"}, {"servicePolicyConfig", "key"}, {"hwMonitoredPri", "kiv_index"}};
  Handle const handle = handleOf(this->root);
  for (auto const& [collection, key] : collections) {
    for (int const code : {Op::get, Op::contains, Op::del}) {
      EXPECT_EQ(thrown<Kiv::TypeException>([&] { apply(handle, collection, code); }), key)
          << collection << ' ' << code;
    }
  }
}

TYPED_TEST(ConfigRoot, KeepsAnActionOrRewriteModeFromThePeerThatIsNoEnumerator) {
  Tap<TypeParam> tap(this->root);
  // The ids are looked up by name because they differ between the roots: `watchdogAction` is 263
  // in one and 277 in the other.
  auto const idOf = [](char const* name) { return TypeParam::_fwkType()->attr(name)->id(); };
  tap.forge({{tap.id, idOf("watchdogAction"), Body().u32(9)},
             {tap.id, idOf("cosRewriteEnabled"), Body().u32(7)}});
  // Neither number ends the link. The mirror keeps 9 and 7 as they came and counts each as an
  // unknown enumerator, hence 2 below.
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->watchdogAction(), Pfc::WatchdogAction(9));
  EXPECT_EQ(tap.copy->cosRewriteEnabled(), Qos::RewriteEnableMode(7));
  EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2u);
}

TYPED_TEST(ConfigRoot, ReplacesTheEcnProfileOnlyIfAnArgumentDiffers) {
  auto const& root = this->root;
  auto const first = root->globalEcnConfigIs(10, 20, Qos::kbytes, 50);
  // The weight is not among the arguments that identify a profile. Setting it to 9 shows below
  // whether a profile was kept or made anew.
  first->weightIs(9);
  // The transcript starts after the first profile is in place, so it hears only what the later
  // calls cause.
  auto const heard = Transcript::of(root);

  EXPECT_EQ(root->globalEcnConfigIs(10, 20, Qos::kbytes, 50).ptr(), first.ptr());
  EXPECT_EQ(root->changeCount(), 2u);

  auto const second = root->globalEcnConfigIs(10, 20, Qos::kbytes, 51);
  // One replacement moves the count by two, from 2 to 4, yet the listener hears the attribute
  // once.
  EXPECT_EQ(root->changeCount(), 4u);
  EXPECT_THAT(heard->take(), ElementsAre("globalEcnConfig"));
  // The replaced profile loses its parent but lives on through `first`, so its weight can still be
  // compared. The new profile does not inherit the 9.
  EXPECT_FALSE(first->parent());
  EXPECT_NE(second->weight(), first->weight());
}

TYPED_TEST(ConfigRoot, HoldsABindingForEachTypeDirectionAndPolicy) {
  for (Qos::ServicePolicyKey const& key : {
           Qos::ServicePolicyKey(Qos::mapQos, Qos::input, "voice"),
           Qos::ServicePolicyKey(Qos::mapQos, Qos::input, "video"),
           // These two have the same hash.
           Qos::ServicePolicyKey(Qos::mapQos, Qos::output, "voice"),
           Qos::ServicePolicyKey(Qos::mapControlPlane, Qos::input, "voice"),
       }) {
    auto const binding = this->root->servicePolicyConfigIs(key);
    EXPECT_EQ(binding->key(), key);
    EXPECT_EQ(binding->name(), "");
  }
  // The policy name "voice" occurs in three keys and two keys share a hash, so four entries show
  // that the whole key is compared.
  EXPECT_EQ(this->root->servicePolicyConfig().size(), 4u);
}

TYPED_TEST(ConfigRoot, GivesOnlyRecordsOfPlainNumbersAFixedSize) {
  auto const& root = this->root;
  Wire wire(root);
  // The first walk must be carried over before measuring, or `fixedSize` would read one of its
  // records instead of the change made last.
  wire.settle();
  // Reads the header of the next record in the near end's output, then settles the link so that
  // the next call meets only the next change. It gives the body's size, or nothing if the record
  // is of variable size.
  auto const fixedSize = [&]() -> std::optional<Kiv::U32> {
    Kiv::NboAttrLog::In in(wire.near.output());
    // A 32-bit word comes before the header and has to be read past first.
    in.nextU32();
    Kiv::NboAttrLog::MsgHeader const header = in.nextHeader();
    wire.settle();
    if (header.variableSize) return std::nullopt;
    return header.valueSize;
  };

  // An entry travels as its key and its flag, one byte each, so 2. Its removal carries the key
  // alone, so 1.
  root->hwMonitoredPriIs(3, false);
  EXPECT_EQ(fixedSize(), 2u);
  root->hwMonitoredPriDel(3);
  EXPECT_EQ(fixedSize(), 1u);
  // Being short does not make a record fixed: a slot's index and traffic class are also one byte
  // each, but they are wrapped number types and go as variable.
  root->cosToTcMapIs(3, 3);
  EXPECT_EQ(fixedSize(), std::nullopt);
  root->watchdogTimeoutIs(0.5);
  EXPECT_EQ(fixedSize(), std::nullopt);
}

TEST(ConfigRoots, NumberTheSameSettingsDifferently) {
  struct Ids {
    char const* name;
    int resolved;
    int source;
  };
  // No constant offset turns one id into the other: `watchdogAction` goes from 263 to 277, but
  // `cosToTcMap` from 267 to 263. Code that serves both roots has to look ids up by name.
  Ids const table[] = {
      {"intfConfig", 258, 260},
      {"servicePolicyConfig", 259, 262},
      {"pfcGlobalEnabled", 260, 271},
      {"watchdogTimeout", 261, 275},
      {"watchdogRecoveryCfg", 262, 276},
      {"watchdogAction", 263, 277},
      {"watchdogPollingInterval", 264, 278},
      {"watchdogNonDisruptivePriorities", 265, 279},
      {"hwMonitoredPri", 266, 280},
      {"cosToTcMap", 267, 263},
      {"dscpToTcMap", 268, 264},
      {"tcToCosMap", 269, 265},
      {"tcToDscpMap", 270, 266},
      {"tcToTxQueueMap", 271, 267},
      {"tcToMcTxQueueMap", 272, 268},
      {"cosRewriteEnabled", 273, 269},
      {"dscpRewriteEnabled", 274, 270},
      {"globalEcnConfig", 275, 272},
      {"ecnDelayThreshold", 276, 273},
      {"ecnAllowNonEct", 277, 274},
      {"hwConfigVerificationEnabled", 278, 281},
  };
  for (Ids const& ids : table) {
    SCOPED_TRACE(ids.name);
    auto const resolved = Qos::Config::_fwkType()->attr(ids.name);
    auto const source = Qos::Input::Config::_fwkType()->attr(ids.name);
    EXPECT_EQ(resolved->id(), ids.resolved);
    EXPECT_EQ(source->id(), ids.source);
    // The value and key types must agree even though the ids do not.
    EXPECT_EQ(source->attrType(), resolved->attrType());
    EXPECT_EQ(source->keyType(), resolved->keyType());
  }
}

TEST(ConfigRoots, ASourceAddsItsNameAndTwoPrioritiesOfAnyValue) {
  auto const source = Qos::Input::configFactory("cli");
  // The name given to the factory is not the agent's name, which starts empty.
  EXPECT_EQ(source->agentName(), "");
  EXPECT_EQ(source->configPriority(), 0u);
  EXPECT_EQ(source->intfConfigPriority(), 0u);

  Wire wire(source);
  source->configPriorityIs(7);
  // The largest 32-bit number has to arrive unchanged and uncounted, since a priority is a plain
  // number and not an enumerator.
  source->intfConfigPriorityIs(0xFFFFFFFF);
  wire.settle();
  EXPECT_EQ(wire.mirror<Qos::Input::Config>()->configPriority(), 7u);
  EXPECT_EQ(wire.mirror<Qos::Input::Config>()->intfConfigPriority(), 0xFFFFFFFFu);
  EXPECT_EQ(wire.far.demuxer().unknownEnums(), 0u);
}

TEST(RewriteEnableMode, HasThreeModesFoundOnlyByTheirExactNames) {
  char const* const names[] = {"rewriteInvalid", "rewriteEnabled", "rewriteDisabled"};
  for (Kiv::U32 number = 0; number < 3; ++number) {
    // `RewriteEnableModeInstance` takes a number or a name. Each name's position in the array is
    // its number, so both directions are checked against one list.
    EXPECT_EQ(stringValue(Qos::RewriteEnableModeInstance(number)), names[number]);
    EXPECT_EQ(Qos::RewriteEnableModeInstance(names[number]), Qos::RewriteEnableMode(number));
  }
  EXPECT_EQ(Qos::RewriteEnableMode(), Qos::rewriteInvalid);
  EXPECT_EQ(thrown<Kiv::RangeException>([] { Qos::RewriteEnableModeInstance(3u); }),
            "RewriteEnableMode");
  // Wrong case, a trailing space and the empty string are all refused, so a name is neither
  // trimmed nor folded.
  for (char const* name : {"RewriteEnabled", "rewriteenabled", "rewriteEnabled ", ""}) {
    EXPECT_EQ(thrown<Kiv::RangeException>([&] { Qos::RewriteEnableModeInstance(name); }),
              "RewriteEnableMode")
        << name;
  }
  // A plain conversion accepts 7 where the instance function would throw, and the text form then
  // shows the type and the number.
  EXPECT_EQ(valueToStrep(Qos::RewriteEnableMode(7)), "'RewriteEnableMode(7)'");
}

}  // namespace
}  // namespace Testing
