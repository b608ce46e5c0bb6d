// What a host that knows only the runtime learns of each type of the model from its type object.

#include <gmock/gmock.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Description.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::KivAttr;
using Kiv::KivType;
using Names = std::vector<std::string>;

// What a type of the model is, as three questions to its type object tell it. In the order
// `isEntity`, `isValue`, `isEnumType`, an entity must answer true, false, false, a value false,
// true, false, and an enumeration false, true, true. An enumeration is thus a value as well. A
// further kind added here would count as a value that is no enumeration until the comparisons in
// the first test are changed.
enum class Kind { entity, value, enumeration };

// One row of `described`: what the first test expects of one type object. The rows are literals,
// written out and not worked out from the model, so a change of the model shows as a failure until
// its row is changed too. Types are named by text alone, which keeps a row independent of the C++
// classes behind them. The third test walks the same rows again, but takes just the names from
// them.
struct Description {
  // The name as `typeNamed` takes it, without the `Qos::` that full names carry: the row
  // "ActionRateTypePps" is for the type whose `fullName` is "Qos::ActionRateTypePps". An inner
  // scope stays in the name and has to, as "Config" and "Input::Config" are two rows with
  // different attributes. The other columns write types of the model with their `Qos::`, so a name
  // can't be copied from one column to another as it is.
  char const* type;
  // Steers more than the three answers about the kind: a `value` row with `hasValueAttribute` set
  // must also prove that the attribute exists, while an enumeration row is spared that. No entity
  // row sets `hasValueAttribute`, not even the one of `Action`, which does list an attribute
  // called `value`.
  Kind kind;
  /// Empty for a type without a base.
  char const* base;
  /// Such as "(Kiv::Name name, U16 vlan)"; empty if there are none.
  char const* arguments;
  /// Whether the attribute named "value" holds the number.
  bool hasValueAttribute;
  /// The size of a value of the type; 0 where it is the build's own.
  Kiv::U32 size;
  /// One attribute to a line, as `attributeLine` writes it, in their order after the base's.
  char const* attributes;
};

