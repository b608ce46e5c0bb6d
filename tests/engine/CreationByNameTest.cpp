/*
 * Creates entities from type names through a directory and checks which types it accepts, where
 * the new entity ends up and how a repeated name is treated. Each test starts from its own empty
 * directory, so earlier creations cannot affect it.
 */
#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

TEST(CreationByName, MakesTheRootsAndTwoTypesOfChildAndNothingElse) {
  Kiv::Ptr<Kiv::Dir> const dir = new Kiv::Dir("qos");
  std::vector<std::string> created;
  for (Kiv::KivType* const type : modelTypes()) {
    Kiv::Name const name = type->fullName();
    try {
      // The full name doubles as the entity name, so the two types called Config do not collide in
      // the one directory.
      auto const entity = dir->newEntity(name.view(), name);
      EXPECT_EQ(entity->fwkType(), type);
      EXPECT_EQ(entity->name(), name);
      EXPECT_EQ(entity->parent().ptr(), dir.ptr());
      created.emplace_back(name.view());
    } catch (Kiv::TypeException const&) {
      // A refused type must leave no entry behind.
      EXPECT_FALSE(dir->entity(name));
    }
  }
  EXPECT_THAT(created, testing::UnorderedElementsAreArray(
                           {"Qos::Config", "Qos::Input::Config", "Qos::CliAclConfig",
                            "Qos::QosProfileConfigDir", "Qos::Status", "Qos::HwStatus",
                            "Qos::AclHwStatus", "Qos::SliceHwStatus", "Qos::AclSliceHwStatus",
                            "Qos::Shadow", "Qos::HwCounter", "Qos::CounterConfig", "Qos::HwConfig",
                            "Qos::IntfToLagMap", "Qos::SliceHwCounter", "Qos::ClassAction"}));
}

TEST(CreationByName, TheTypeObjectLeavesTheDirectoryAlone) {
  Kiv::Ptr<Kiv::Dir> const dir = new Kiv::Dir("qos");
  // With a directory or with null, the entity comes back without a parent.
  for (Kiv::Dir* const given : {dir.ptr(), static_cast<Kiv::Dir*>(nullptr)}) {
    EXPECT_FALSE(Qos::Config::_fwkType()->newEntity("config", given)->parent());
  }
  EXPECT_FALSE(dir->entity("config"));
}

TEST(CreationByName, TellsApartTypesWithTheSameShortName) {
  Kiv::Ptr<Kiv::Dir> const dir = new Kiv::Dir("qos");
  auto const source = dir->newEntity("Qos::Input::Config", "cli");
  // Repeating both type and name returns the existing entity; another type under that name throws.
  EXPECT_EQ(dir->newEntity("Qos::Input::Config", "cli").ptr(), source.ptr());
  EXPECT_THROW(dir->newEntity("Qos::Config", "cli"), Kiv::NameInUseException);
  // Sharing the short name Config does not make the cast succeed.
  EXPECT_EQ(
      thrown<Kiv::TypeException>([&] { handleOf(source)->voidPtrIs(Qos::Config::_fwkType()); }),
      "Config");
}

}  // namespace
}  // namespace Testing
