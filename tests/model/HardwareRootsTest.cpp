// What the model files choose for each of the hardware's types: defaults, ways of creation, names.

#include "support/Records.h"
#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Wire.h"

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <map>
#include <set>

namespace Testing {
namespace {

using namespace Qos;
using Kiv::handleOn;
using Kiv::Ptr;

using Defaults = std::map<std::string, Handle>;

/// Every scalar must start at its entry in `own`, or else at the default of its type.
void expectDefaults(Ptr<Kiv::Entity> const& entity, Defaults own) {
  Handle const handle = handleOf(entity);
  for (Kiv::KivAttr const* attribute : storedAttributes(*handle->type())) {
    if (attribute->keyType()) continue;
    Handle const value = entriesOf(handle, *attribute).front().value;
    if (!value) continue;
    std::string const name(attribute->name().view());
    auto const entry = own.extract(name);
    Handle const expected = entry ? entry.mapped() : value->type()->genericIf(nullptr, true);
    EXPECT_EQ(value->type(), expected->type()) << name;
    EXPECT_EQ(value->strRep().view(), expected->strRep().view()) << name;
  }
  EXPECT_THAT(own, testing::IsEmpty());
}

TEST(HardwareDefaults, OfHwStatus) {
  expectDefaults(
      hwStatusFactory("hw"),
      {{"coppOutCounterSupported", handleOn(true)},
       {"coppDropCounterSupported", handleOn(true)},
       {"portShapingSupported", handleOn(true)},
       {"cosRewriteSupported", handleOn(true)},
       {"globalEcnSupported", handleOn(true)},
       {"segmentUnitForQueueThresholdSupported", handleOn(true)},
       {"wrrSupported", handleOn(true)},
       {"numTcSupported", handleOn(U8{16})},
       {"numTxQueueSupported", handleOn(U8{16})},
       {"numMulticastQueueSupported", handleOn(U8{16})},
       {"numUnicastQueueSupported", handleOn(U8{16})},
       {"minTxQueueShapeRate", handleOn(ShapeRateVal(1))},
       {"minPortShapeRate", handleOn(ShapeRateVal(1))},
       {"maxShapeRateKbps", handleOn(ShapeRateVal(100'000'000))},
       {"maxShapeRatePps", handleOn(ShapeRateVal(150'000'000))},
       {"ecnSegmentSizeInBytes", handleOn(U32{1})},
       {"minEcnDelayThreshold",
        handleOn(EcnDelayThreshold(ecnDelayThresholdNs, EcnDelayThresholdValue(1)))},
       {"maxEcnDelayThreshold",
        handleOn(EcnDelayThreshold(ecnDelayThresholdNs, EcnDelayThresholdValue(100'000'000)))},
       {"minGuaranteedBwKbps", handleOn(GuaranteedBwVal(1))},
       {"maxGuaranteedBwKbps", handleOn(GuaranteedBwVal(150'000'000))},
       {"minGuaranteedBwPps", handleOn(GuaranteedBwVal(1))},
       {"maxGuaranteedBwPps", handleOn(GuaranteedBwVal(150'000'000))}});
}

TEST(HardwareDefaults, OfAclHwStatus) {
  expectDefaults(aclHwStatusFactory("acl"),
                 {{"coppOutCounterSupported", handleOn(true)},
                  {"coppDropCounterSupported", handleOn(true)},
                  {"policerInDefaultClassV4V6Supported", handleOn(true)},
                  {"coppHwStatusReportingSupported", handleOn(true)},
                  {"policeByteModeMinRateKbps", handleOn(U32{8})},
                  {"policeByteModeMaxRateKbps", handleOn(U32{200'000'000})},
                  {"policeByteModeMinBurstBytes", handleOn(U32{256})},
                  {"policeByteModeMaxBurstBytes", handleOn(U32{128'000'000})},
                  {"policePacketModeMinRatePps", handleOn(U32{1})},
                  {"policePacketModeMaxRatePps", handleOn(U32{256'000'000})},
                  {"policePacketModeMinBurstPackets", handleOn(U32{8})},
                  {"policePacketModeMaxBurstPackets", handleOn(U32{1'000'000})}});
}

struct Keyed {
  char const* name;
  char const* keyType;
  char const* valueType;
  /// What a reflective count answers: the slots of an array, the entries of anything else.
  U32 count;
  /// The value of every slot that a walk visits; none for an empty collection.
  char const* unset;
  /// What a reflective read without a key names.
  char const* indexName;
};

/// Every keyed attribute of `entity`, and only those, must be as `expected` says.
void expectKeyedAttributes(Ptr<Kiv::Entity> const& entity, std::vector<Keyed> const& expected) {
  Handle const handle = handleOf(entity);
  std::vector<std::string> keyed;
  for (Kiv::KivAttr const* attribute : storedAttributes(*handle->type())) {
    if (attribute->keyType()) keyed.emplace_back(attribute->name().view());
  }
  std::vector<std::string> named;
  for (Keyed const& each : expected) {
    SCOPED_TRACE(each.name);
    named.emplace_back(each.name);
    Kiv::Ptr<Kiv::KivAttr const> const attribute = handle->type()->attr(each.name);
    ASSERT_TRUE(attribute);
    EXPECT_EQ(attribute->keyType()->fullName().view(), each.keyType);
    EXPECT_EQ(attribute->attrType()->fullName().view(), each.valueType);
    EXPECT_EQ(Kiv::valueOf<U32>(apply(handle, each.name, Op::count)), each.count);
    std::vector<Entry> const entries = entriesOf(handle, *attribute);
    EXPECT_EQ(entries.size(), each.unset ? each.count : 0U);
    std::set<std::string> values;
    for (Entry const& entry : entries) values.emplace(entry.value->strRep().view());
    EXPECT_EQ(values, each.unset ? std::set<std::string>{each.unset} : std::set<std::string>{});
    EXPECT_EQ(thrown<Kiv::TypeException>([&] { apply(handle, each.name, Op::get); }),
              each.indexName);
  }
  EXPECT_EQ(keyed, named);
  EXPECT_EQ(entity->accessCount(), 0U);
}

TEST(HardwareDefaults, KeyedAttributesOfHwStatusStartEmptyOrUnset) {
  expectKeyedAttributes(
      hwStatusFactory("hw"),
      {{"coppStaticClass", "Qos::ClassMapCpStaticType", "Qos::CoppStaticClass", 0, nullptr,
        "classStaticType"},
       {"pmapType", "Qos::MapType", "Qos::PolicyMapTypeHwStatus", 0, nullptr, "type"},
       {"cliTxQueueToHwTxQueue", "Qos::TxQueue", "Qos::HwTxQueue", 0, nullptr, "txQueue"},
       // A walk skips the empty slots.
       {"hwTxQueue", "Qos::TxQueueId", "Qos::HwTxQueue", 17, nullptr, "kivIndex"},
       {"isSchGroupConfigurable", "U8", "bool", 0, nullptr, "kiv_index"},
       {"hwShapeRates", "Ovrix::IntfId", "Qos::HwShapeRate", 0, nullptr, "intfId"},
       {"defaultCosToTcMap", "Qos::Cos", "Qos::TrafficClass", 9, "16", "kivIndex"},
       {"defaultDscpToTcMap", "Qos::Dscp", "Qos::TrafficClass", 65, "16", "kivIndex1"},
       {"defaultTcToCosMap", "Qos::TrafficClass", "Qos::Cos", 17, "8", "kivIndex"},
       {"defaultTcToDscpMap", "Qos::TrafficClass", "Qos::Dscp", 17, "64", "kivIndex"},
       {"defaultTcToTxQueueMap", "Qos::TrafficClass", "Qos::TxQueueId", 17, "16", "kivIndex"},
       {"defaultTcToMcTxQueueMap", "Qos::TrafficClass", "Qos::TxQueueId", 17, "16", "kivIndex"},
       {"hwGuaranteedBw", "Ovrix::IntfId", "Qos::HwGuaranteedBw", 0, nullptr, "intfId"}});
}

TEST(HardwareDefaults, KeyedAttributesOfAclHwStatusStartEmptyAndItsPolicyMapAbsent) {
  auto const acl = aclHwStatusFactory("acl");
  expectKeyedAttributes(
      acl,
      {{"policyQosActionsSupported", "Qos::ActionType", "bool", 0, nullptr, "kiv_index"},
       {"defaultNamedPolicerStatus", "Kiv::Name", "Qos::NamedPolicerStatus", 0, nullptr, "name"},
       {"coppStaticClass", "Qos::ClassMapCpStaticType", "Qos::CoppStaticClass", 0, nullptr,
        "classStaticType"}});
  EXPECT_FALSE(acl->defaultPdpPmapCfg());
}

TEST(HardwareDefaults, SlicesStartAsSuccessfulThoughTheEnumerationStartsAsFailed) {
  Handle const success = handleOn(hwPrgmSuccess);
  expectDefaults(sliceHwStatusFactory("slice"), {{"dscpToCosRewriteEnabled", handleOn(true)},
                                                 {"cosToDscpRewriteEnabled", handleOn(true)},
                                                 {"status", success}});
  expectDefaults(aclSliceHwStatusFactory("slice"), {{"status", success}});
  expectDefaults(hwProgrammingVersionAndStatusFactory(wred),
                 {{"featureName", handleOn(wred)}, {"hwProgrammingStatus", success}});
  EXPECT_EQ(Kiv::valueOf<HwProgrammingStatus>(success->type()->genericIf(nullptr, true)),
            hwPrgmFail);
}

TEST(HardwareTypes, AFactoryAndCreationByNameAreIndependent) {
  Handle const name = Kiv::argumentList(Kiv::Name("made"));
  Handle const interface = Kiv::argumentList(Ovrix::IntfId("Ethernet1"));
  TxQueue const queue;
  struct {
    Kiv::KivType* type;
    Handle arguments;
    bool factory;
    bool byName;
  } const cases[] = {
      {HwStatus::_fwkType(), name, true, true},
      {AclHwStatus::_fwkType(), name, true, true},
      {SliceHwStatus::_fwkType(), name, true, true},
      {AclSliceHwStatus::_fwkType(), name, true, true},
      {Shadow::_fwkType(), name, false, true},
      {SliceStatusBase::_fwkType(), name, false, false},
      {HwProgrammingVersionAndStatus::_fwkType(), Kiv::argumentList(wred), true, false},
      {HwTxQueue::_fwkType(), Kiv::argumentList(TxQueueId(1), queue, U8{0}), true, false},
      {TxQueueHwShapeRate::_fwkType(), Kiv::argumentList(queue, ShapeRate()), true, false},
      {TxQueueHwGuaranteedBw::_fwkType(), Kiv::argumentList(queue, GuaranteedBw()), true, false},
      {HwShapeRate::_fwkType(), interface, false, false},
      {HwGuaranteedBw::_fwkType(), interface, false, false},
      {CoppStaticClass::_fwkType(),
       Kiv::argumentList(cmapCpStaticBpdu, U32{2}, U32{1}, rateUnitPps, U8{0}), false, false},
  };
  for (auto const& each : cases) {
    std::string const refusal(each.type->name().view());
    SCOPED_TRACE(refusal);
    Ptr<Kiv::Dir> const directory = new Kiv::Dir;
    EXPECT_EQ(
        thrown<Kiv::TypeException>([&] { each.type->genericIf(each.arguments.ptr(), false); }),
        each.factory ? "nothing thrown" : refusal);
    EXPECT_EQ(thrown<Kiv::TypeException>(
                  [&] { directory->newEntity(each.type->fullName().view(), "made"); }),
              each.byName ? "nothing thrown" : refusal);
  }
}

TEST(HardwareTypes, EachCollectionChoosesWhetherItsChildrenHaveNames) {
  Ovrix::IntfId const port("Ethernet1");
  TxQueue const queue;
  auto const hw = hwStatusFactory("hw");
  auto const slice = sliceHwStatusFactory("slice");
  auto const aclSlice = aclSliceHwStatusFactory("slice");
  Ptr<Shadow> const shadow = new Shadow("shadow");
  std::pair<Ptr<Kiv::Entity>, char const*> const cases[] = {
      {hw->pmapTypeIs(mapQos), "'mapQos'"},
      {hw->coppStaticClassIs(cmapCpStaticBpdu, 2, 1, rateUnitPps, 0), ""},
      {hw->cliTxQueueToHwTxQueueIs(TxQueueId(1), queue, 0), ""},
      {hw->hwShapeRatesIs(port), ""},
      {hw->hwShapeRatesIs(port)->txQueueShapeRateIs(queue, {}), ""},
      {hw->hwGuaranteedBwIs(port), ""},
      {hw->hwGuaranteedBwIs(port)->txQueueGuaranteedBwIs(queue, {}), ""},
      {aclHwStatusFactory("acl")->defaultNamedPolicerStatusIs("gold"), "gold"},
      {slice->pmapTypeIs(mapPdp), "'mapPdp'"},
      {slice->hwProgrammingVersionAndStatusIs(wred), ""},
      {aclSlice->pmapTypeIs(mapControlPlane), "'mapControlPlane'"},
      {shadow->sliceStatusBaseIs("Linecard3"), "Linecard3"},
      {shadow->sliceStatusBaseIs("Linecard3")->pmapTypeIs(mapQos), "'mapQos'"},
  };
  for (auto const& [child, name] : cases) {
    EXPECT_EQ(child->name().view(), name) << child->fwkType()->name().view();
  }
}

TEST(HardwareTypes, TheTwoSliceRootsAreUnrelatedAndNumberTheSameNamesDifferently) {
  EXPECT_FALSE(AclSliceHwStatus::_fwkType()->isKindOf(SliceHwStatus::_fwkType()));
  Handle const slice = handleOf(sliceHwStatusFactory("slice"));
  Handle const aclSlice = handleOf(aclSliceHwStatusFactory("slice"));
  std::tuple<char const*, int, int> const cases[] = {
      {"pmapType", 259, 259},
      {"configVersionUpdateTime", 262, 260},
      {"hwProgrammingVersionAndStatus", 263, 261},
      {"status", 264, 262},
      {"pmapCounterUpdateTime", 266, 263},
  };
  for (auto const& [name, id, aclId] : cases) {
    EXPECT_EQ(slice->attributeId(name), id) << name;
    EXPECT_EQ(aclSlice->attributeId(name), aclId) << name;
  }
}

TEST(HardwareTypes, NumberTheirAttributesInTheOrderThatPeersKnow) {
  std::pair<Kiv::KivType const*, char const*> const cases[] = {
      {HwStatus::_fwkType(),
       "hwInitialized forceQosConfig coppSupported coppPpsSupported coppKbpsSupported "
       "coppOutCounterSupported coppDropCounterSupported intfCoppSupported "
       "coppActionPolicerSupported coppActionShaperSupported coppStaticClass "
       "coppNumCMapSupported coppEnableDisable pmapType numTcSupported numTcSupportedDefault "
       "numTxQueueSupported numTxQueueSupportedDefault tc7ToAnyTxQueueRestricted "
       "portShapingSupported defaultTrafficClass defaultCos defaultDscp defaultTrustMode "
       "defaultTcSupported defaultCosSupported defaultDscpSupported cosRewriteSupported "
       "dscpRewriteSupported tcToDscpMapSupported cosRewriteDisableSupported "
       "numMulticastQueueSupported numUnicastQueueSupported cliTxQueueToHwTxQueue hwTxQueue "
       "isSchGroupConfigurable hwShapeRates portShapeRateUnitPpsSupported "
       "txQueueShapeRateUnitPpsSupported minTxQueueShapeRate minPortShapeRate maxShapeRateKbps "
       "maxShapeRatePps interfaceDetailsSupported defaultCosToTcMap defaultDscpToTcMap "
       "defaultTcToCosMap defaultTcToDscpMap defaultTcToTxQueueMap defaultTcToMcTxQueueMap "
       "pmapCounterUpdateTime ecnDelaySupported ecnSupported globalEcnSupported "
       "ecnMaxQueueThresholdInBytes ecnSegmentSizeInBytes segmentUnitForQueueThresholdSupported "
       "ecnConfigureNonEctSupported nonEctThdSupported ecnCountersSupported minEcnDelayThreshold "
       "maxEcnDelayThreshold ecnDelayGranularity wredSupported wredCountersSupported "
       "wrrSupported guaranteedBwSupported guaranteedBwUnitPpsSupported minGuaranteedBwKbps "
       "maxGuaranteedBwKbps minGuaranteedBwPps maxGuaranteedBwPps hwGuaranteedBw "
       "hwStatusReportingSupported dlbSupported"},
      {AclHwStatus::_fwkType(),
       "hwInitialized policyQosSupported policyQosActionsSupported policyQosNumCMapSupported "
       "ip6AclsSupported defaultNamedPolicerStatus sharedPolicyMapSupported defaultPdpPmapCfg "
       "coppSupported intfCoppSupported coppStaticClass coppNumCMapSupported "
       "coppDynamicClassSupported coppPpsSupported coppKbpsSupported coppOutCounterSupported "
       "coppDropCounterSupported pmapCounterUpdateTime dropActionSupported "
       "ingressPolicingSupported ingressTrTcmPolicingSupported policeByteModeSupported "
       "policePacketModeSupported policerInDefaultClassV4V6Supported policeByteModeMinRateKbps "
       "policeByteModeMaxRateKbps policeByteModeMinBurstBytes policeByteModeMaxBurstBytes "
       "policePacketModeMinRatePps policePacketModeMaxRatePps policePacketModeMinBurstPackets "
       "policePacketModeMaxBurstPackets pdpPolicerYellowActionNeeded sharedPolicerSupported "
       "namedSharedPolicerSupported policerOnLagSupported asyncSupportRequired "
       "hwStatusReportingSupported subIntfPolicyQosSupported sviPolicyQosSupported "
       "vlanMatchInClassMapSupported dscpEcnMatchInClassMapSupported "
       "sviPolicyQosSharingSupported sviPolicyQosDefaultSharing "
       "routedPortSubIntfQosAclSharingSupported coppHwStatusReportingSupported "
       "mplsTrafficClassMatchInClassMapSupported"},
      {ClassMapHwStatus::_fwkType(),
       "dropCount outCount shapeVal bandwidthVal policerRateVal policerBurstVal policerRateUnit "
       "policerBurstUnit dscpPrgmd dropPrgmd cosPrgmd tcPrgmd policerHwStatus"},
      {PolicyMapHwStatus::_fwkType(), "key type prgmStatus prgmStatusErrMessage cmap version"},
      {PolicyMapTypeHwStatus::_fwkType(), "type pmap"},
      {TxQueueHwShapeRate::_fwkType(), "txQueue shapeRate"},
      {TxQueueHwGuaranteedBw::_fwkType(), "txQueue guaranteedBw"},
      {HwShapeRate::_fwkType(), "intfId intfShapeRate txQueueShapeRate"},
      {HwGuaranteedBw::_fwkType(), "intfId txQueueGuaranteedBw"},
      {HwTxQueue::_fwkType(), "hwId txQueue schGroupId"},
      {CoppStaticClass::_fwkType(), "classStaticType defaultMax defaultMin defaultRateUnit prio"},
  };
  for (auto const& [type, expected] : cases) {
    std::string names;
    for (Kiv::AttributeId id = 258;
         Kiv::Ptr<Kiv::KivAttr const> const attribute = type->attrWithId(id); ++id) {
      names += (names.empty() ? "" : " ") + std::string(attribute->name().view());
    }
    EXPECT_EQ(names, expected) << type->name().view();
  }
}

TEST(HardwareTypes, AConstantOfTheTypeIsReadWithoutTheEntityAndCannotBeSet) {
  auto const hw = hwStatusFactory("hw");
  hw->numTcSupportedIs(8);
  hw->numTxQueueSupportedIs(8);
  Handle const handle = handleOf(hw);
  for (auto const& constant :
       {std::pair{273, "numTcSupportedDefault"}, {275, "numTxQueueSupportedDefault"}}) {
    char const* const name = constant.second;
    EXPECT_EQ(hw->attributeString(constant.first).view(), name);
    EXPECT_EQ(Kiv::valueOf<U8>(apply(handle, name, Op::get)), 16);
    EXPECT_EQ(thrown<Kiv::OpNotSupportedException>(
                  [&] { apply(handle, name, Op::set, nullptr, handleOn(U8{4})); }),
              name);
  }
  EXPECT_EQ(hw->accessCount(), 0U);
}

// ---- Streaming

/// The header of the one record that waits at the source, without its entity id.
Kiv::NboAttrLog::MsgHeader takeHeader(Wire& wire) {
  Kiv::NboAttrLog::In in(wire.near.output());
  U32 const bodySize = in.nextU32();
  Kiv::NboAttrLog::MsgHeader header = in.nextHeader();
  EXPECT_EQ(in.unread(), bodySize);
  header.entityId = {};
  wire.settle();
  return header;
}

TEST(HardwareStream, OnlyAMapOfBuiltInTypesAnnouncesTheSizeOfItsRecords) {
  using Header = Kiv::NboAttrLog::MsgHeader;
  auto const hw = hwStatusFactory("hw");
  Wire wire(hw);
  wire.settle();
  U32 const accesses = hw->accessCount();

  hw->isSchGroupConfigurableIs(4, false);
  EXPECT_EQ(takeHeader(wire), (Header{.attributeId = 293, .variableSize = false, .valueSize = 2}));
  hw->isSchGroupConfigurableDel(4);
  EXPECT_EQ(takeHeader(wire), (Header{.attributeId = -293, .variableSize = false, .valueSize = 1}));
  hw->defaultCosToTcMapIs(Cos(3), TrafficClass(5));
  EXPECT_EQ(takeHeader(wire), (Header{.attributeId = 302, .variableSize = true, .valueSize = 0}));
  EXPECT_EQ(hw->accessCount(), accesses) << "neither entries nor slots are read by accessor";
}

/// The flow-outs that a root's adapter makes for a start attribute.
template <class T>
struct FlowOuts {
  using FlowOut = typename T::KivNboAttrLogSa::FlowOut;
  explicit FlowOuts(Ptr<T> const& root) : root(root), wire(root) {}
  Ptr<FlowOut> startingAt(Kiv::AttributeId start) const {
    auto const& out = wire.near.demuxer().out();
    return dynamicPtrCast<FlowOut>(root->kivNboAttrLogSa(out)->flowOutIs(out, {}, false, start));
  }
  Ptr<T> root;
  Wire wire;
};

TEST(HardwareStream, DirtyBitsSpanThreeWordsAndSkipTheConstants) {
  using FlowOut = HwStatus::KivNboAttrLogSa::FlowOut;
  using testing::ElementsAre;
  FlowOuts const flowOuts(hwStatusFactory("hw"));
  auto const startingAt = [&](Kiv::AttributeId start) { return flowOuts.startingAt(start); };

  // The six collections have the bits 11, 14, 32, 34, 35 and 71, which are set once synced.
  EXPECT_THAT(startingAt(0)->kivBitSet(), ElementsAre(0xFFFFB7FE, 0xFFFFFFF2, 0x37FU, 0U));
  EXPECT_THAT(startingAt(294)->kivBitSet(), ElementsAre(0x4800U, 0xFFFFFFF5, 0x37FU, 0U));
  Ptr<FlowOut> const clean = startingAt(FlowOut::noStart);
  EXPECT_THAT(clean->kivBitSet(), ElementsAre(0x4800U, 0xDU, 0x80U, 0U));
  EXPECT_FALSE(clean->hasDirtyAttributes());

  clean->kivIsDlbSupportedDirtyIs(true);
  EXPECT_TRUE(clean->hasDirtyAttributes());
  clean->kivIsNumTxQueueSupportedDirtyIs(true);
  clean->kivIsHwTxQueueDirtyIs(true);
  EXPECT_THAT(clean->kivBitSet(), ElementsAre(0x14800U, 0xFU, 0x280U, 0U));
}

TEST(HardwareStream, TheCapabilityRecordsBitsSpanTwoWords) {
  using FlowOut = AclHwStatus::KivNboAttrLogSa::FlowOut;
  using testing::ElementsAre;
  FlowOuts const flowOuts(aclHwStatusFactory("acl"));
  auto const startingAt = [&](Kiv::AttributeId start) { return flowOuts.startingAt(start); };

  // The three collections have the bits 3, 6 and 11, which are set once synced; the last
  // attribute, 304, has bit 47.
  EXPECT_THAT(startingAt(0)->kivBitSet(), ElementsAre(0xFFFFF7B6, 0xFFFFU, 0U, 0U));
  EXPECT_THAT(startingAt(264)->kivBitSet(), ElementsAre(0xFFFFF7C8, 0xFFFFU, 0U, 0U));
  Ptr<FlowOut> const clean = startingAt(FlowOut::noStart);
  EXPECT_THAT(clean->kivBitSet(), ElementsAre(0x848U, 0U, 0U, 0U));
  EXPECT_FALSE(clean->hasDirtyAttributes());
  clean->kivIsMplsTrafficClassMatchInClassMapSupportedDirtyIs(true);
  EXPECT_TRUE(clean->hasDirtyAttributes());
  EXPECT_THAT(clean->kivBitSet(), ElementsAre(0x848U, 0x8000U, 0U, 0U));
}

TEST(HardwareStream, AFullLogKeepsBackExactlyWhatChangedInEachWord) {
  auto const hw = hwStatusFactory("hw");
  Wire wire(hw, nullptr, Wire::smallest);
  wire.settle();
  auto const& out = *wire.near.demuxer().out();
  U64 const before = out.recordCount();

  hw->hwInitializedIs(true);
  hw->numTxQueueSupportedIs(8);
  hw->numUnicastQueueSupportedIs(8);
  hw->wredCountersSupportedIs(true);
  hw->wrrSupportedIs(false);
  hw->dlbSupportedIs(true);
  ASSERT_EQ(out.recordCount() - before, 1U);

  wire.settle();
  EXPECT_EQ(out.recordCount() - before, 6U);
  EXPECT_EQ(difference(hw, wire.mirror<HwStatus>()), "");
}

// ---- The slice roots on a link

/// Where the ids of the two slice roots differ.
struct SliceIds {
  int configVersionUpdateTime;
  int hwProgrammingVersionAndStatus;
  int status;
  int pmapCounterUpdateTime;
};

template <class Root>
void expectSliceRecords(Ptr<Root> const& root, char const* typeName, SliceIds const& ids) {
  SCOPED_TRACE(typeName);
  Tap tap(root);
  tap.source->hwInitializedIs(true);
  tap.source->configVersionUpdateTimeIs(1.5);
  tap.source->statusIs(hwPrgmFail);
  tap.source->pmapCounterUpdateTimeIs(-2.0);
  EXPECT_EQ(tap.sent(),
            (Records{fixedRecord(tap.id, 258, Body().u8(1)),
                     {tap.id, ids.configVersionUpdateTime, Body().u64(0x3FF8'0000'0000'0000)},
                     {tap.id, ids.status, Body().u32(0)},
                     {tap.id, ids.pmapCounterUpdateTime, Body().u64(0xC000'0000'0000'0000)}}));

  // A feature's record is keyed by the enumerator alone. Its version, its status at the model's
  // default and its empty message follow it.
  Ptr<HwProgrammingVersionAndStatus> const ecnStatus =
      tap.source->hwProgrammingVersionAndStatusIs(ecn);
  U64 const child = tap.idOf(ecnStatus);
  EXPECT_EQ(
      tap.sent(),
      (Records{creationRecord(tap.id, ids.hwProgrammingVersionAndStatus, Body().u32(3), child),
               {child, 259, Body().u64(0)},
               {child, 260, Body().u32(1)},
               {child, 261, Body()}}));

  // Asking for it again finds it and announces nothing.
  tap.source->hwProgrammingVersionAndStatusIs(ecn);
  EXPECT_EQ(tap.sent(), Records{});

  ecnStatus->versionIs(2.5);
  ecnStatus->hwProgrammingStatusIs(hwPrgmFail);
  ecnStatus->errMessageIs("no room");
  tap.source->hwProgrammingVersionAndStatusDel(ecn);
  EXPECT_EQ(tap.sent(), (Records{{child, 259, Body().u64(0x4004'0000'0000'0000)},
                                 {child, 260, Body().u32(0)},
                                 {child, 261, Body().u8(3).raw("no room")},
                                 {tap.id, -ids.hwProgrammingVersionAndStatus, Body().u32(3)}}));

  tap.sender().doSerializeOrphan();
  EXPECT_EQ(tap.sent().at(0), orphanRecord({typeName}, Body().string("slice"), tap.id));
}

TEST(SliceStream, EachRootSendsItsAttributesUnderItsOwnIds) {
  expectSliceRecords(sliceHwStatusFactory("slice"), "Qos::SliceHwStatus", {262, 263, 264, 266});
  expectSliceRecords(aclSliceHwStatusFactory("slice"), "Qos::AclSliceHwStatus",
                     {260, 261, 262, 263});

  Tap tap(sliceHwStatusFactory("slice"));
  tap.source->dscpToCosRewriteEnabledIs(false);
  tap.source->cosToDscpRewriteEnabledIs(false);
  EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 260, Body().u8(0)),
                                 fixedRecord(tap.id, 261, Body().u8(0))}));

  Body const port = ethernetBytes(1);
  U64 const bandwidth = tap.idOf(tap.source->hwGuaranteedBwIs("Ethernet1"));
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, 265, port, bandwidth));
  U64 const qos = tap.idOf(tap.source->pmapTypeIs(mapQos));
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, 259, Body().u32(1), qos));
  tap.source->hwGuaranteedBwDel("Ethernet1");
  tap.source->pmapTypeDel(mapQos);
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -265, port}, {tap.id, -259, Body().u32(1)}}));
}