// clang-format off
Description const described[] = {
    // The status unit, then the unit of shared types, then the main unit.
    {"PolicerHwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Kiv::String intfName)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfName Kiv::String 220109 40000400 2
        259 pktDropCount U64 220143 1000400 2
        260 pktInCount U64 220143 1000400 2
        261 byteDropCount U64 220143 1000400 2
        262 byteInCount U64 220143 1000400 2
        263 policerPrgmd bool 220143 1000400 2
        264 greenActionStatus Qos::ActionStatus[Qos::ActionType] 1a20143 1000400 22
        265 redActionStatus Qos::ActionStatus[Qos::ActionType] 1a20143 1000400 22
        266 yellowActionStatus Qos::ActionStatus[Qos::ActionType] 1a20143 1000400 22
        0 fwkKey Kiv::String 200001 400 0
    )"},
    {"NamedPolicerStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 shared bool 220143 1000400 2
        259 cir U64 220143 1000400 2
        260 bc U32 220143 1000400 2
        261 pir U64 220143 1000400 2
        262 be U32 220143 1000400 2
        263 cirUnit Qos::RateUnit 220143 1000400 2
        264 bcUnit Qos::BurstUnit 220143 1000400 2
        265 pirUnit Qos::RateUnit 220143 1000400 2
        266 beUnit Qos::BurstUnit 220143 1000400 2
        267 version U32 220143 1000400 2
        268 paramChangeVersion U32 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"Counter", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 dropCount U64 220143 1000400 2
        259 outCount U64 220143 1000400 2
        260 policerStatus Qos::PolicerHwStatus[Kiv::String] 9a20143 11000400 22
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"ServicePolicyStatus", Kind::entity, "Kiv::Entity", "(Qos::ServicePolicyKey key)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 key Qos::ServicePolicyKey 220109 40000400 2
        259 intfIds bool[Qos::IntfPairKey] 1a20143 1000400 2
        260 inputVersion U32 220143 1000400 2
        261 version U32 220143 1000400 2
        0 fwkKey Qos::ServicePolicyKey 200001 400 0
    )"},
    {"PolicyMapStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220143 1000400 2
        259 cmapCounters Qos::Counter[Kiv::Name] 9a20143 11000400 22
        260 cmapEnabled bool[Kiv::Name] 1a20143 1000400 2
        261 version U32 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"PolicyMapTypeStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 pmap Qos::PolicyMapStatus[Kiv::Name] 9a20143 11000400 22
        0 fwkKey Qos::MapType 200001 400 0
    )"},
    {"ClassMapStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220143 1000400 2
        259 version U32 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"ClassMapTypeStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 cmap Qos::ClassMapStatus[Kiv::Name] 9a20143 11000400 22
        0 fwkKey Qos::MapType 200001 400 0
    )"},
    {"EcnWredStatus", Kind::entity, "Kiv::Entity", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 minThd Qos::QueueThreshold 220109 40000400 2
        259 maxThd Qos::QueueThreshold 220109 40000400 2
        260 unit Qos::QueueThresholdUnit 220109 40000400 2
        261 maxDroprate Qos::Percent 220109 40000400 2
        262 weight Qos::Weight 220143 1000400 2
    )"},
    {"TxQueueStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::TxQueue txQueue, Qos::TxQueuePriority priority, Qos::Percent bandwidth, Qos::ShapeRate shapeRate, Qos::GuaranteedBw guaranteedBw)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 txQueue Qos::TxQueue 220109 40000400 2
        259 priority Qos::TxQueuePriority 22014b 1000400 2
        260 bandwidth Qos::Percent 22014b 1000400 2
        261 shapeRate Qos::ShapeRate 22014b 1000400 2
        262 ecnStatus Qos::EcnWredStatus 8220143 11000400 2
        263 nonEctStatus Qos::EcnWredStatus 8220143 11000400 2
        264 wredStatus Qos::EcnWredStatus 8220143 11000400 2
        265 guaranteedBw Qos::GuaranteedBw 22014b 1000400 2
        266 delayEcnEnabled bool 220143 1000400 2
        267 ecnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        0 fwkKey Qos::TxQueue 200001 400 0
    )"},
    {"IntfStatus", Kind::entity, "Kiv::Entity", "(Ovrix::IntfId intfId, Qos::TrustMode trustMode, Qos::Cos defaultCos, Qos::Dscp defaultDscp)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfId Ovrix::IntfId 220109 40000400 2
        259 trustMode Qos::TrustMode 22014b 1000400 2
        260 defaultCos Qos::Cos 22014b 1000400 2
        261 defaultDscp Qos::Dscp 22014b 1000400 2
        262 shapeRate Qos::ShapeRate 220143 1000400 2
        263 pfcPortStatus Pfc::PortConfig 8220143 11000400 2
        264 fabricPfcDlb U8 220143 1000400 2
        265 txQueueStatus Qos::TxQueueStatus[Qos::TxQueue] 9a20143 11000400 22
        266 doClose void* 20001 400 8
        0 fwkKey Ovrix::IntfId 200001 400 0
    )"},
    {"Status", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfStatus Qos::IntfStatus[Ovrix::IntfId] 9a20143 11000400 22
        259 cosToTcMap Qos::TrafficClass[Qos::Cos] 1a20143 1000400 12
        260 dscpToTcMap Qos::TrafficClass[Qos::Dscp] 1a20143 1000400 12
        261 tcToCosMap Qos::Cos[Qos::TrafficClass] 1a20143 1000400 12
        262 tcToDscpMap Qos::Dscp[Qos::TrafficClass] 1a20143 1000400 12
        263 tcToTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        264 tcToMcTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        265 servicePolicyStatus Qos::ServicePolicyStatus[Qos::ServicePolicyKey] 9a20143 11000400 22
        266 cosRewriteEnabled bool 220143 1000400 2
        267 dscpRewriteEnabled bool 220143 1000400 2
        268 watchdogTimeout double 220143 1000400 2
        269 watchdogRecoveryCfg Pfc::WatchdogRecoveryConfig 220143 1000400 2
        270 watchdogAction Pfc::WatchdogAction 220143 1000400 2
        271 watchdogPollingInterval double 220143 1000400 2
        272 watchdogNonDisruptivePriorities U8 220143 1000400 2
        273 hwMonitoredPri bool[U8] 1a20143 1000400 2
        274 pmapType Qos::PolicyMapTypeStatus[Qos::MapType] 9a20143 11000400 22
        275 cmapType Qos::ClassMapTypeStatus[Qos::MapType] 9a20143 11000400 22
        276 namedPolicer Qos::NamedPolicerStatus[Kiv::Name] 9a20143 11000400 22
        277 ecnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        278 globalEcnStatus Qos::EcnWredStatus 8220143 11000400 2
        279 ecnAllowNonEct bool 220143 1000400 2
        280 configVersionUpdateTime double 220143 1000400 2
        281 clearHwStatusErrorRequestTime double 220143 1000400 2
    )"},
    {"ConfigPriority", Kind::enumeration, "", "", true, 0, R"(
        0 configPriorityDisable Qos::ConfigPriority 20001 40200400 0
        85 configPriorityMsrp Qos::ConfigPriority 20001 40200400 0
        90 configPriorityPdp Qos::ConfigPriority 20001 40200400 0
        95 configPriorityProfile Qos::ConfigPriority 20001 40200400 0
        100 configPriorityCli Qos::ConfigPriority 20001 40200400 0
    )"},
    {"EcnDelayThresholdUnit", Kind::enumeration, "", "", true, 0, R"(
        0 ecnDelayThresholdNs Qos::EcnDelayThresholdUnit 20001 40200400 0
        1 ecnDelayThresholdInvalidUnit Qos::EcnDelayThresholdUnit 20001 40200400 0
    )"},
    {"TrustMode", Kind::enumeration, "", "", true, 0, R"(
        0 cos Qos::TrustMode 20001 40200400 0
        1 dscp Qos::TrustMode 20001 40200400 0
        2 untrusted Qos::TrustMode 20001 40200400 0
        3 invalid Qos::TrustMode 20001 40200400 0
    )"},
    {"MapType", Kind::enumeration, "", "", true, 0, R"(
        0 mapControlPlane Qos::MapType 20001 40200400 0
        1 mapQos Qos::MapType 20001 40200400 0
        2 mapPdp Qos::MapType 20001 40200400 0
    )"},
    {"Direction", Kind::enumeration, "", "", true, 0, R"(
        0 input Qos::Direction 20001 40200400 0
        1 output Qos::Direction 20001 40200400 0
    )"},
    {"ShapeRateUnit", Kind::enumeration, "", "", true, 0, R"(
        0 shapeRateKbps Qos::ShapeRateUnit 20001 40200400 0
        1 shapeRatePps Qos::ShapeRateUnit 20001 40200400 0
    )"},
    {"QueueThresholdUnit", Kind::enumeration, "", "", true, 0, R"(
        0 bytes Qos::QueueThresholdUnit 20001 40200400 0
        1 kbytes Qos::QueueThresholdUnit 20001 40200400 0
        2 mbytes Qos::QueueThresholdUnit 20001 40200400 0
        3 segments Qos::QueueThresholdUnit 20001 40200400 0
    )"},
    {"ActionType", Kind::enumeration, "", "", true, 0, R"(
        0 actionSetShape Qos::ActionType 20001 40200400 0
        1 actionSetBandwidth Qos::ActionType 20001 40200400 0
        2 actionSetCos Qos::ActionType 20001 40200400 0
        3 actionSetDscp Qos::ActionType 20001 40200400 0
        4 actionSetTc Qos::ActionType 20001 40200400 0
        5 actionSetDrop Qos::ActionType 20001 40200400 0
        6 actionSetDropPrecedence Qos::ActionType 20001 40200400 0
    )"},
    {"TxQueuePriority", Kind::enumeration, "", "", true, 0, R"(
        0 priorityRoundRobin Qos::TxQueuePriority 20001 40200400 0
        1 priorityStrict Qos::TxQueuePriority 20001 40200400 0
        2 priorityInvalid Qos::TxQueuePriority 20001 40200400 0
    )"},
    {"GuaranteedBwUnit", Kind::enumeration, "", "", true, 0, R"(
        0 guaranteedBwKbps Qos::GuaranteedBwUnit 20001 40200400 0
        1 guaranteedBwPps Qos::GuaranteedBwUnit 20001 40200400 0
        2 guaranteedBwPercent Qos::GuaranteedBwUnit 20001 40200400 0
    )"},
    {"RateUnit", Kind::enumeration, "", "", true, 0, R"(
        0 rateUnitPps Qos::RateUnit 20001 40200400 0
        1 rateUnitbps Qos::RateUnit 20001 40200400 0
        2 rateUnitKbps Qos::RateUnit 20001 40200400 0
        3 rateUnitMbps Qos::RateUnit 20001 40200400 0
        4 rateUnitInvalid Qos::RateUnit 20001 40200400 0
    )"},
    {"BurstUnit", Kind::enumeration, "", "", true, 0, R"(
        0 burstUnitBytes Qos::BurstUnit 20001 40200400 0
        1 burstUnitKBytes Qos::BurstUnit 20001 40200400 0
        2 burstUnitMBytes Qos::BurstUnit 20001 40200400 0
        3 burstUnitPackets Qos::BurstUnit 20001 40200400 0
    )"},
    {"ClassMapCpStaticType", Kind::enumeration, "", "", true, 0, R"(
        0 cmapCpStaticInvalid Qos::ClassMapCpStaticType 20001 40200400 0
        1 cmapCpStaticBpdu Qos::ClassMapCpStaticType 20001 40200400 0
        2 cmapCpStaticLacp Qos::ClassMapCpStaticType 20001 40200400 0
        3 cmapCpStaticLldp Qos::ClassMapCpStaticType 20001 40200400 0
        4 cmapCpStaticArp Qos::ClassMapCpStaticType 20001 40200400 0
        5 cmapCpStaticSelfIpTc6To7 Qos::ClassMapCpStaticType 20001 40200400 0
        6 cmapCpStaticSelfIp Qos::ClassMapCpStaticType 20001 40200400 0
        7 cmapCpStaticIpmcRsvd Qos::ClassMapCpStaticType 20001 40200400 0
        8 cmapCpStaticIpmcMiss Qos::ClassMapCpStaticType 20001 40200400 0
        9 cmapCpStaticL3DestMiss Qos::ClassMapCpStaticType 20001 40200400 0
        10 cmapCpStaticIgmp Qos::ClassMapCpStaticType 20001 40200400 0
        11 cmapCpStaticTc3To5 Qos::ClassMapCpStaticType 20001 40200400 0
        12 cmapCpStaticTc6To7 Qos::ClassMapCpStaticType 20001 40200400 0
        13 cmapCpStaticGlean Qos::ClassMapCpStaticType 20001 40200400 0
        14 cmapCpStaticL3SlowPath Qos::ClassMapCpStaticType 20001 40200400 0
        15 cmapCpStaticL3Ttl1 Qos::ClassMapCpStaticType 20001 40200400 0
        16 cmapCpStaticL3Ttl0 Qos::ClassMapCpStaticType 20001 40200400 0
        17 cmapCpStaticArpResolver Qos::ClassMapCpStaticType 20001 40200400 0
        18 cmapCpStaticDrop Qos::ClassMapCpStaticType 20001 40200400 0
        19 cmapCpStaticDefault Qos::ClassMapCpStaticType 20001 40200400 0
        20 cmapCpStaticAclLog Qos::ClassMapCpStaticType 20001 40200400 0
        21 cmapCpStaticIpUnicast Qos::ClassMapCpStaticType 20001 40200400 0
        22 cmapCpStaticIpMc Qos::ClassMapCpStaticType 20001 40200400 0
        23 cmapCpStaticIpBroadcast Qos::ClassMapCpStaticType 20001 40200400 0
        24 cmapCpStaticIpv6Nd Qos::ClassMapCpStaticType 20001 40200400 0
        25 cmapCpStaticUnicastArp Qos::ClassMapCpStaticType 20001 40200400 0
        26 cmapCpStaticSflow Qos::ClassMapCpStaticType 20001 40200400 0
        27 cmapCpStaticL2Broadcast Qos::ClassMapCpStaticType 20001 40200400 0
        28 cmapCpStaticL2Unicast Qos::ClassMapCpStaticType 20001 40200400 0
        29 cmapCpStaticL2Rsvd Qos::ClassMapCpStaticType 20001 40200400 0
        30 cmapCpStaticPimPtp Qos::ClassMapCpStaticType 20001 40200400 0
        31 cmapCpStaticOspfIsis Qos::ClassMapCpStaticType 20001 40200400 0
        32 cmapCpStaticL3LpmOverflow Qos::ClassMapCpStaticType 20001 40200400 0
        33 cmapCpStaticLinkLocal Qos::ClassMapCpStaticType 20001 40200400 0
        34 cmapCpStaticMcastSnoop Qos::ClassMapCpStaticType 20001 40200400 0
        35 cmapCpStaticBgp Qos::ClassMapCpStaticType 20001 40200400 0
        36 cmapCpStaticMlag Qos::ClassMapCpStaticType 20001 40200400 0
        37 cmapCpStaticBfd Qos::ClassMapCpStaticType 20001 40200400 0
        38 cmapCpStaticUrm Qos::ClassMapCpStaticType 20001 40200400 0
        39 cmapCpStaticVxlanEncap Qos::ClassMapCpStaticType 20001 40200400 0
        40 cmapCpStaticVxlanVtepLearn Qos::ClassMapCpStaticType 20001 40200400 0
        41 cmapCpStaticPtp Qos::ClassMapCpStaticType 20001 40200400 0
        42 cmapCpStaticMvrp Qos::ClassMapCpStaticType 20001 40200400 0
        43 cmapCpStaticVrrp Qos::ClassMapCpStaticType 20001 40200400 0
        44 cmapCpStaticMtu Qos::ClassMapCpStaticType 20001 40200400 0
        45 cmapCpStaticEgressAclLog Qos::ClassMapCpStaticType 20001 40200400 0
        46 cmapCpStaticMplsTtl01 Qos::ClassMapCpStaticType 20001 40200400 0
        47 cmapCpStaticMplsLabelMiss Qos::ClassMapCpStaticType 20001 40200400 0
        48 cmapCpStaticPim Qos::ClassMapCpStaticType 20001 40200400 0
        49 cmapCpStaticHyv Qos::ClassMapCpStaticType 20001 40200400 0
        50 cmapCpStaticHyvHeartbeat Qos::ClassMapCpStaticType 20001 40200400 0
        51 cmapCpStaticMirroring Qos::ClassMapCpStaticType 20001 40200400 0
        52 cmapCpStaticPtpSnoop Qos::ClassMapCpStaticType 20001 40200400 0
        53 cmapCpStaticMacLearn Qos::ClassMapCpStaticType 20001 40200400 0
        54 cmapCpStaticDot1xMab Qos::ClassMapCpStaticType 20001 40200400 0
    )"},
    {"QueueType", Kind::enumeration, "", "", true, 0, R"(
        0 ucq Qos::QueueType 20001 40200400 0
        1 mcq Qos::QueueType 20001 40200400 0
        2 unknown Qos::QueueType 20001 40200400 0
    )"},
    {"EcnDelayThresholdValue", Kind::value, "", "(U32 value)", true, 4, R"(
        2 value U32 22010f 400 2
        3 min U32 220001 40000410 0
        4 max U32 220001 40000410 0
        5 invalid U32 220001 40000410 0
    )"},
    {"EcnDelayThreshold", Kind::value, "", "(Qos::EcnDelayThresholdUnit unit, Qos::EcnDelayThresholdValue threshold)", false, 0, R"(
        2 unit Qos::EcnDelayThresholdUnit 22010f 400 2
        3 threshold Qos::EcnDelayThresholdValue 22010f 400 2
        4 minEcnDelayThreshold Qos::EcnDelayThreshold 220005 410 8
        5 maxEcnDelayThreshold Qos::EcnDelayThreshold 220005 410 8
    )"},
    {"TrafficClass", Kind::value, "", "(U8 value)", true, 1, R"(
        2 value U8 22010f 400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
    )"},
    {"Cos", Kind::value, "", "(U8 value)", true, 1, R"(
        2 value U8 22010f 400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
    )"},
    {"Dscp", Kind::value, "", "(U8 value)", true, 1, R"(
        2 value U8 22010f 400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
    )"},
    {"ShapeRateVal", Kind::value, "", "(U32 value)", true, 4, R"(
        2 value U32 22010f 400 2
        3 min U32 220001 40000410 0
        4 max U32 220001 40000410 0
        5 maxKbps U32 220001 40000410 0
        6 maxPps U32 220001 40000410 0
        7 invalid U32 220001 40000410 0
    )"},
    {"ShapeRate", Kind::value, "", "(Qos::ShapeRateVal rate, Qos::ShapeRateUnit unit)", false, 0, R"(
        2 rate Qos::ShapeRateVal 22010f 400 2
        3 unit Qos::ShapeRateUnit 22010f 400 2
    )"},
    {"IntfPairKey", Kind::value, "", "(Ovrix::IntfId intfId, Ovrix::IntfId lagIntf)", false, 0, R"(
        2 intfId Ovrix::IntfId 220109 40000400 2
        3 lagIntf Ovrix::IntfId 220109 40000400 2
        4 hash U32 20001 400 8
    )"},
    {"ServicePolicyKey", Kind::value, "", "(Qos::MapType type, Qos::Direction direction, Kiv::Name pmapName)", false, 0, R"(
        2 type Qos::MapType 220109 40000400 2
        3 direction Qos::Direction 220109 40000400 2
        4 pmapName Kiv::Name 220109 40000400 2
        5 hash U32 20001 400 8
    )"},
    {"QueueThreshold", Kind::value, "", "(U32 value)", true, 4, R"(
        2 value U32 22010f 400 2
        3 min U32 220001 40000410 0
        4 max U32 220001 40000410 0
        5 invalid U32 220001 40000410 0
    )"},
    {"Percent", Kind::value, "", "(U8 value)", true, 1, R"(
        2 value U8 22010f 400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
    )"},
    {"Weight", Kind::value, "", "(U32 value)", true, 4, R"(
        2 value U32 22010f 400 2
    )"},
    {"ActionStatus", Kind::value, "", "(Qos::ActionType type)", false, 0, R"(
        2 type Qos::ActionType 220109 40000400 2
        3 prgmd bool 220107 400 2
    )"},
    {"GuaranteedBwVal", Kind::value, "", "(U32 value)", true, 4, R"(
        2 value U32 22010f 400 2
        3 min U32 220001 40000410 0
        4 max U32 220001 40000410 0
        5 invalid U32 220001 40000410 0
    )"},
    {"GuaranteedBw", Kind::value, "", "(Qos::GuaranteedBwVal bw, Qos::GuaranteedBwUnit unit)", false, 0, R"(
        2 bw Qos::GuaranteedBwVal 22010f 400 2
        3 unit Qos::GuaranteedBwUnit 22010f 400 2
    )"},
    {"ActionRateType", Kind::value, "", "(U32 value)", true, 4, R"(
        2 value U32 22010b 400 2
        3 invalid U32 220001 40000410 0
        4 noValue U32 220001 40000410 0
    )"},
    {"TxQueueId", Kind::value, "", "(U8 value)", true, 1, R"(
        2 value U8 220109 40000400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
        6 hash U8 220001 40000400 0
    )"},
    {"TxQueue", Kind::value, "", "", false, 0, R"(
        2 id Qos::TxQueueId 220107 400 2
        3 type Qos::QueueType 220107 400 2
        4 hash U32 20001 400 8
    )"},
    {"ActionRate", Kind::entity, "Kiv::Entity", "", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 rateUnit Qos::RateUnit 220143 1000400 2
        259 val Qos::ActionRateType 220143 1000400 2
    )"},
    {"Action", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::ActionType actionType)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 actionType Qos::ActionType 220109 40000400 2
        259 rate Qos::ActionRate 8220143 11000400 2
        260 value U32 220143 1000400 2
        0 fwkKey Qos::ActionType 200001 400 0
    )"},
    {"PolicerConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name, U64 cir, U32 bc, U64 pir, U32 be)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 cir U64 22214b 1000400 2
        259 bc U32 22214b 1000400 2
        260 pir U64 22214b 1000400 2
        261 be U32 22214b 1000400 2
        262 named bool 222143 1000400 2
        263 cirUnit Qos::RateUnit 222143 1000400 2
        264 bcUnit Qos::BurstUnit 222143 1000400 2
        265 pirUnit Qos::RateUnit 222143 1000400 2
        266 beUnit Qos::BurstUnit 222143 1000400 2
        267 cmdVersion U32 222143 1000400 2
        268 greenActions Qos::Action[Qos::ActionType] 9a22143 11000400 22
        269 yellowActions Qos::Action[Qos::ActionType] 9a22143 11000400 22
        270 redActions Qos::Action[Qos::ActionType] 9a22143 11000400 22
    )"},
    {"ClassAction", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 policyAction Qos::Action[Qos::ActionType] 9a22143 11000400 22
        259 policer Qos::PolicerConfig 8222143 11000400 2
        260 count bool 222143 1000400 2
    )"},
    {"BuiltInClassMapNames", Kind::value, "", "", false, 0, R"(
        2 mlagControl Kiv::String 220107 400 0
        3 layer2Control Kiv::String 220107 400 0
        4 mlagControlHB Kiv::String 220107 400 0
        5 lldp Kiv::String 220107 400 0
        6 lacp Kiv::String 220107 400 0
        7 bpdu Kiv::String 220107 400 0
        8 pvst Kiv::String 220107 400 0
        9 mstp Kiv::String 220107 400 0
        10 vxlanEncap Kiv::String 220107 400 0
        11 vxlanVtepLearn Kiv::String 220107 400 0
        12 ptp Kiv::String 220107 400 0
        13 selfIpAll Kiv::String 220107 400 0
        14 selfIpHigh Kiv::String 220107 400 0
        15 selfIpLow Kiv::String 220107 400 0
        16 arpNeeded Kiv::String 220107 400 0
        17 unicastRouteMiss Kiv::String 220107 400 0
        18 mcastRouteMiss Kiv::String 220107 400 0
        19 unicastRouteOverflow Kiv::String 220107 400 0
        20 routedIpOptions Kiv::String 220107 400 0
        21 bfd Kiv::String 220107 400 0
        22 layer3Control Kiv::String 220107 400 0
        23 selfBgp Kiv::String 220107 400 0
        24 ttlException Kiv::String 220107 400 0
        25 ipv6Nd Kiv::String 220107 400 0
        26 ospf Kiv::String 220107 400 0
        27 isis Kiv::String 220107 400 0
        28 vrrp Kiv::String 220107 400 0
        29 pim Kiv::String 220107 400 0
        30 dhcp Kiv::String 220107 400 0
        31 linkLocalMcast Kiv::String 220107 400 0
        32 mplsRouteMiss Kiv::String 220107 400 0
        33 natMiss Kiv::String 220107 400 0
        34 unicastRpfFailure Kiv::String 220107 400 0
        35 igmp Kiv::String 220107 400 0
        36 arp Kiv::String 220107 400 0
        37 layer3SlowPath Kiv::String 220107 400 0
        38 mvrp Kiv::String 220107 400 0
        39 macSourceMiss Kiv::String 220107 400 0
        40 layer2Broadcast Kiv::String 220107 400 0
        41 ipBroadcast Kiv::String 220107 400 0
        42 selfIcmp Kiv::String 220107 400 0
    )"},
    {"ClassMapNames", Kind::value, "", "", false, 0, R"(
        2 coppBpdu Kiv::String 220107 400 0
        3 coppLacp Kiv::String 220107 400 0
        4 coppLldp Kiv::String 220107 400 0
        5 coppArp Kiv::String 220107 400 0
        6 coppSelfIpTc6To7 Kiv::String 220107 400 0
        7 coppUnicastArp Kiv::String 220107 400 0
        8 coppSelfIp Kiv::String 220107 400 0
        9 coppIpmcRsvd Kiv::String 220107 400 0
        10 coppIpmcMiss Kiv::String 220107 400 0
        11 coppL3DestMiss Kiv::String 220107 400 0
        12 coppIgmp Kiv::String 220107 400 0
        13 coppTc3To5 Kiv::String 220107 400 0
        14 coppTc6To7 Kiv::String 220107 400 0
        15 coppGlean Kiv::String 220107 400 0
        16 coppL3SlowPath Kiv::String 220107 400 0
        17 coppL3Ttl1 Kiv::String 220107 400 0
        18 coppSflow Kiv::String 220107 400 0
        19 coppArpResolver Kiv::String 220107 400 0
        20 coppAclLog Kiv::String 220107 400 0
        21 coppDrop Kiv::String 220107 400 0
        22 coppIpBroadcast Kiv::String 220107 400 0
        23 coppIpUnicast Kiv::String 220107 400 0
        24 coppIpMc Kiv::String 220107 400 0
        25 coppL3Ttl0 Kiv::String 220107 400 0
        26 coppIpv6Nd Kiv::String 220107 400 0
        27 coppL2Rsvd Kiv::String 220107 400 0
        28 coppPimPtp Kiv::String 220107 400 0
        29 coppOspfIsis Kiv::String 220107 400 0
        30 coppL2Broadcast Kiv::String 220107 400 0
        31 coppL2Unicast Kiv::String 220107 400 0
        32 coppL3LpmOverflow Kiv::String 220107 400 0
        33 coppDefault Kiv::String 220107 400 0
        34 classDefault Kiv::String 220107 400 0
        35 coppLinkLocal Kiv::String 220107 400 0
        36 coppMcastSnoop Kiv::String 220107 400 0
        37 coppBgp Kiv::String 220107 400 0
        38 coppMlag Kiv::String 220107 400 0
        39 coppBfd Kiv::String 220107 400 0
        40 coppUrm Kiv::String 220107 400 0
        41 coppVrrp Kiv::String 220107 400 0
        42 coppVxlanEncap Kiv::String 220107 400 0
        43 coppVxlanVtepLearn Kiv::String 220107 400 0
        44 coppMplsTtl01 Kiv::String 220107 400 0
        45 coppMplsLabelMiss Kiv::String 220107 400 0
        46 coppPtp Kiv::String 220107 400 0
        47 coppPtpSnoop Kiv::String 220107 400 0
        48 coppMvrp Kiv::String 220107 400 0
        49 coppMirroring Kiv::String 220107 400 0
        50 coppMtu Kiv::String 220107 400 0
        51 coppEgressAclLog Kiv::String 220107 400 0
        52 coppPim Kiv::String 220107 400 0
        53 coppHyv Kiv::String 220107 400 0
        54 coppHyvHeartbeat Kiv::String 220107 400 0
        55 coppMacLearn Kiv::String 220107 400 0
        56 coppDot1xMab Kiv::String 220107 400 0
    )"},
    {"EcnWredConfig", Kind::entity, "Kiv::Entity", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 minThd Qos::QueueThreshold 220109 40000400 2
        259 maxThd Qos::QueueThreshold 220109 40000400 2
        260 unit Qos::QueueThresholdUnit 220109 40000400 2
        261 maxDroprate Qos::Percent 220109 40000400 2
        262 weight Qos::Weight 220143 1000400 2
    )"},
    {"TxQueueConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::TxQueue txQueue, Qos::TxQueuePriority priority, Qos::Percent bandwidth, Qos::ShapeRate shapeRate, Qos::GuaranteedBw guaranteedBw)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 txQueue Qos::TxQueue 220109 40000400 2
        259 priority Qos::TxQueuePriority 22014b 1000400 2
        260 bandwidth Qos::Percent 22014b 1000400 2
        261 shapeRate Qos::ShapeRate 22014b 1000400 2
        262 ecnConfig Qos::EcnWredConfig 8220143 11000400 2
        263 wredConfig Qos::EcnWredConfig 8220143 11000400 2
        264 nonEctConfig Qos::EcnWredConfig 8220143 11000400 2
        265 guaranteedBw Qos::GuaranteedBw 22014b 1000400 2
        266 delayEcnEnabled bool 220143 1000400 2
        267 ecnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        0 fwkKey Qos::TxQueue 200001 400 0
    )"},
    {"PolicyMapNames", Kind::value, "", "", false, 0, R"(
        2 coppName Kiv::String 220107 400 0
        3 convertedPmapName Kiv::Name 220107 400 0
        4 defaultPdpPmapName Kiv::String 220107 400 0
    )"},
    {"ClassMapMatchCondition", Kind::enumeration, "", "", true, 0, R"(
        0 matchConditionAny Qos::ClassMapMatchCondition 20001 40200400 0
        1 matchConditionAll Qos::ClassMapMatchCondition 20001 40200400 0
    )"},
    {"ClassMapMatchOption", Kind::enumeration, "", "", true, 0, R"(
        1 matchIpAccessGroup Qos::ClassMapMatchOption 20001 40200400 0
        2 matchIpv6AccessGroup Qos::ClassMapMatchOption 20001 40200400 0
        3 matchVlan Qos::ClassMapMatchOption 20001 40200400 0
        4 matchDscpEcn Qos::ClassMapMatchOption 20001 40200400 0
        5 matchMplsTrafficClass Qos::ClassMapMatchOption 20001 40200400 0
        6 matchBuiltIn Qos::ClassMapMatchOption 20001 40200400 0
    )"},
    {"ClassMapMatchBuiltIn", Kind::enumeration, "", "", true, 0, R"(
        0 matchInvalid Qos::ClassMapMatchBuiltIn 20001 40200400 0
        1 matchMlagControl Qos::ClassMapMatchBuiltIn 20001 40200400 0
        2 matchLayer2Control Qos::ClassMapMatchBuiltIn 20001 40200400 0
        3 matchMlagControlHeartbeat Qos::ClassMapMatchBuiltIn 20001 40200400 0
        4 matchLldp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        5 matchLacp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        6 matchBpdu Qos::ClassMapMatchBuiltIn 20001 40200400 0
        7 matchPvst Qos::ClassMapMatchBuiltIn 20001 40200400 0
        8 matchMstp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        9 matchVxlanEncapsulation Qos::ClassMapMatchBuiltIn 20001 40200400 0
        10 matchVxlanVtepLearn Qos::ClassMapMatchBuiltIn 20001 40200400 0
        11 matchPtp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        12 matchSelfIpAll Qos::ClassMapMatchBuiltIn 20001 40200400 0
        13 matchSelfIpHighPriority Qos::ClassMapMatchBuiltIn 20001 40200400 0
        14 matchSelfIpLowPriority Qos::ClassMapMatchBuiltIn 20001 40200400 0
        15 matchArpNeeded Qos::ClassMapMatchBuiltIn 20001 40200400 0
        16 matchUnicastRouteMiss Qos::ClassMapMatchBuiltIn 20001 40200400 0
        17 matchMulticastRouteMiss Qos::ClassMapMatchBuiltIn 20001 40200400 0
        18 matchUnicastRouteOverflow Qos::ClassMapMatchBuiltIn 20001 40200400 0
        19 matchRoutedIpOptions Qos::ClassMapMatchBuiltIn 20001 40200400 0
        20 matchBfd Qos::ClassMapMatchBuiltIn 20001 40200400 0
        21 matchLayer3Control Qos::ClassMapMatchBuiltIn 20001 40200400 0
        22 matchSelfBgp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        23 matchTtlException Qos::ClassMapMatchBuiltIn 20001 40200400 0
        24 matchIpv6nd Qos::ClassMapMatchBuiltIn 20001 40200400 0
        25 matchIsis Qos::ClassMapMatchBuiltIn 20001 40200400 0
        26 matchOspf Qos::ClassMapMatchBuiltIn 20001 40200400 0
        27 matchVrrp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        28 matchPim Qos::ClassMapMatchBuiltIn 20001 40200400 0
        29 matchDhcp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        30 matchLinkLocalMulticast Qos::ClassMapMatchBuiltIn 20001 40200400 0
        31 matchMplsRouteMiss Qos::ClassMapMatchBuiltIn 20001 40200400 0
        32 matchNatMiss Qos::ClassMapMatchBuiltIn 20001 40200400 0
        33 matchUnicastRpfFailure Qos::ClassMapMatchBuiltIn 20001 40200400 0
        34 matchIgmp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        35 matchArp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        36 matchLayer3SlowPath Qos::ClassMapMatchBuiltIn 20001 40200400 0
        37 matchMvrp Qos::ClassMapMatchBuiltIn 20001 40200400 0
        38 matchMacSourceMiss Qos::ClassMapMatchBuiltIn 20001 40200400 0
        39 matchIpBroadcast Qos::ClassMapMatchBuiltIn 20001 40200400 0
        40 matchLayer2Broadcast Qos::ClassMapMatchBuiltIn 20001 40200400 0
        41 matchSelfIcmp Qos::ClassMapMatchBuiltIn 20001 40200400 0
    )"},
    {"VlanRange", Kind::value, "", "", false, 0, R"(
        2 min Bridging::VlanId 220107 400 2
        3 max Bridging::VlanId 220107 400 2
        4 hash U32 20001 400 8
    )"},
    {"ClassMapMatchVlan", Kind::entity, "Kiv::Entity", "(Kiv::Name name, U16 vlan, U16 vlanMask)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 vlan U16 22014b 1000400 2
        259 vlanMask U16 22014b 1000400 2
        260 maskValid bool 220143 1000400 2
        261 vlanColl bool[Qos::VlanRange] 1a20143 1000400 2
    )"},
    {"DscpVal", Kind::value, "", "(U8 value)", true, 0, R"(
        2 value U8 220109 40000400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
        6 hash U32 20001 400 8
    )"},
    {"DscpRange", Kind::value, "", "", false, 0, R"(
        2 min Qos::DscpVal 220107 400 2
        3 max Qos::DscpVal 220107 400 2
        4 hash U32 20001 400 8
    )"},
    {"ClassMapMatchDscpEcn", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::DscpVal dscp, Acl::Ecn ecn)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 dscp Qos::DscpVal 22014b 1000400 2
        259 ecn Acl::Ecn 22014b 1000400 2
        260 dscpNameValid bool 220143 1000400 2
        261 dscpColl bool[Qos::DscpRange] 1a20143 1000400 2
    )"},
    {"MplsTrafficClassVal", Kind::value, "", "(U8 value)", true, 0, R"(
        2 value U8 22010f 400 2
        3 min U8 220001 40000410 0
        4 max U8 220001 40000410 0
        5 invalid U8 220001 40000410 0
        6 hash U32 20001 400 8
    )"},
    {"MplsTrafficClassRange", Kind::value, "", "", false, 0, R"(
        2 min Qos::MplsTrafficClassVal 220107 400 2
        3 max Qos::MplsTrafficClassVal 220107 400 2
        4 hash U32 20001 400 8
    )"},
    {"MplsTrafficClassTuple", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 mplsTrafficClassVal Qos::MplsTrafficClassVal 220143 1000400 2
        259 mplsTrafficClassMask Qos::MplsTrafficClassVal 220143 1000400 2
    )"},
    {"ClassMapMatchMplsTrafficClass", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 isValid bool 220143 1000400 2
        259 mplsTrafficClassColl bool[Qos::MplsTrafficClassRange] 1a20143 1000400 2
    )"},
    {"ClassMapMatch", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::ClassMapMatchOption option)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 option Qos::ClassMapMatchOption 220109 40000400 2
        259 strValue Kiv::String 220143 1000400 2
        260 vlanValue Qos::ClassMapMatchVlan 8220143 11000400 2
        261 dscpEcnValue Qos::ClassMapMatchDscpEcn 8220143 11000400 2
        262 mplsTrafficClassVal Qos::ClassMapMatchMplsTrafficClass 8220143 11000400 2
        263 builtInClassMatchValue Qos::ClassMapMatchBuiltIn 220143 1000400 2
        264 intValue U32 220143 1000400 2
        265 intColl U32[U32] 1a20143 1000400 2
        0 fwkKey Qos::ClassMapMatchOption 200001 400 0
    )"},
    {"ClassMapCpType", Kind::enumeration, "", "", true, 0, R"(
        0 cmapCpStatic Qos::ClassMapCpType 20001 40200400 0
        1 cmapCpDynamic Qos::ClassMapCpType 20001 40200400 0
        2 cmapCpNone Qos::ClassMapCpType 20001 40200400 0
    )"},
    {"ActionRateTypePps", Kind::value, "Qos::ActionRateType", "(U32 value)", true, 0, R"(
        130 min U32 220001 40000410 0
        131 max U32 220001 40000410 0
    )"},
    {"ActionRateTypeKbps", Kind::value, "Qos::ActionRateType", "(U32 value)", true, 0, R"(
        130 min U32 220001 40000410 0
        131 max U32 220001 40000410 0
    )"},
    {"ClassMapConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 cpType Qos::ClassMapCpType 220143 1000400 2
        260 cpStaticType Qos::ClassMapCpStaticType 220143 1000400 2
        261 matchCondition Qos::ClassMapMatchCondition 220143 1000400 2
        262 match Qos::ClassMapMatch[Qos::ClassMapMatchOption] 9a20143 11000400 22
        263 version U32 220143 1000400 2
        264 dynamic bool 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"ClassMapTypeConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 cmap Qos::ClassMapConfig[Kiv::Name] 9a20143 11000400 22
        0 fwkKey Qos::MapType 200001 400 0
    )"},
    {"ClassPriority", Kind::entity, "Kiv::Entity", "(U32 index)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 index U32 220109 40000400 2
        259 cmapName Kiv::String 220143 1000400 2
        0 fwkKey U32 200001 400 0
    )"},
    {"PolicyMapConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 shared bool 220143 1000400 2
        260 classAction Qos::ClassAction[Kiv::Name] 9a20143 11000400 22
        261 classPrio Qos::ClassPriority[U32] 9a20143 11000400 22
        262 coppStaticClassPrio Qos::ClassPriority[U32] 9a20143 11000400 22
        263 classDefault Qos::ClassMapConfig 8220143 11000400 2
        264 classActionDefault Qos::ClassAction 8220143 11000400 2
        265 version U32 220143 1000400 2
        266 dynamic bool 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"PolicyMapTypeConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 pmap Qos::PolicyMapConfig[Kiv::Name] 9a20143 11000400 22
        0 fwkKey Qos::MapType 200001 400 0
    )"},
    {"ServicePolicyConfig", Kind::entity, "Kiv::Entity", "(Qos::ServicePolicyKey key)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 key Qos::ServicePolicyKey 220109 40000400 2
        259 intfIds bool[Ovrix::IntfId] 1a20143 1000400 2
        260 clearCountersTime double 220143 1000400 2
        0 fwkKey Qos::ServicePolicyKey 200001 400 0
    )"},
    {"NamedPolicerConfig", Kind::entity, "Qos::PolicerConfig", "(Kiv::Name name, U64 cir, U32 bc, U64 pir, U32 be)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        386 shared bool 220143 1000400 2
        387 version U32 220143 1000400 2
        388 paramChangeVersion U32 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"IntfConfig", Kind::entity, "Kiv::Entity", "(Ovrix::IntfId intfId)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfId Ovrix::IntfId 220109 40000400 2
        259 trustMode Qos::TrustMode 220143 1000400 2
        260 defaultCos Qos::Cos 220143 1000400 2
        261 defaultDscp Qos::Dscp 220143 1000400 2
        262 shapeRate Qos::ShapeRate 220143 1000400 2
        263 txQueueConfig Qos::TxQueueConfig[Qos::TxQueue] 9a20143 11000400 22
        264 pfcPortConfig Pfc::PortConfig 8220143 11000400 2
        265 fabricPfcDlb U8 220143 1000400 2
        0 fwkKey Ovrix::IntfId 200001 400 0
    )"},
    {"RewriteEnableMode", Kind::enumeration, "", "", true, 0, R"(
        0 rewriteInvalid Qos::RewriteEnableMode 20001 40200400 0
        1 rewriteEnabled Qos::RewriteEnableMode 20001 40200400 0
        2 rewriteDisabled Qos::RewriteEnableMode 20001 40200400 0
    )"},
    {"QosProfile", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 txQueueConfig Qos::TxQueueConfig[Qos::TxQueue] 9a20143 11000400 22
        259 pfcPortConfig Pfc::PortConfig 8220143 11000400 2
        260 servicePolicyConfig Qos::ServicePolicyConfig 8220143 11000400 2
        261 fabricPfcDlb U8 220143 1000400 2
        262 trustMode Qos::TrustMode 220143 1000400 2
        263 defaultCos Qos::Cos 220143 1000400 2
        264 defaultDscp Qos::Dscp 220143 1000400 2
        265 shapeRate Qos::ShapeRate 220143 1000400 2
    )"},
    {"QosProfileConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 qosProfile Qos::QosProfile 8220143 11000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"QosProfileConfigDir", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 config Qos::QosProfileConfig[Kiv::Name] 9a20143 11000400 22
        259 intfToProfileMap Kiv::String[Ovrix::IntfId] 1a20143 1000400 2
    )"},
    {"Config", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfConfig Qos::IntfConfig[Ovrix::IntfId] 9a20143 11000400 22
        259 servicePolicyConfig Qos::ServicePolicyConfig[Qos::ServicePolicyKey] 9a20143 11000400 22
        260 pfcGlobalEnabled bool 220143 1000400 2
        261 watchdogTimeout double 220143 1000400 2
        262 watchdogRecoveryCfg Pfc::WatchdogRecoveryConfig 220143 1000400 2
        263 watchdogAction Pfc::WatchdogAction 220143 1000400 2
        264 watchdogPollingInterval double 220143 1000400 2
        265 watchdogNonDisruptivePriorities U8 220143 1000400 2
        266 hwMonitoredPri bool[U8] 1a20143 1000400 2
        267 cosToTcMap Qos::TrafficClass[Qos::Cos] 1a20143 1000400 12
        268 dscpToTcMap Qos::TrafficClass[Qos::Dscp] 1a20143 1000400 12
        269 tcToCosMap Qos::Cos[Qos::TrafficClass] 1a20143 1000400 12
        270 tcToDscpMap Qos::Dscp[Qos::TrafficClass] 1a20143 1000400 12
        271 tcToTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        272 tcToMcTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        273 cosRewriteEnabled Qos::RewriteEnableMode 220143 1000400 2
        274 dscpRewriteEnabled bool 220143 1000400 2
        275 globalEcnConfig Qos::EcnWredConfig 8220143 11000400 2
        276 ecnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        277 ecnAllowNonEct bool 220143 1000400 2
        278 hwConfigVerificationEnabled bool 220143 1000400 2
    )"},
    {"CounterConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 pmapCounterUpdateRequestTime double 220143 1000400 2
        259 clearCoppCountersRequestTime double 220143 1000400 2
        260 clearPolicyQosCountersRequestTime double 220143 1000400 2
        261 clearPdpCountersRequestTime double 220143 1000400 2
    )"},
    {"HwConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 configVersionUpdateTime double 220143 1000400 2
        259 clearHwStatusErrorRequestTime double 220143 1000400 2
    )"},
    {"SliceStatusBase", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 pmapType Qos::PolicyMapTypeStatus[Qos::MapType] 9a20143 11000400 22
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"Shadow", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 sliceStatusBase Qos::SliceStatusBase[Kiv::Name] 9a20143 11000400 22
    )"},
    {"TxQueueHwShapeRate", Kind::entity, "Kiv::Entity", "(Qos::TxQueue txQueue, Qos::ShapeRate shapeRate)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 txQueue Qos::TxQueue 220109 40000400 2
        259 shapeRate Qos::ShapeRate 22014b 1000400 2
        0 fwkKey Qos::TxQueue 200001 400 0
    )"},
    {"HwShapeRate", Kind::entity, "Kiv::Entity", "(Ovrix::IntfId intfId)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfId Ovrix::IntfId 220109 40000400 2
        259 intfShapeRate Qos::ShapeRate 220143 1000400 2
        260 txQueueShapeRate Qos::TxQueueHwShapeRate[Qos::TxQueue] 9a20143 11000400 22
        0 fwkKey Ovrix::IntfId 200001 400 0
    )"},
    {"TxQueueHwGuaranteedBw", Kind::entity, "Kiv::Entity", "(Qos::TxQueue txQueue, Qos::GuaranteedBw guaranteedBw)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 txQueue Qos::TxQueue 220109 40000400 2
        259 guaranteedBw Qos::GuaranteedBw 22014b 1000400 2
        0 fwkKey Qos::TxQueue 200001 400 0
    )"},
    {"HwGuaranteedBw", Kind::entity, "Kiv::Entity", "(Ovrix::IntfId intfId)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 intfId Ovrix::IntfId 220109 40000400 2
        259 txQueueGuaranteedBw Qos::TxQueueHwGuaranteedBw[Qos::TxQueue] 9a20143 11000400 22
        0 fwkKey Ovrix::IntfId 200001 400 0
    )"},
    {"CoppStaticClass", Kind::entity, "Kiv::Entity", "(Qos::ClassMapCpStaticType classStaticType, U32 defaultMax, U32 defaultMin, Qos::RateUnit defaultRateUnit, U8 prio)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 classStaticType Qos::ClassMapCpStaticType 220109 40000400 2
        259 defaultMax U32 220109 40000400 2
        260 defaultMin U32 220109 40000400 2
        261 defaultRateUnit Qos::RateUnit 220109 40000400 2
        262 prio U8 220109 40000400 2
        0 fwkKey Qos::ClassMapCpStaticType 200001 400 0
    )"},
    {"ClassMapHwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 dropCount U64 220143 1000400 2
        259 outCount U64 220143 1000400 2
        260 shapeVal Qos::ActionRateType 220143 1000400 2
        261 bandwidthVal Qos::ActionRateType 220143 1000400 2
        262 policerRateVal Qos::ActionRateTypePps 220143 1000400 2
        263 policerBurstVal U32 220143 1000400 2
        264 policerRateUnit Qos::RateUnit 220143 1000400 2
        265 policerBurstUnit Qos::BurstUnit 220143 1000400 2
        266 dscpPrgmd bool 220143 1000400 2
        267 dropPrgmd bool 220143 1000400 2
        268 cosPrgmd bool 220143 1000400 2
        269 tcPrgmd bool 220143 1000400 2
        270 policerHwStatus Qos::PolicerHwStatus[Kiv::String] 9a20143 11000400 22
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"PolicyMapHwPrgmStatus", Kind::enumeration, "", "", true, 0, R"(
        0 hwPrgmStatusInProgress Qos::PolicyMapHwPrgmStatus 20001 40200400 0
        1 hwPrgmStatusFail Qos::PolicyMapHwPrgmStatus 20001 40200400 0
        2 hwPrgmStatusSuccess Qos::PolicyMapHwPrgmStatus 20001 40200400 0
    )"},
    {"PolicyMapHwStatusKey", Kind::value, "", "(Qos::Direction direction, Kiv::Name pmapName)", false, 0, R"(
        2 direction Qos::Direction 220109 40000400 2
        3 pmapName Kiv::Name 220109 40000400 2
    )"},
    {"PolicyMapHwStatus", Kind::entity, "Kiv::Entity", "(Qos::PolicyMapHwStatusKey key)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 key Qos::PolicyMapHwStatusKey 220109 40000400 2
        259 type Qos::MapType 220143 1000400 2
        260 prgmStatus Qos::PolicyMapHwPrgmStatus 220143 1000400 2
        261 prgmStatusErrMessage Kiv::String 220143 1000400 2
        262 cmap Qos::ClassMapHwStatus[Kiv::Name] 9a20143 11000400 22
        263 version U32 220143 1000400 2
        0 fwkKey Qos::PolicyMapHwStatusKey 200001 400 0
    )"},
    {"PolicyMapTypeHwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name, Qos::MapType type)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 type Qos::MapType 220109 40000400 2
        259 pmap Qos::PolicyMapHwStatus[Qos::PolicyMapHwStatusKey] 9a20143 11000400 22
        0 fwkKey Qos::MapType 200001 400 0
    )"},
    {"HwTxQueue", Kind::entity, "Kiv::Entity", "(Qos::TxQueueId hwId, Qos::TxQueue txQueue, U8 schGroupId)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 hwId Qos::TxQueueId 220109 40000400 2
        259 txQueue Qos::TxQueue 220109 40000400 2
        260 schGroupId U8 220109 40000400 2
        0 fwkKey Qos::TxQueue 200001 400 0
    )"},
    {"FeatureName", Kind::enumeration, "", "", true, 0, R"(
        0 dscpRewrite Qos::FeatureName 20001 40200400 0
        1 cosRewrite Qos::FeatureName 20001 40200400 0
        2 trustMode Qos::FeatureName 20001 40200400 0
        3 ecn Qos::FeatureName 20001 40200400 0
        4 delayEcn Qos::FeatureName 20001 40200400 0
        5 wred Qos::FeatureName 20001 40200400 0
        6 map Qos::FeatureName 20001 40200400 0
        7 defaultCos Qos::FeatureName 20001 40200400 0
        8 defaultDscp Qos::FeatureName 20001 40200400 0
        9 lag Qos::FeatureName 20001 40200400 0
        10 nonEct Qos::FeatureName 20001 40200400 0
    )"},
    {"HwProgrammingStatus", Kind::enumeration, "", "", true, 0, R"(
        0 hwPrgmFail Qos::HwProgrammingStatus 20001 40200400 0
        1 hwPrgmSuccess Qos::HwProgrammingStatus 20001 40200400 0
    )"},
    {"HwProgrammingVersionAndStatus", Kind::entity, "Kiv::Entity", "(Qos::FeatureName featureName)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 featureName Qos::FeatureName 220109 40000400 2
        259 version double 220143 1000400 2
        260 hwProgrammingStatus Qos::HwProgrammingStatus 220143 1000400 2
        261 errMessage Kiv::String 220143 1000400 2
        0 fwkKey Qos::FeatureName 200001 400 0
    )"},
    {"SliceHwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 hwInitialized bool 220143 1000400 2
        259 pmapType Qos::PolicyMapTypeHwStatus[Qos::MapType] 9a20143 11000400 22
        260 dscpToCosRewriteEnabled bool 220143 1000400 2
        261 cosToDscpRewriteEnabled bool 220143 1000400 2
        262 configVersionUpdateTime double 220143 1000400 2
        263 hwProgrammingVersionAndStatus Qos::HwProgrammingVersionAndStatus[Qos::FeatureName] 9a20143 11000400 22
        264 status Qos::HwProgrammingStatus 220143 1000400 2
        265 hwGuaranteedBw Qos::HwGuaranteedBw[Ovrix::IntfId] 9a20143 11000400 22
        266 pmapCounterUpdateTime double 220143 1000400 2
    )"},
    {"ChipCounter", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 ecnCount U64 220143 1000400 2
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"SliceHwCounter", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 counterUpdateTime double 220143 1000400 2
        259 perChipCount Qos::ChipCounter[Kiv::Name] 9a20143 11000400 22
        0 fwkKey Kiv::Name 200001 400 0
    )"},
    {"AclSliceHwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 hwInitialized bool 220143 1000400 2
        259 pmapType Qos::PolicyMapTypeHwStatus[Qos::MapType] 9a20143 11000400 22
        260 configVersionUpdateTime double 220143 1000400 2
        261 hwProgrammingVersionAndStatus Qos::HwProgrammingVersionAndStatus[Qos::FeatureName] 9a20143 11000400 22
        262 status Qos::HwProgrammingStatus 220143 1000400 2
        263 pmapCounterUpdateTime double 220143 1000400 2
    )"},
    {"HwCounter", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 sliceHwCounter Qos::SliceHwCounter[Kiv::Name] 9a20143 11000400 22
    )"},
    {"HwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 hwInitialized bool 220143 1000400 2
        259 forceQosConfig bool 220143 1000400 2
        260 coppSupported bool 220143 1000400 2
        261 coppPpsSupported bool 220143 1000400 2
        262 coppKbpsSupported bool 220143 1000400 2
        263 coppOutCounterSupported bool 220143 1000400 2
        264 coppDropCounterSupported bool 220143 1000400 2
        265 intfCoppSupported bool 220143 1000400 2
        266 coppActionPolicerSupported bool 220143 1000400 2
        267 coppActionShaperSupported bool 220143 1000400 2
        268 coppStaticClass Qos::CoppStaticClass[Qos::ClassMapCpStaticType] 9a20143 11000400 22
        269 coppNumCMapSupported U8 220143 1000400 2
        270 coppEnableDisable bool 220143 1000400 2
        271 pmapType Qos::PolicyMapTypeHwStatus[Qos::MapType] 9a20143 11000400 22
        272 numTcSupported U8 220143 1000400 2
        273 numTcSupportedDefault U8 220001 40000410 0
        274 numTxQueueSupported U8 220143 1000400 2
        275 numTxQueueSupportedDefault U8 220001 40000410 0
        276 tc7ToAnyTxQueueRestricted bool 220143 1000400 2
        277 portShapingSupported bool 220143 1000400 2
        278 defaultTrafficClass Qos::TrafficClass 220143 1000400 2
        279 defaultCos Qos::Cos 220143 1000400 2
        280 defaultDscp Qos::Dscp 220143 1000400 2
        281 defaultTrustMode Qos::TrustMode 220143 1000400 2
        282 defaultTcSupported bool 220143 1000400 2
        283 defaultCosSupported bool 220143 1000400 2
        284 defaultDscpSupported bool 220143 1000400 2
        285 cosRewriteSupported bool 220143 1000400 2
        286 dscpRewriteSupported bool 220143 1000400 2
        287 tcToDscpMapSupported bool 220143 1000400 2
        288 cosRewriteDisableSupported bool 220143 1000400 2
        289 numMulticastQueueSupported U8 220143 1000400 2
        290 numUnicastQueueSupported U8 220143 1000400 2
        291 cliTxQueueToHwTxQueue Qos::HwTxQueue[Qos::TxQueue] 9a20143 11000400 22
        292 hwTxQueue Qos::HwTxQueue[Qos::TxQueueId] 9a20143 1000400 12
        293 isSchGroupConfigurable bool[U8] 1a20143 1000400 2
        294 hwShapeRates Qos::HwShapeRate[Ovrix::IntfId] 9a20143 11000400 22
        295 portShapeRateUnitPpsSupported bool 220143 1000400 2
        296 txQueueShapeRateUnitPpsSupported bool 220143 1000400 2
        297 minTxQueueShapeRate Qos::ShapeRateVal 220143 1000400 2
        298 minPortShapeRate Qos::ShapeRateVal 220143 1000400 2
        299 maxShapeRateKbps Qos::ShapeRateVal 220143 1000400 2
        300 maxShapeRatePps Qos::ShapeRateVal 220143 1000400 2
        301 interfaceDetailsSupported bool 220143 1000400 2
        302 defaultCosToTcMap Qos::TrafficClass[Qos::Cos] 1a20143 1000400 12
        303 defaultDscpToTcMap Qos::TrafficClass[Qos::Dscp] 1a20143 1000400 12
        304 defaultTcToCosMap Qos::Cos[Qos::TrafficClass] 1a20143 1000400 12
        305 defaultTcToDscpMap Qos::Dscp[Qos::TrafficClass] 1a20143 1000400 12
        306 defaultTcToTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        307 defaultTcToMcTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        308 pmapCounterUpdateTime double 220143 1000400 2
        309 ecnDelaySupported bool 220143 1000400 2
        310 ecnSupported bool 220143 1000400 2
        311 globalEcnSupported bool 220143 1000400 2
        312 ecnMaxQueueThresholdInBytes Qos::QueueThreshold 220143 1000400 2
        313 ecnSegmentSizeInBytes U32 220143 1000400 2
        314 segmentUnitForQueueThresholdSupported bool 220143 1000400 2
        315 ecnConfigureNonEctSupported bool 220143 1000400 2
        316 nonEctThdSupported bool 220143 1000400 2
        317 ecnCountersSupported bool 220143 1000400 2
        318 minEcnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        319 maxEcnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        320 ecnDelayGranularity Qos::EcnDelayThreshold 220143 1000400 2
        321 wredSupported bool 220143 1000400 2
        322 wredCountersSupported bool 220143 1000400 2
        323 wrrSupported bool 220143 1000400 2
        324 guaranteedBwSupported bool 220143 1000400 2
        325 guaranteedBwUnitPpsSupported bool 220143 1000400 2
        326 minGuaranteedBwKbps Qos::GuaranteedBwVal 220143 1000400 2
        327 maxGuaranteedBwKbps Qos::GuaranteedBwVal 220143 1000400 2
        328 minGuaranteedBwPps Qos::GuaranteedBwVal 220143 1000400 2
        329 maxGuaranteedBwPps Qos::GuaranteedBwVal 220143 1000400 2
        330 hwGuaranteedBw Qos::HwGuaranteedBw[Ovrix::IntfId] 9a20143 11000400 22
        331 hwStatusReportingSupported bool 220143 1000400 2
        332 dlbSupported bool 220143 1000400 2
    )"},
    {"AclHwStatus", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 hwInitialized bool 220143 1000400 2
        259 policyQosSupported bool 220143 1000400 2
        260 policyQosActionsSupported bool[Qos::ActionType] 1a20143 1000400 2
        261 policyQosNumCMapSupported U16 220143 1000400 2
        262 ip6AclsSupported bool 220143 1000400 2
        263 defaultNamedPolicerStatus Qos::NamedPolicerStatus[Kiv::Name] 9a20143 11000400 22
        264 sharedPolicyMapSupported bool 220143 1000400 2
        265 defaultPdpPmapCfg Qos::PolicyMapConfig 8220143 11000400 2
        266 coppSupported bool 220143 1000400 2
        267 intfCoppSupported bool 220143 1000400 2
        268 coppStaticClass Qos::CoppStaticClass[Qos::ClassMapCpStaticType] 9a20143 11000400 22
        269 coppNumCMapSupported U8 220143 1000400 2
        270 coppDynamicClassSupported bool 220143 1000400 2
        271 coppPpsSupported bool 220143 1000400 2
        272 coppKbpsSupported bool 220143 1000400 2
        273 coppOutCounterSupported bool 220143 1000400 2
        274 coppDropCounterSupported bool 220143 1000400 2
        275 pmapCounterUpdateTime double 220143 1000400 2
        276 dropActionSupported bool 220143 1000400 2
        277 ingressPolicingSupported bool 220143 1000400 2
        278 ingressTrTcmPolicingSupported bool 220143 1000400 2
        279 policeByteModeSupported bool 220143 1000400 2
        280 policePacketModeSupported bool 220143 1000400 2
        281 policerInDefaultClassV4V6Supported bool 220143 1000400 2
        282 policeByteModeMinRateKbps U32 220143 1000400 2
        283 policeByteModeMaxRateKbps U32 220143 1000400 2
        284 policeByteModeMinBurstBytes U32 220143 1000400 2
        285 policeByteModeMaxBurstBytes U32 220143 1000400 2
        286 policePacketModeMinRatePps U32 220143 1000400 2
        287 policePacketModeMaxRatePps U32 220143 1000400 2
        288 policePacketModeMinBurstPackets U32 220143 1000400 2
        289 policePacketModeMaxBurstPackets U32 220143 1000400 2
        290 pdpPolicerYellowActionNeeded bool 220143 1000400 2
        291 sharedPolicerSupported bool 220143 1000400 2
        292 namedSharedPolicerSupported bool 220143 1000400 2
        293 policerOnLagSupported bool 220143 1000400 2
        294 asyncSupportRequired bool 220143 1000400 2
        295 hwStatusReportingSupported bool 220143 1000400 2
        296 subIntfPolicyQosSupported bool 220143 1000400 2
        297 sviPolicyQosSupported bool 220143 1000400 2
        298 vlanMatchInClassMapSupported bool 220143 1000400 2
        299 dscpEcnMatchInClassMapSupported bool 220143 1000400 2
        300 sviPolicyQosSharingSupported bool 220143 1000400 2
        301 sviPolicyQosDefaultSharing bool 220143 1000400 2
        302 routedPortSubIntfQosAclSharingSupported bool 220143 1000400 2
        303 coppHwStatusReportingSupported bool 220143 1000400 2
        304 mplsTrafficClassMatchInClassMapSupported bool 220143 1000400 2
    )"},
    {"Input::Config", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 agentName Kiv::String 220143 1000400 2
        259 configPriority U32 220143 1000400 2
        260 intfConfig Qos::IntfConfig[Ovrix::IntfId] 9a20143 11000400 22
        261 intfConfigPriority U32 220143 1000400 2
        262 servicePolicyConfig Qos::ServicePolicyConfig[Qos::ServicePolicyKey] 9a20143 11000400 22
        263 cosToTcMap Qos::TrafficClass[Qos::Cos] 1a20143 1000400 12
        264 dscpToTcMap Qos::TrafficClass[Qos::Dscp] 1a20143 1000400 12
        265 tcToCosMap Qos::Cos[Qos::TrafficClass] 1a20143 1000400 12
        266 tcToDscpMap Qos::Dscp[Qos::TrafficClass] 1a20143 1000400 12
        267 tcToTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        268 tcToMcTxQueueMap Qos::TxQueueId[Qos::TrafficClass] 1a20143 1000400 12
        269 cosRewriteEnabled Qos::RewriteEnableMode 220143 1000400 2
        270 dscpRewriteEnabled bool 220143 1000400 2
        271 pfcGlobalEnabled bool 220143 1000400 2
        272 globalEcnConfig Qos::EcnWredConfig 8220143 11000400 2
        273 ecnDelayThreshold Qos::EcnDelayThreshold 220143 1000400 2
        274 ecnAllowNonEct bool 220143 1000400 2
        275 watchdogTimeout double 220143 1000400 2
        276 watchdogRecoveryCfg Pfc::WatchdogRecoveryConfig 220143 1000400 2
        277 watchdogAction Pfc::WatchdogAction 220143 1000400 2
        278 watchdogPollingInterval double 220143 1000400 2
        279 watchdogNonDisruptivePriorities U8 220143 1000400 2
        280 hwMonitoredPri bool[U8] 1a20143 1000400 2
        281 hwConfigVerificationEnabled bool 220143 1000400 2
    )"},
    {"CliAclConfig", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 pmapType Qos::PolicyMapTypeConfig[Qos::MapType] 9a20143 11000400 22
        259 cmapType Qos::ClassMapTypeConfig[Qos::MapType] 9a20143 11000400 22
        260 namedPolicer Qos::NamedPolicerConfig[Kiv::Name] 9a20143 11000400 22
        261 sviPolicyQosSharing bool 220143 1000400 2
        262 routedPortSubIntfQosAclSharing bool 220143 1000400 2
        263 usingQosRoutedPortSubIntfAclSharingCli bool 220143 1000400 2
    )"},
    {"IntfToLagMap", Kind::entity, "Kiv::Entity", "(Kiv::Name name)", false, 0, R"(
        154 kivHasAttrLogInterface bool 22001 400 8
        258 portToLag Ovrix::IntfId[Ovrix::IntfId] 1a20143 1000400 2
    )"},
};
// clang-format on

