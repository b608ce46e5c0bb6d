// Where an entity's stream adapters stand, and how their memory goes back in either order.

#include <gmock/gmock.h>

#include <Kiv/core/OffLimits.h>

#include <memory>

#include "support/Queues.h"

namespace Testing {
namespace {

using Kiv::Ptr;

/// Where the most derived object of `object` starts.
char const* start(Kiv::PtrInterface const& object) {
  return static_cast<char const*>(dynamic_cast<void const*>(&object));
}

/// Whether the adapter of `entity` at `end` stands in the room before the entity.
bool standsInRoom(Kiv::Endpoint const& end, Ptr<Kiv::Entity const> const& entity) {
  return start(adapterAt(end, entity)) == start(*entity) - Kiv::AdapterRoom::bytes;
}

TEST(AdapterRooms, TheFirstAdapterOfAnEntityStandsBesideItAndAnotherInASlotOfItsOwn) {
  Ptr<Qos::IntfConfig> const intf = interfaceWithQueues(2);
  Ptr<Qos::TxQueueConfig> const queue = intf->txQueueConfig(multicastQueue(1));
  auto first = std::make_unique<Wire>(intf);
  first->settle();
  auto const copy = first->mirror<Qos::IntfConfig>();
  for (auto const& [end, entity] :
       {std::pair<Kiv::Endpoint const*, Ptr<Kiv::Entity const>>{&first->near, intf},
        {&first->near, queue},
        {&first->far, copy},
        {&first->far, copy->txQueueConfig(multicastQueue(1))}}) {
    EXPECT_TRUE(standsInRoom(*end, entity)) << entity->name().view();
  }

  Wire second(intf);
  second.settle();
  EXPECT_FALSE(standsInRoom(second.near, intf));
  EXPECT_FALSE(standsInRoom(second.near, queue));

  // Once the first link has gone, its room serves the next adapter, and the second link's adapters
  // stay where they are.
  Kiv::StreamAdapter const* const inSlot = &adapterAt(second.near, queue);
  first.reset();
  Wire third(intf);
  third.settle();
  EXPECT_TRUE(standsInRoom(third.near, queue));
  EXPECT_EQ(&adapterAt(second.near, queue), inSlot);
  queue->bandwidthIs(7);
  second.settle();
  third.settle();
  EXPECT_EQ(second.mirror<Qos::IntfConfig>()->txQueueConfig(multicastQueue(1))->bandwidth(), 7);
  EXPECT_EQ(third.mirror<Qos::IntfConfig>()->txQueueConfig(multicastQueue(1))->bandwidth(), 7);
}

// Either half of the block may go first; it goes back once both have. Under AddressSanitizer
// every block comes from the heap, whose checks catch a block given back twice, too early or not
// at all; elsewhere the pool hands the block given back last to the next entity of its size.
TEST(AdapterRooms, TheBlockGoesBackOnceTheEntityAndItsAdapterHaveBothGone) {
  enum class First { entity, adapter };
  for (First const first : {First::entity, First::adapter}) {
    SCOPED_TRACE(first == First::entity ? "the entity first" : "the adapter first");
    Ptr<Qos::IntfConfig> const intf = interfaceWithQueues(1);
    auto wire = std::make_unique<Wire>(intf);
    wire->settle();
    Ptr<Qos::TxQueueConfig> queue = addQueue(*intf, 1);
    wire->settle();
    ASSERT_TRUE(standsInRoom(wire->near, queue));
    char const* const block = start(*queue) - Kiv::AdapterRoom::bytes;
    Ptr<Kiv::StreamAdapter> adapter(&adapterAt(wire->near, queue));

    intf->txQueueConfigDel(multicastQueue(1));
    wire->settle();
    if (first == First::entity) {
      queue = nullptr;
      // The adapter outlives its entity, which has left the block to it.
      EXPECT_EQ(adapter->kivNotifierEntity(), nullptr);
      adapter = nullptr;
    } else {
      adapter = nullptr;
      wire.reset();
      queue = nullptr;
    }

    Ptr<Qos::TxQueueConfig> const next = addQueue(*intf, 2);
#if !defined(KIV_ADDRESS_SANITIZER)
    EXPECT_EQ(start(*next) - Kiv::AdapterRoom::bytes, block);
#else
    (void)block;
#endif
  }
}

}  // namespace
}  // namespace Testing
