// A host linked with the model as usual, so that the model's initialiser describes it at load.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <string_view>
#include <vector>

namespace Testing {
namespace {

using Qos::Pattern::EntityDescription;

/// An entity type, the size of its objects, and how many descriptors of its attributes its stream
/// adapter keeps, to name the attribute of a write that a read-only mirror refuses.
struct Kept {
  EntityDescription const& type;
  Kiv::KivType const* object;
  std::size_t size;
  std::size_t count;
};

template <class T>
Kept kept(std::size_t count) {
  return {T::kivDescription, T::_fwkType(), sizeof(T), count};
}

// A unit that keeps all keeps the descriptors of kivNboAttrLogSaForMsgChannel,
// kivHasAttrLogInterface, every own attribute and fwkKey; the Qos unit only those of the own
// attributes that a stream carries after construction.
std::vector<Kept> const statusUnit = {
    kept<Qos::PolicerHwStatus>(12), kept<Qos::NamedPolicerStatus>(14),
    kept<Qos::Counter>(6),          kept<Qos::ServicePolicyStatus>(7),
    kept<Qos::PolicyMapStatus>(7),  kept<Qos::PolicyMapTypeStatus>(5),
    kept<Qos::ClassMapStatus>(5),   kept<Qos::ClassMapTypeStatus>(5),
    kept<Qos::EcnWredStatus>(7),    kept<Qos::TxQueueStatus>(13),
    kept<Qos::IntfStatus>(12),      kept<Qos::Status>(26),
};
std::vector<Kept> const typesUnit = {
    kept<Qos::ActionRate>(4),
    kept<Qos::Action>(6),
    kept<Qos::PolicerConfig>(15),
    kept<Qos::ClassAction>(5),
};
std::vector<Kept> const mainUnit = {
    kept<Qos::Input::Config>(24),
    kept<Qos::EcnWredConfig>(1),
    kept<Qos::TxQueueConfig>(9),
    kept<Qos::ClassMapMatchVlan>(4),
    kept<Qos::ClassMapMatchDscpEcn>(4),
    kept<Qos::MplsTrafficClassTuple>(2),
    kept<Qos::ClassMapMatchMplsTrafficClass>(2),
    kept<Qos::ClassMapMatch>(7),
    kept<Qos::ClassMapConfig>(6),
    kept<Qos::ClassMapTypeConfig>(1),
    kept<Qos::ClassPriority>(1),
    kept<Qos::PolicyMapConfig>(8),
    kept<Qos::PolicyMapTypeConfig>(1),
    kept<Qos::ServicePolicyConfig>(2),
    // Not those of the attributes that it inherits.
    kept<Qos::NamedPolicerConfig>(3),
    kept<Qos::IntfConfig>(7),
    kept<Qos::QosProfile>(8),
    kept<Qos::QosProfileConfig>(1),
    kept<Qos::QosProfileConfigDir>(2),
    kept<Qos::Config>(21),
    kept<Qos::CounterConfig>(4),
    kept<Qos::HwConfig>(2),
    kept<Qos::SliceStatusBase>(1),
    kept<Qos::Shadow>(1),
    kept<Qos::TxQueueHwShapeRate>(1),
    kept<Qos::HwShapeRate>(2),
    kept<Qos::TxQueueHwGuaranteedBw>(1),
    kept<Qos::HwGuaranteedBw>(1),
    // Nothing of it changes.
    kept<Qos::CoppStaticClass>(0),
    kept<Qos::ClassMapHwStatus>(13),
    kept<Qos::PolicyMapHwStatus>(5),
    kept<Qos::PolicyMapTypeHwStatus>(1),
    kept<Qos::HwTxQueue>(0),
    kept<Qos::HwProgrammingVersionAndStatus>(3),
    kept<Qos::SliceHwStatus>(9),
    kept<Qos::ChipCounter>(1),
    kept<Qos::SliceHwCounter>(2),
    kept<Qos::AclSliceHwStatus>(6),
    kept<Qos::HwCounter>(1),
    kept<Qos::HwStatus>(73),
    kept<Qos::AclHwStatus>(47),
    kept<Qos::CliAclConfig>(6),
    kept<Qos::IntfToLagMap>(1),
};

std::size_t total(std::vector<Kept> const& unit) {
  std::size_t sum = 0;
  for (Kept const& each : unit) sum += each.count;
  return sum;
}

TEST(EntityTypes, KeepTheDescriptorsOfTheAttributesThatTheyStream) {
  EXPECT_EQ(total(statusUnit), 119U);
  EXPECT_EQ(total(typesUnit), 30U);
  EXPECT_EQ(total(mainUnit), 295U);
  for (std::vector<Kept> const* unit : {&statusUnit, &typesUnit, &mainUnit}) {
    for (auto const& [type, object, size, count] : *unit) {
      SCOPED_TRACE(type.type.fullName);
      EXPECT_EQ(type.keptDescriptors.size(), count);
      for (auto const& [name, slot] : type.keptDescriptors) {
        EXPECT_EQ(*slot, object->attr(name).ptr()) << name;
        if (std::string_view(name) != "kivNboAttrLogSaForMsgChannel") {
          EXPECT_TRUE(*slot) << name;
        }
      }
    }
  }
}

// A new entity type of the model has a row above, so that the two tests here check it too.
TEST(EntityTypes, HaveEachARowInTheTablesOfTheirUnits) {
  std::vector<std::string_view> rows;
  for (std::vector<Kept> const* unit : {&statusUnit, &typesUnit, &mainUnit}) {
    for (Kept const& each : *unit) rows.push_back(each.type.type.fullName);
  }
  std::vector<std::string_view> entities;
  for (Kiv::KivType const* type : Kiv::KivType::typeNodes()) {
    std::string_view const name = type->fullName().view();
    if (type->isEntity() && name.starts_with("Qos::")) entities.push_back(name);
  }
  EXPECT_THAT(rows, testing::UnorderedElementsAreArray(entities));
}

TEST(EntityTypes, AreDescribedWithTheSizeOfTheirObjects) {
  for (std::vector<Kept> const* unit : {&statusUnit, &typesUnit, &mainUnit}) {
    for (Kept const& each : *unit) {
      EXPECT_EQ(each.object, Kiv::KivType::typeNode(each.type.type.fullName));
      EXPECT_EQ(each.object->size(), each.size) << each.type.type.fullName;
    }
  }
}

}  // namespace
}  // namespace Testing