/// The constructor arguments of a child that a collection or a single child makes, and its key.
struct ChildArguments {
  // The owner, that is the type that has the attribute. The type of the child is not in the row;
  // it can be read from the owner's row in `described`. The name is written as in that table and
  // goes through the same `typeNamed`. An owner has one row for each of its children that is
  // checked: `PolicyMapConfig` has five, `Shadow` has one.
  char const* type;
  // The attribute through which the child is made. It identifies a row only together with `type`:
  // `pmapType` occurs under five owners. In `described` a collection shows its key type in
  // brackets, as in `Qos::ClassMapConfig[Kiv::Name]`, and a single child has no brackets.
  char const* attribute;
  // What is passed to make the child through its owner, in the format of `Description::arguments`.
  // For a collection this can be less than the child's own constructor takes:
  // `IntfConfig::txQueueConfig` goes without the `name` that `TxQueueConfig` has in front, and
  // `ClassMapTypeConfig::cmap` goes without the `type` of `ClassMapConfig`. A single child such as
  // `PolicyMapConfig::classDefault` takes both `name` and `type`. Copying the text from the
  // child's row is therefore not enough for a new collection.
  char const* arguments;
  // The argument that serves as the collection's key, by its name within `arguments`. It is empty
  // for a single child, which has no key. The last check of the test depends on this column too:
  // it looks for an attribute of this name in the owner, and takes the empty text as "no key at
  // all". It is never null, as its first character is read.
  char const* keyName;
  // Where the key stands among `arguments`, counted from 0. For `HwStatus::cliTxQueueToHwTxQueue`
  // they are `hwId`, `txQueue`, `schGroupId` and the key is `txQueue`, which gives 1; in the other
  // rows with a key it is the first argument. A single child has 0 here as well, so 0 does not say
  // that there is a key: `keyName` does.
  Kiv::U32 keyPosition;
};