TEST(SliceStream, AChildUnderAnUnknownFeatureOrMapTypeCanBeDeletedAgain) {
  auto const createAndDelete = [](char const* what, auto tap, int attribute, auto const& lookup) {
    SCOPED_TRACE(what);
    tap.forge({creationRecord(tap.id, attribute, Body().u32(77), unusedId)});
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(lookup(*tap.copy));
    tap.forge({{tap.id, -attribute, Body().u32(77)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_FALSE(lookup(*tap.copy));
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), 2U);
  };
  auto const feature = [](auto const& root) {
    return bool(root.hwProgrammingVersionAndStatus(FeatureName(77)));
  };
  auto const mapType = [](auto const& root) { return bool(root.pmapType(MapType(77))); };
  createAndDelete("slice features", Tap(sliceHwStatusFactory("slice")), 263, feature);
  createAndDelete("slice map types", Tap(sliceHwStatusFactory("slice")), 259, mapType);
  createAndDelete("acl slice features", Tap(aclSliceHwStatusFactory("slice")), 261, feature);
  createAndDelete("acl slice map types", Tap(aclSliceHwStatusFactory("slice")), 259, mapType);
  createAndDelete("copy map types", Tap(Ptr<SliceStatusBase>(new SliceStatusBase("slice"))), 258,
                  mapType);
}

TEST(SliceStream, ACreationRecordForAPresentFeatureKeepsTheRecordAndBindsIt) {
  Tap tap(sliceHwStatusFactory("slice"));
  Ptr<HwProgrammingVersionAndStatus> const local = tap.copy->hwProgrammingVersionAndStatusIs(wred);
  local->versionIs(4.0);
  tap.forge({creationRecord(tap.id, 263, Body().u32(5), unusedId)});
  ASSERT_EQ(tap.far.error(), "");
  EXPECT_EQ(tap.copy->hwProgrammingVersionAndStatus(wred).ptr(), local.ptr());
  EXPECT_EQ(local->version(), 4.0);

  tap.forge({{unusedId, 260, Body().u32(0)}});
  EXPECT_EQ(local->hwProgrammingStatus(), hwPrgmFail);
}

TEST(SliceStream, ACopyIsKeyedByTheSliceNameAndItsPolicyMapsByTheirType) {
  Tap tap(Ptr<Shadow>(new Shadow("shadow")));
  Ptr<SliceStatusBase> const slice = tap.source->sliceStatusBaseIs("slice");
  U64 const sliceId = tap.idOf(slice);
  EXPECT_EQ(tap.sent().at(0), creationRecord(tap.id, 258, Body().string("slice"), sliceId));

  U64 const pmapId = tap.idOf(slice->pmapTypeIs(mapPdp));
  EXPECT_EQ(tap.sent().at(0), creationRecord(sliceId, 258, Body().u32(2), pmapId));
  slice->pmapTypeDel(mapPdp);
  tap.source->sliceStatusBaseDel("slice");
  EXPECT_EQ(tap.sent(),
            (Records{{sliceId, -258, Body().u32(2)}, {tap.id, -258, Body().string("slice")}}));
}

TEST(SliceStream, ANewFlowOutOwesTheScalarsFromItsStartAndHasSyncedTheCollectionsBefore) {
  // Scalars are dirty from the start on; a collection has synced when it lies before the start.
  struct Case {
    Ptr<Kiv::Entity> root;
    Kiv::AttributeId start;
    U32 bits;
  };
  Case const cases[] = {
      {sliceHwStatusFactory("slice"), 258, 0x2BA},
      {sliceHwStatusFactory("slice"), 259, 0x2B8},
      {sliceHwStatusFactory("slice"), 264, 0x2C4},
      {sliceHwStatusFactory("slice"), 267, 0x144},
      {sliceHwStatusFactory("slice"), 0x7FFFFFFF, 0x144},
      {aclSliceHwStatusFactory("slice"), 258, 0x6A},
      {aclSliceHwStatusFactory("slice"), 262, 0x74},
      {aclSliceHwStatusFactory("slice"), 264, 0x14},
  };
  for (Case const& each : cases) {
    Wire const wire(each.root);
    auto const made = adapterAt(wire.near, each.root).flowOutIs(nullptr, {}, false, each.start);
    EXPECT_EQ(dynamicPtrCast<Qos::Pattern::FlowOut>(made)->dirtyWord(0), each.bits)
        << each.root->fwkType()->name().view() << " from " << each.start;
  }
}

}  // namespace
}  // namespace Testing
