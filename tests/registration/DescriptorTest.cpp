// A host linked with the model as usual, so that the model's initialiser describes it at load.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <string_view>
#include <vector>

namespace Testing {
namespace {

using Qos::Pattern::EntityDescription;

/// An entity type and how many descriptors of its attributes its stream adapter keeps, to name
/// the attribute of a write that a read-only mirror refuses.
struct Kept {
  EntityDescription const& type;
  std::size_t count;
};

// A unit that keeps all keeps the descriptors of kivNboAttrLogSaForMsgChannel,
// kivHasAttrLogInterface, every own attribute and fwkKey; the Qos unit only those of the own
// attributes that a stream carries after construction.
std::vector<Kept> const statusUnit = {
    {Qos::PolicerHwStatus::kivDescription, 12}, {Qos::NamedPolicerStatus::kivDescription, 14},
    {Qos::Counter::kivDescription, 6},          {Qos::ServicePolicyStatus::kivDescription, 7},
    {Qos::PolicyMapStatus::kivDescription, 7},  {Qos::PolicyMapTypeStatus::kivDescription, 5},
    {Qos::ClassMapStatus::kivDescription, 5},   {Qos::ClassMapTypeStatus::kivDescription, 5},
    {Qos::EcnWredStatus::kivDescription, 7},    {Qos::TxQueueStatus::kivDescription, 13},
    {Qos::IntfStatus::kivDescription, 12},      {Qos::Status::kivDescription, 26},
};
std::vector<Kept> const typesUnit = {
    {Qos::ActionRate::kivDescription, 4},
    {Qos::Action::kivDescription, 6},
    {Qos::PolicerConfig::kivDescription, 15},
    {Qos::ClassAction::kivDescription, 5},
};
std::vector<Kept> const mainUnit = {
    {Qos::Input::Config::kivDescription, 24},
    {Qos::EcnWredConfig::kivDescription, 1},
    {Qos::TxQueueConfig::kivDescription, 9},
    {Qos::ClassMapMatchVlan::kivDescription, 4},
    {Qos::ClassMapMatchDscpEcn::kivDescription, 4},
    {Qos::MplsTrafficClassTuple::kivDescription, 2},
    {Qos::ClassMapMatchMplsTrafficClass::kivDescription, 2},
    {Qos::ClassMapMatch::kivDescription, 7},
    {Qos::ClassMapConfig::kivDescription, 6},
    {Qos::ClassMapTypeConfig::kivDescription, 1},
    {Qos::ClassPriority::kivDescription, 1},
    {Qos::PolicyMapConfig::kivDescription, 8},
    {Qos::PolicyMapTypeConfig::kivDescription, 1},
    {Qos::ServicePolicyConfig::kivDescription, 2},
    // Not those of the attributes that it inherits.
    {Qos::NamedPolicerConfig::kivDescription, 3},
    {Qos::IntfConfig::kivDescription, 7},
    {Qos::QosProfile::kivDescription, 8},
    {Qos::QosProfileConfig::kivDescription, 1},
    {Qos::QosProfileConfigDir::kivDescription, 2},
    {Qos::Config::kivDescription, 21},
    {Qos::CounterConfig::kivDescription, 4},
    {Qos::HwConfig::kivDescription, 2},
    {Qos::SliceStatusBase::kivDescription, 1},
    {Qos::Shadow::kivDescription, 1},
    {Qos::TxQueueHwShapeRate::kivDescription, 1},
    {Qos::HwShapeRate::kivDescription, 2},
    {Qos::TxQueueHwGuaranteedBw::kivDescription, 1},
    {Qos::HwGuaranteedBw::kivDescription, 1},
    // Nothing of it changes.
    {Qos::CoppStaticClass::kivDescription, 0},
    {Qos::ClassMapHwStatus::kivDescription, 13},
    {Qos::PolicyMapHwStatus::kivDescription, 5},
    {Qos::PolicyMapTypeHwStatus::kivDescription, 1},
    {Qos::HwTxQueue::kivDescription, 0},
    {Qos::HwProgrammingVersionAndStatus::kivDescription, 3},
    {Qos::SliceHwStatus::kivDescription, 9},
    {Qos::ChipCounter::kivDescription, 1},
    {Qos::SliceHwCounter::kivDescription, 2},
    {Qos::AclSliceHwStatus::kivDescription, 6},
    {Qos::HwCounter::kivDescription, 1},
    {Qos::HwStatus::kivDescription, 73},
    {Qos::AclHwStatus::kivDescription, 47},
    {Qos::CliAclConfig::kivDescription, 6},
    {Qos::IntfToLagMap::kivDescription, 1},
};

std::size_t total(std::vector<Kept> const& unit) {
  std::size_t sum = 0;
  for (Kept const& each : unit) sum += each.count;
  return sum;
}

TEST(KeptDescriptors, AreThoseOfTheStreamedAttributesOfEachEntity) {
  EXPECT_EQ(total(statusUnit), 119U);
  EXPECT_EQ(total(typesUnit), 30U);
  EXPECT_EQ(total(mainUnit), 295U);
  for (std::vector<Kept> const* unit : {&statusUnit, &typesUnit, &mainUnit}) {
    for (auto const& [type, count] : *unit) {
      SCOPED_TRACE(type.type.fullName);
      EXPECT_EQ(type.keptDescriptors.size(), count);
      Kiv::KivType const* const object = Kiv::KivType::typeNode(type.type.fullName);
      ASSERT_TRUE(object);
      for (auto const& [name, slot] : type.keptDescriptors) {
        EXPECT_EQ(*slot, object->attr(name).ptr()) << name;
        if (std::string_view(name) != "kivNboAttrLogSaForMsgChannel") {
          EXPECT_TRUE(*slot) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace Testing