// clang-format off
ChildArguments const childArguments[] = {
    {"TxQueueConfig", "ecnConfig", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", "", 0},
    {"TxQueueConfig", "wredConfig", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", "", 0},
    {"TxQueueConfig", "nonEctConfig", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", "", 0},
    {"ClassMapMatch", "vlanValue", "(Kiv::Name name, U16 vlan, U16 vlanMask)", "", 0},
    {"ClassMapMatch", "dscpEcnValue", "(Kiv::Name name, Qos::DscpVal dscp, Acl::Ecn ecn)", "", 0},
    {"ClassMapMatch", "mplsTrafficClassVal", "(Kiv::Name name)", "", 0},
    {"ClassMapConfig", "match", "(Qos::ClassMapMatchOption option)", "option", 0},
    {"ClassMapTypeConfig", "cmap", "(Kiv::Name name)", "name", 0},
    {"PolicyMapConfig", "classAction", "(Kiv::Name name)", "name", 0},
    {"PolicyMapConfig", "classPrio", "(U32 index)", "index", 0},
    {"PolicyMapConfig", "coppStaticClassPrio", "(U32 index)", "index", 0},
    {"PolicyMapConfig", "classDefault", "(Kiv::Name name, Qos::MapType type)", "", 0},
    {"PolicyMapConfig", "classActionDefault", "(Kiv::Name name)", "", 0},
    {"PolicyMapTypeConfig", "pmap", "(Kiv::Name name)", "name", 0},
    {"IntfConfig", "txQueueConfig", "(Qos::TxQueue txQueue, Qos::TxQueuePriority priority, Qos::Percent bandwidth, Qos::ShapeRate shapeRate, Qos::GuaranteedBw guaranteedBw)", "txQueue", 0},
    {"IntfConfig", "pfcPortConfig", "(Kiv::Name name, bool enabled)", "", 0},
    {"QosProfile", "txQueueConfig", "(Qos::TxQueue txQueue, Qos::TxQueuePriority priority, Qos::Percent bandwidth, Qos::ShapeRate shapeRate, Qos::GuaranteedBw guaranteedBw)", "txQueue", 0},
    {"QosProfile", "pfcPortConfig", "(Kiv::Name name, bool enabled)", "", 0},
    {"QosProfile", "servicePolicyConfig", "(Qos::ServicePolicyKey key)", "", 0},
    {"QosProfileConfig", "qosProfile", "(Kiv::Name name)", "", 0},
    {"QosProfileConfigDir", "config", "(Kiv::Name name)", "name", 0},
    {"Config", "intfConfig", "(Ovrix::IntfId intfId)", "intfId", 0},
    {"Config", "servicePolicyConfig", "(Qos::ServicePolicyKey key)", "key", 0},
    {"Config", "globalEcnConfig", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", "", 0},
    {"SliceStatusBase", "pmapType", "(Qos::MapType type)", "type", 0},
    {"Shadow", "sliceStatusBase", "(Kiv::Name name)", "name", 0},
    {"HwShapeRate", "txQueueShapeRate", "(Qos::TxQueue txQueue, Qos::ShapeRate shapeRate)", "txQueue", 0},
    {"HwGuaranteedBw", "txQueueGuaranteedBw", "(Qos::TxQueue txQueue, Qos::GuaranteedBw guaranteedBw)", "txQueue", 0},
    {"ClassMapHwStatus", "policerHwStatus", "(Kiv::String intfName)", "intfName", 0},
    {"PolicyMapHwStatus", "cmap", "(Kiv::Name name)", "name", 0},
    {"PolicyMapTypeHwStatus", "pmap", "(Qos::PolicyMapHwStatusKey key)", "key", 0},
    {"SliceHwStatus", "pmapType", "(Qos::MapType type)", "type", 0},
    {"SliceHwStatus", "hwProgrammingVersionAndStatus", "(Qos::FeatureName featureName)", "featureName", 0},
    {"SliceHwStatus", "hwGuaranteedBw", "(Ovrix::IntfId intfId)", "intfId", 0},
    {"SliceHwCounter", "perChipCount", "(Kiv::Name name)", "name", 0},
    {"AclSliceHwStatus", "pmapType", "(Qos::MapType type)", "type", 0},
    {"AclSliceHwStatus", "hwProgrammingVersionAndStatus", "(Qos::FeatureName featureName)", "featureName", 0},
    {"HwCounter", "sliceHwCounter", "(Kiv::Name name)", "name", 0},
    {"HwStatus", "coppStaticClass", "(Qos::ClassMapCpStaticType classStaticType, U32 defaultMax, U32 defaultMin, Qos::RateUnit defaultRateUnit, U8 prio)", "classStaticType", 0},
    {"HwStatus", "pmapType", "(Qos::MapType type)", "type", 0},
    {"HwStatus", "cliTxQueueToHwTxQueue", "(Qos::TxQueueId hwId, Qos::TxQueue txQueue, U8 schGroupId)", "txQueue", 1},
    {"HwStatus", "hwShapeRates", "(Ovrix::IntfId intfId)", "intfId", 0},
    {"HwStatus", "hwGuaranteedBw", "(Ovrix::IntfId intfId)", "intfId", 0},
    {"AclHwStatus", "defaultNamedPolicerStatus", "(Kiv::Name name)", "name", 0},
    {"AclHwStatus", "defaultPdpPmapCfg", "(Kiv::Name name, Qos::MapType type)", "", 0},
    {"AclHwStatus", "coppStaticClass", "(Qos::ClassMapCpStaticType classStaticType, U32 defaultMax, U32 defaultMin, Qos::RateUnit defaultRateUnit, U8 prio)", "classStaticType", 0},
    {"Input::Config", "intfConfig", "(Ovrix::IntfId intfId)", "intfId", 0},
    {"Input::Config", "servicePolicyConfig", "(Qos::ServicePolicyKey key)", "key", 0},
    {"Input::Config", "globalEcnConfig", "(Qos::QueueThreshold minThd, Qos::QueueThreshold maxThd, Qos::QueueThresholdUnit unit, Qos::Percent maxDroprate)", "", 0},
    {"CliAclConfig", "pmapType", "(Qos::MapType type)", "type", 0},
    {"CliAclConfig", "cmapType", "(Qos::MapType type)", "type", 0},
    {"CliAclConfig", "namedPolicer", "(Kiv::Name name, U64 cir, U32 bc, U64 pir, U32 be)", "name", 0},
};
// clang-format on

Names linesOf(char const* text) {
  // Turns the `attributes` text of a row into a list that can be compared with what
  // `attributeLines` gives for a type object. This lets the table keep its indentation and line
  // breaks. A text that is empty or blank gives an empty list, which stands for a type that adds
  // no attributes to those of its base.
  Names lines;
  // The stream reads from its own copy of the text, made by way of a `std::string`, so `text` must
  // be a terminated string and not null.
  std::istringstream stream(text);
  // `getline` takes off the line break, and still hands over a last line that has none. A raw
  // string of the table opens with a line break and closes with the indentation in front of its
  // bracket. The row of `ShapeRate`, which has two attributes, therefore arrives as four lines: an
  // empty one, the two attributes, and one of four spaces.
  for (std::string line; std::getline(stream, line);) {
    // The index of the first character that is not a space, or `npos` when there is none, which
    // covers both an empty line and one of spaces. Spaces are the only indentation known here: a
    // tab would stay in the line and make it differ from the attribute's.
    auto const first = line.find_first_not_of(' ');
    // The first and the last line of a raw string drop out here. If they were kept, they would be
    // empty entries in the expected list that no attribute could match. The cut is at the front
    // alone: "        2 min Qos::DscpVal 220107 400 2" has `first` = 8 and becomes "2 min
    // Qos::DscpVal 220107 400 2". Spaces at the end of a line or doubled within it stay, and count
    // in the comparison.
    if (first != std::string::npos) lines.push_back(line.substr(first));
  }
  // The lines are in the order of the text, with repeated ones kept. Nothing is sorted or merged,
  // because the comparison that uses them goes by position.
  return lines;
}

// Holds each row against the type object of that name. The kind and the base come before the
// attributes, because the list of expected attributes is put together from those of the base. The
// checks other than that of the base carry on after a failure, so one run shows all that differs
// in a type. The loop goes over the rows and not over the model, so a new type is covered once it
// has a row.
TEST(ModelTypes, AreEachDescribedWithTheirKindBaseArgumentsAndAttributes) {
  // Counts the rows of the table, not the types of the model. The loop can only check rows that
  // are there, so one lost in an edit would take its checks with it unnoticed; this number turns
  // that into a failure. It has to go up by one with each row that is added. As an EXPECT it lets
  // the rows be checked even when the count is off.
  EXPECT_EQ(std::size(described), 110U);
  for (Description const& each : described) {
    // The checks are the same source lines for each row, so a failure would not tell by itself
    // which type it is about. The trace adds the name to each failure until the end of this turn
    // of the loop, including failures raised inside functions called from here.
    SCOPED_TRACE(each.type);
    // The result is a reference, so `typeNamed` must have an answer for each name in the table.
    // The checks below have no case for a type that is not found.
    KivType const& type = typeNamed(each.type);
    EXPECT_EQ(type.isEntity(), each.kind == Kind::entity);
    // Compared with "not an entity" and not with `Kind::value`, since the type object of an
    // enumeration says yes here too. With `== Kind::value` each enumeration row would fail.
    EXPECT_EQ(type.isValue(), each.kind != Kind::entity);
    // Of the three questions, this one alone tells an enumeration from the other values: `MapType`
    // and `ShapeRate` give the same answers to the two before it.
    EXPECT_EQ(type.isEnumType(), each.kind == Kind::enumeration);
    // A missing base is turned into an empty text, so that one comparison covers both cases: `Cos`
    // must give "", and `NamedPolicerConfig` must give "Qos::PolicerConfig". It goes by text and
    // not by address because of the view. This is an ASSERT since the base's attributes open the
    // expected list below, and a wrong base would bury the cause under a long second failure. It
    // leaves the whole test, so the rows after this one are not looked at in that run.
    ASSERT_EQ(type.baseType() ? type.baseType()->fullName().view() : "", each.base);
    // The whole text counts: the types of the arguments, their names and their order. A derived
    // type gives its full list and not just what it adds: `NamedPolicerConfig` has the same five
    // arguments as its base `PolicerConfig`. A type without arguments must give an empty text and
    // not an empty pair of brackets, as `TxQueue` and `ActionRate` do.
    EXPECT_EQ(argumentsText(type), each.arguments);
    // 0 means "do not check" and is never an expected size. The column is independent of
    // `hasValueAttribute`: `DscpVal` and `ActionRateTypePps` hold a number and have 0 here, so
    // their sizes are left open. The same goes for the enumerations and the entities.
    if (each.size) {
      // In the rows with a size, the object is as large as the number it holds: `Percent` holds a
      // U8 and must have 1, `Weight` holds a U32 and must have 4. Anything else stored in such a
      // type would make this fail.
      EXPECT_EQ(type.size(), each.size);
    }

    // The lines of the base are asked of its type object and come first, so a row lists just what
    // its type adds. They include what the base has from its own base. For `NamedPolicerConfig`
    // the list is that of `Kiv::Entity`, then the 14 lines of the `PolicerConfig` row, then its
    // own 5. A wrong attribute in `PolicerConfig` is thus reported at its own row and not again at
    // the derived one. `Kiv::Entity` has no row, and its lines are taken as they are.
    Names expected = type.baseType() ? attributeLines(*type.baseType()) : Names{};
    // The type's own lines follow those of the base, with nothing merged. `kivHasAttrLogInterface`
    // opens the row of each entity, so in the list for `NamedPolicerConfig` it stands at least
    // twice: once from the `PolicerConfig` part and once from its own row. Leaving it out of a
    // derived type's row because the base has it already would make the lists differ.
    for (std::string const& line : linesOf(each.attributes)) expected.push_back(line);
    // Compares by position and asks for equal length, so an attribute that is missing, added,
    // repeated or moved is a failure. The numbers in a line are compared as text, digit for digit.
    // When an element differs, the message counts its position from the first attribute of the
    // base, not from the first line of the row.
    EXPECT_THAT(attributeLines(type), testing::ElementsAreArray(expected));

    // An enumeration has no attribute of that name of its own: whatever its type object holds.
    KivAttr const* const value = type.attr("value").ptr();
    // Compares addresses: `valAttr` must be the very attribute that the search by name finds.
    // Finding one is not enough to make it the value attribute. `Action` has an attribute called
    // `value` but the column is false, so the search finds something and `valAttr` must still be
    // null. `ActionRateTypePps` lists just `min` and `max`, yet the column is true, so here the
    // search must reach the `value` of its base `ActionRateType`.
    EXPECT_EQ(type.valAttr(), each.hasValueAttribute ? value : nullptr);
    // Enumerations stay out although their rows set the column. Their rows list no attribute
    // called `value`, so the search may come back with nothing, and the comparison above is all
    // that is asked of them.
    if (each.hasValueAttribute && each.kind == Kind::value) {
      // Needed because the comparison above also holds when both sides are null. For a value type
      // that is to hold a number, this makes sure that the attribute is there.
      EXPECT_TRUE(value);
    }
  }
}

// Checks what the runtime tells about making a child through its owner: the arguments and, for a
// collection, which of them is the key. `described` lists these attributes too, but there they
// show just the types of the child and of the key. The status unit has such attributes as well,
// for instance `PolicyMapStatus::cmapCounters`; they have no rows here. A new attribute that makes
// children is covered once it gets a row.
TEST(ModelTypes, ListTheArgumentsThatMakeEachChildOfTheMainUnit) {
  // The rows are 37 collections and 15 single children. As with `described`, the number keeps a
  // row from getting lost without a failure, and has to be changed together with the table.
  EXPECT_EQ(std::size(childArguments), 52U);
  for (ChildArguments const& each : childArguments) {
    // Both parts are needed, as one owner has up to five rows: a failure then names, say,
    // `HwStatus::hwShapeRates`. The first part is made a `std::string` because two pointers to
    // characters can't be added.
    SCOPED_TRACE(std::string(each.type) + "::" + each.attribute);
    KivType const& owner = typeNamed(each.type);
    // The handle may be empty, which the next line tests. It is used twice below: for the
    // attribute's own answers, and to find the place of the attribute among those of the owner.
    auto const attr = owner.attr(each.attribute);
    // An ASSERT because the lines below go through the handle. A row with a misspelt name, or an
    // attribute renamed in the model, ends the whole test here, so the rows after it are not
    // checked in that run.
    ASSERT_TRUE(attr);
    // Here the helper is given an attribute, where the first test gave it a type, and the two can
    // answer differently for the same child. `CliAclConfig::cmapType` must give "(Qos::MapType
    // type)", while the child's type `ClassMapTypeConfig` gives "(Kiv::Name name, Qos::MapType
    // type)".
    EXPECT_EQ(argumentsText(*attr), each.arguments);
    // Single children are asked as well and must answer with an empty name. The arguments don't
    // tell whether there is a key: `Config::servicePolicyConfig` and
    // `QosProfile::servicePolicyConfig` both take "(Qos::ServicePolicyKey key)", but the first is
    // a collection keyed by `key` and the second has no key.
    EXPECT_EQ(attr->keyName().view(), each.keyName);
    // The row of `cliTxQueueToHwTxQueue`, with 1, carries the weight of this check: it is the one
    // row that would fail if the position were always given as 0. It should keep a key that is not
    // the first argument, or another row should take its place.
    EXPECT_EQ(attr->keyPosition(), each.keyPosition);

    // The key's attribute is the owner's of that name that was described before the collection:
    // the name that every entity has, for a collection of children keyed by their names.
    KivAttr const* before = nullptr;
    // Walks the owner's attributes in order up to the one under test and remembers the one named
    // like the key. `before` stays null if there is none. `SliceHwCounter::perChipCount` is keyed
    // by `name`, and no attribute in the row of `SliceHwCounter` has that name, so what is found
    // must be inherited. `ClassMapConfig::match` is keyed by `option`, a name that none of the
    // attributes in its owner's row has either.
    for (Kiv::Ptr<KivAttr> const& earlier : owner.attributeQ()) {
      // Stands before the comparison of names, so the attribute under test can't be taken for its
      // own key, and those described after it don't count. The order of the attributes in the
      // model is therefore part of what is tested: moving the key's attribute behind the
      // collection changes the expected result to null, or to an earlier attribute of that name.
      if (earlier == attr) break;
      // The loop goes on after a match. If several attributes ahead of the collection share the
      // key's name, the one nearest to it is kept.
      if (earlier->name().view() == each.keyName) before = earlier.ptr();
    }
    // `*each.keyName` is the first character of the name, which is zero for an empty one, so a
    // single child must have no key attribute whatever the loop has found. With a key, null is
    // still expected when no earlier attribute of the owner has its name; the key is then known by
    // its name and position alone. The comparison is of addresses, so the owner's own attribute is
    // wanted and not one of the same name in the child.
    EXPECT_EQ(attr->keyAttr(), *each.keyName ? before : nullptr);
  }
}

// Checks the link between a type and its base from both ends: a type listed by a base must point
// back to that base, and a type with a base must be listed exactly once. The lists of all bases
// are read first and the rows are judged afterwards. Before that a count means little, since a
// type that was seen once could still turn up in a later list.
TEST(ModelTypes, AreEachAmongTheDerivedTypesOfTheirBase) {
  // How many times each type was met in the lists. The key is the address of the type object, so
  // this relies on `typeNamed` and the lists leading to one and the same object for a type.
  std::map<KivType const*, int> entered;
  // Asks all types of the model and not just the known bases, so that a type which turns up in the
  // list of a wrong one is noticed. A type that nothing derives from has an empty list and adds
  // nothing.
  for (KivType* type : modelTypes()) {
    for (Kiv::Ptr<KivType> const& derived : type->derivedTypeQ()) {
      // The way back from the derived type to its base. It also means that a list may hold direct
      // descendants only, as a type further down would name another base. The message adds the
      // name of the derived type, since the two sides compared are pointers and print as
      // addresses.
      EXPECT_EQ(derived->baseType(), type) << derived->fullName().view();
      // `operator[]` starts a type at 0 on its first visit, so nothing has to be entered
      // beforehand. A type that is in two lists, or twice in one, ends with 2.
      ++entered[derived.ptr()];
    }
  }
  // `Kiv::Entity` is the base of nearly all the entities in the table, and its list is read here
  // on its own; without it they would end with 0. It must not be among `modelTypes` too, or they
  // would end with 2. `NamedPolicerConfig` is listed by `PolicerConfig`, so it must be missing
  // from this list to end with 1. The list may hold types that have no row; they are counted, but
  // nothing asks for them. The bases of these entries are not compared here: the first test does
  // that by name.
  for (Kiv::Ptr<KivType> const& derived : Kiv::Entity::_fwkType()->derivedTypeQ())
    ++entered[derived.ptr()];
  // Goes over the rows and not over the map, since a type that no base has listed is not in the
  // map at all and would be passed over.
  for (Description const& each : described) {
    // Just the name is taken from the row. Whether the type has a base is asked of the type
    // object, whose answer the first test holds against the `base` column.
    KivType const& type = typeNamed(each.type);
    // `Weight` has no base and must be in no list, so 0 is expected. `ClassMapConfig` must be
    // listed by `Kiv::Entity` and `ActionRateTypeKbps` by `ActionRateType`, so 1 is expected for
    // each. A 0 in place of 1 means that the base doesn't know the type, a 2 that it was entered
    // once too often. For a type never met, `entered[&type]` makes an entry with 0, which is why
    // the map can't be const. The name is added by hand, as this test has no trace.
    EXPECT_EQ(entered[&type], type.baseType() ? 1 : 0) << each.type;
  }
  // The counts don't show the contents of a list. This reads one of them in full, by name, so that
  // the test doesn't rest on addresses and counts alone.
  Names named;
  // `ActionRateType` is the one value type in the table from which others derive; the other bases
  // there are entities. The names are copied into strings, so `named` doesn't depend on how long
  // the viewed text lives.
  for (Kiv::Ptr<KivType> const& derived : typeNamed("ActionRateType").derivedTypeQ())
    named.emplace_back(derived->fullName().view());
  // Exactly these two, in either order: the order in which derived types enter the list of their
  // base is not part of the test. The names are full ones, with the `Qos::` that the name given to
  // `typeNamed` goes without. A third type derived from `ActionRateType` has to be added here as
  // well as in `described`.
  EXPECT_THAT(named,
              testing::UnorderedElementsAre("Qos::ActionRateTypePps", "Qos::ActionRateTypeKbps"));
}

// Settles where the range of the flags ends by trying the values on both sides of the limit. 0x3f
// is 63, or 111111 in binary, the largest number that six bits hold. 0x40 is 64, or 1000000, the
// first that needs a seventh.
TEST(IntrospectionFlags, TakeSixBits) {
  // The limit itself is still allowed, and the number comes back as it went in, with all six bits
  // set. A limit that was one too low would throw here.
  EXPECT_EQ(Kiv::KivAttr::KivAttrIntrospectionFlags(0x3f).value(), 0x3fU);
  // One past the limit must throw and not be cut down to six bits: 0x40 & 0x3f is 0, which would
  // pass for a value without any flag. The lambda puts off the construction until `thrown` runs
  // it; as a plain argument it would throw before `thrown` was entered. The message is compared in
  // full, so new wording or a new limit in the runtime has to be repeated here.
  EXPECT_EQ(thrown<Kiv::RangeException>([] { Kiv::KivAttr::KivAttrIntrospectionFlags(0x40); }),
            "KivAttrIntrospectionFlags::value > 0x3f not allowed");
}

}  // namespace
}  // namespace Testing
