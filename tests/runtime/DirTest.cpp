/*
 * Exercises a directory that creates entities from a type name, hands them out by name or path,
 * and detaches them when they or the directory go. Each test starts from the fixture's empty
 * directory and fills it through `newEntity`. The path tests go both ways: `fullName` spells an
 * entity's place, and `lookup` must lead from that text back to the same entity.
 */
#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Changer.h"

namespace Testing {
namespace {

using Kiv::Dir;
using Kiv::Entity;
using Kiv::Ptr;

// Holds the directory by a counted pointer that tests may clear to let the directory go while they
// still hold its entities.
struct Directory : testing::Test {
  Ptr<Dir> dir = new Dir;
};

TEST_F(Directory, CreatesByFullTypeNameOnce) {
  Ptr<Entity> const config = dir->newEntity("Qos::Config", "b");
  EXPECT_EQ(config->fwkType(), Qos::Config::_fwkType());
  EXPECT_EQ(config->name(), "b");
  EXPECT_EQ(config->parent(), dir);
  EXPECT_EQ(dir->newEntity("Qos::Config", "b"), config);
  EXPECT_EQ(dir->newEntity("Qos::Input::Config", "a")->fwkType(), Qos::Input::Config::_fwkType());

  std::string names;
  // "b" was created first, so the expected "ab" shows that the walk does not follow the order of
  // creation.
  for (auto const& entry : *dir) names += entry->entity()->name().view();
  EXPECT_EQ(names, "ab");
}

TEST_F(Directory, StaysAsItWasWhenItRefuses) {
  Ptr<Entity> const config = dir->newEntity("Qos::Config", "taken");
  EXPECT_THROW(dir->newEntity("Qos::Status", "taken"), Kiv::NameInUseException);
  // A name that is no full type name gives a `RangeException`; the known types below, which a
  // directory does not create, give a `TypeException`.
  EXPECT_THROW(dir->newEntity("Config", "free"), Kiv::RangeException);
  EXPECT_THROW(dir->newEntity("Qos::IntfConfig", "free"), Kiv::TypeException);
  EXPECT_THROW(dir->newEntity("Qos::Cos", "free"), Kiv::TypeException);
  EXPECT_EQ(dir->entity("taken"), config);
  EXPECT_FALSE(dir->entity("free"));
  // Only the first creation counts as a change; the four refusals add none.
  EXPECT_EQ(dir->changeCount(), 1U);
}

TEST_F(Directory, DetachesWhatItRemovesAndWhatOutlivesIt) {
  Ptr<Entity> const removed = dir->newEntity("Kiv::Dir", "removed");
  Ptr<Entity> const survivor = dir->newEntity("Kiv::Dir", "survivor");
  EXPECT_EQ(dir->entityDel("removed"), removed);
  EXPECT_FALSE(dir->entityDel("removed"));
  EXPECT_FALSE(removed->parent());
  // The test's own pointer keeps the survivor alive, so its parent must become null rather than
  // point to a directory that is gone.
  dir = nullptr;
  EXPECT_FALSE(survivor->parent());
}

TEST_F(Directory, MayBeDroppedByAnObserverOfTheEntityThatItRemoves) {
  struct Dropper : Entity::NotifieeConst {
    explicit Dropper(Ptr<Dir>& held) : held(held) {}
    void onParent() override { held = nullptr; }
    // A reference to the fixture's own pointer, so clearing it in `onParent` drops the directory
    // while its `entityDel` is still running. That call must still return the removed entity.
    Ptr<Dir>& held;
  } dropper(dir);
  dropper.notifierIs(dir->newEntity("Kiv::Dir", "a"));
  dropper.isRegisteredNotifieeIs(true);
  EXPECT_EQ(dir->entityDel("a"), dropper.notifier());
  EXPECT_FALSE(dir);
}

TEST_F(Directory, SpellsPathsWithAttributesKeysAndEscapes) {
  auto const inner = dynamicPtrCast<Dir>(dir->newEntity("Kiv::Dir", "a/b%2F"));
  auto const config = dynamicPtrCast<Qos::Config>(inner->newEntity("Qos::Config", "config"));
  Ptr<Entity> const port = config->intfConfigIs("Ethernet3/1")->pfcPortConfigIs("pfc", true);
  // Escaping covers the percent sign too: the name's "/" becomes "%2F" and its "%2F" becomes
  // "%252F", so the two stay distinct when read back.
  EXPECT_EQ(port->fullName(), "/a%2Fb%252F/config/intfConfig/'Ethernet3%2F1'/pfcPortConfig");
  EXPECT_EQ(dir->lookup(port->fullName().view()), port);
}

TEST_F(Directory, FindsNothingAtABadPath) {
  dynamicPtrCast<Qos::Config>(dir->newEntity("Qos::Config", "c"))->intfConfigIs("Ethernet1");
  // Shows that the good path works, so each failure below comes from what its path changes. Even
  // 'eth0', which is no valid interface name, must give null and not an exception.
  ASSERT_TRUE(dir->lookup("/c/intfConfig/'Ethernet1'"));
  for (char const* path :
       {"/d", "/c/nothing", "/c/pfcGlobalEnabled", "/c/globalEcnConfig/x", "/c/intfConfig",
        "/c/intfConfig/'Ethernet2'", "/c/intfConfig/'eth0'", "/c/intfConfig/'Ethernet1'x", "/%"}) {
    EXPECT_FALSE(dir->lookup(path)) << path;
  }
}

TEST_F(Directory, FindsEveryEntityOfRandomTreesByItsFullName) {
  // The fixed seed makes a failing tree come up again on the next run.
  Dice dice(1);
  Changer changer(dice);
  for (char const* type : {"Qos::Config", "Qos::Status", "Qos::CliAclConfig", "Qos::HwCounter",
                           "Qos::SliceHwStatus", "Qos::QosProfileConfigDir"}) {
    Ptr<Entity> const root = dir->newEntity(type, type);
    for (int i = 0; i < 300; ++i) changer.change(root);
    for (Ptr<Entity> const& entity : subtreeOf(root)) {
      Kiv::String8 const path = entity->fullName();
      // Compares by identity, and cuts the printed path to 300 characters since nested keys can
      // make it long.
      ASSERT_TRUE(dir->lookup(path.view()) == entity) << path.view().substr(0, 300);
    }
  }
}

}  // namespace
}  // namespace Testing
