// Where an entity's stream adapters stand, and how their memory goes back in either order.

#include <gmock/gmock.h>

#include <Kiv/core/OffLimits.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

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
  return start(adapterAt(end, entity)) == start(*entity) - Kiv::AdapterRoom::adapterBytes;
}

/// A host's interface with a base of its own before the entity, and more bytes than its type's.
struct Note {
  virtual ~Note() = default;
  int number = 0;
};
struct NotedInterface : Note, Qos::IntfConfig {
  NotedInterface() : Qos::IntfConfig("Ethernet9") {}
  std::array<char, 40> text{};
};

/// An adapter of no entity, which streams nothing.
class Idle : public Kiv::StreamAdapter {
 public:
  explicit Idle(Kiv::PtrInterface* owner = nullptr)
      : StreamAdapter(Kiv::Kiv_BitSet(), nullptr, nullptr, owner) {}
  Kiv::KivType* streamedType() const override { return nullptr; }
  bool kivInstantiateSerialize() override { return true; }
  Ptr<Kiv::NboAttrLog::FlowOut> flowOutIs(Ptr<Out> const&, Kiv::ConnectDesc const&, bool,
                                          Kiv::AttributeId) override {
    return nullptr;
  }
  Kiv::AttributeId handleAttrFlowOut(Kiv::AttributeId) override { return 0; }
  bool hasConstantsOf(Kiv::Entity const&) const override { return false; }
  bool doAdoptArguments(Kiv::Entity const&) override { return false; }

 protected:
  void writeArguments(Out&) override {}
  bool receive(Incoming&) override { return false; }
};

/// An adapter whose making fails once its base stands.
class Refused : public Idle {
 public:
  Refused() { throw std::runtime_error("refused"); }
};

/// A host's adapter with a base of its own before the adapter.
struct Tally {
  virtual ~Tally() = default;
  std::array<std::uint64_t, 4> words{1, 2, 3, 4};
};
// Its deleting destructor hands the adapter's own address to the destroying `operator delete`,
// which finds the block from the most derived object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
struct TalliedAdapter : Tally, Idle {
  using Idle::Idle;
};
#pragma GCC diagnostic pop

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

// Where the block starts a cache line, the adapter in its room starts the line, whatever the size
// of the entity, so that what a change reads of both crosses as few lines as it can.
TEST(AdapterRooms, AnAdapterInARoomStartsTheLineThatItsBlockStarts) {
  Ptr<Qos::IntfConfig> const intf = interfaceWithQueues(8);
  for (unsigned index = 0; index < 8; ++index) {
    intf->txQueueConfig(multicastQueue(index))->ecnConfigIs(1'000, 20'000, Qos::kbytes, 100);
  }
  Wire wire(intf);
  wire.settle();
  auto const offset = [](char const* at) { return reinterpret_cast<std::uintptr_t>(at) % 64; };
  std::vector<Ptr<Kiv::Entity const>> entities{intf};
  for (auto const& queue : intf->txQueueConfig()) {
    entities.push_back(queue.ptr());
    entities.push_back(queue->ecnConfig());
  }
  std::size_t lineStarts = 0;
  for (Ptr<Kiv::Entity const> const& entity : entities) {
    SCOPED_TRACE(entity->fullName().view());
    ASSERT_TRUE(standsInRoom(wire.near, entity));
    Kiv::StreamAdapter const& adapter = adapterAt(wire.near, entity);
    char const* const at = start(adapter);
    auto const* const cold = static_cast<char const*>(Kiv::AdapterRoom::coldPartOf(adapter));
    // The block starts with the adapter or with its cold part, just before it.
    bool const coldFirst = cold + (Kiv::AdapterRoom::bytes - Kiv::AdapterRoom::adapterBytes) == at;
    char const* const block = coldFirst ? cold : at;
    if (offset(block) == 0) {
      EXPECT_EQ(offset(at), 0U);
      ++lineStarts;
    }
  }
#if !defined(KIV_ADDRESS_SANITIZER)
  // A pool's blocks of an odd number of half lines, such as the queues', start every other line.
  EXPECT_GT(lineStarts, 0U);
#endif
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
    char const* const place = start(*queue);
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
    EXPECT_EQ(start(*next), place);
#else
    (void)place;
#endif
  }
}

// An entity that stands further into a host's object than its start has no room: its adapter takes
// a slot, and the block, of the most derived class's size, goes back in any order of going.
TEST(AdapterRooms, AHostsSubclassWithABaseBeforeTheEntityGivesItsAdapterASlot) {
  enum class First { entity, adapter, link };
  for (First const first : {First::entity, First::adapter, First::link}) {
    SCOPED_TRACE(first == First::entity    ? "the entity first"
                 : first == First::adapter ? "the adapter first"
                                           : "the link lets go of both");
    Ptr<Qos::IntfConfig> intf = new NotedInterface;
    ASSERT_NE(start(*intf), reinterpret_cast<char const*>(static_cast<Kiv::Entity*>(intf.ptr())));
    auto wire = std::make_unique<Wire>(intf);
    wire->settle();
    EXPECT_FALSE(standsInRoom(wire->near, intf));
    intf->trustModeIs(Qos::dscp);
    wire->settle();
    EXPECT_EQ(wire->mirror<Qos::IntfConfig>()->trustMode(), Qos::dscp);
    Ptr<Kiv::StreamAdapter> adapter(&adapterAt(wire->near, intf));
    switch (first) {
      case First::entity:
        wire.reset();
        intf = nullptr;
        EXPECT_EQ(adapter->kivNotifierEntity(), nullptr);
        adapter = nullptr;
        break;
      case First::adapter:
        wire.reset();
        adapter = nullptr;
        intf = nullptr;
        break;
      case First::link:
        adapter = nullptr;
        intf = nullptr;
        wire.reset();
        break;
    }
  }
}

// A constructor that throws leaves the room free, and a slot that it took goes back.
TEST(AdapterRooms, AnAdapterWhoseMakingFailsLeavesItsPlaceFree) {
  Ptr<Qos::IntfConfig> const intf = Qos::intfConfigFactory("Ethernet1");
  EXPECT_THROW(Kiv::AdapterRoom::make<Refused>(*intf), std::runtime_error);
  auto wire = std::make_unique<Wire>(intf);
  wire->settle();
  EXPECT_TRUE(standsInRoom(wire->near, intf));
  EXPECT_THROW(Kiv::AdapterRoom::make<Refused>(*intf), std::runtime_error);
  EXPECT_TRUE(standsInRoom(wire->near, intf));
  wire.reset();
  Wire next(intf);
  next.settle();
  EXPECT_TRUE(standsInRoom(next.near, intf));
}

// An entity that its class's `operator new` did not make, here one that a host placed in memory of
// its own and made immortal, has no room before it: what stands there is the host's, and an adapter
// takes a slot of its own.
TEST(AdapterRooms, AnEntityThatTheHostPlacedLeavesTheMemoryBeforeItAlone) {
  constexpr std::size_t before = Kiv::AdapterRoom::bytes;
  auto const memory = std::make_unique<std::byte[]>(before + sizeof(Qos::IntfConfig));
  auto const untouched = [&] {
    return std::all_of(memory.get(), memory.get() + before,
                       [](std::byte b) { return b == std::byte{}; });
  };
  auto* const intf = ::new (memory.get() + before) Qos::IntfConfig("Ethernet1");
  intf->referencesLeak();
  {
    Wire wire(intf);
    wire.settle();
    EXPECT_FALSE(standsInRoom(wire.near, intf));
    EXPECT_TRUE(untouched());
    intf->trustModeIs(Qos::dscp);
    wire.settle();
    EXPECT_EQ(wire.mirror<Qos::IntfConfig>()->trustMode(), Qos::dscp);
  }
  EXPECT_TRUE(untouched());
  std::destroy_at(intf);
}

// An adapter keeps what a change does not read before it, in the block that its class's
// `operator new` or its entity's room made for it. One within a host's object behind a base of the
// host's, or one that a host placed in memory of its own, is refused as it is made, before it
// touches a byte that is not its own.
TEST(AdapterRooms, AnAdapterMadeElsewhereIsRefusedAndLeavesTheMemoryAroundItAlone) {
  Ptr<Qos::IntfConfig> const owner = Qos::intfConfigFactory("Ethernet1");
  EXPECT_THROW(Ptr<Kiv::StreamAdapter>(new TalliedAdapter(owner.ptr())), Kiv::InternalException);

  constexpr std::size_t before = 64;
  alignas(Idle) std::array<std::byte, before + sizeof(Idle)> memory{};
  EXPECT_THROW(::new (memory.data() + before) Idle(owner.ptr()), Kiv::InternalException);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + before,
                          [](std::byte b) { return b == std::byte{}; }));

  // The refusals leave the next adapter to be made as usual.
  Ptr<Kiv::StreamAdapter> const made = new Idle(owner.ptr());
  EXPECT_EQ(made->owner(), owner.ptr());
}

#if defined(KIV_ADDRESS_SANITIZER)
// Under AddressSanitizer, what neither half of a block holds is off limits, so that a use of an
// adapter or an entity that has gone is caught though the block stays.
TEST(AdapterRooms, WhatNeitherHalfOfABlockHoldsIsOffLimits) {
  auto const offLimits = [](char const* from, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at) {
      if (!__asan_address_is_poisoned(from + at)) return false;
    }
    return true;
  };
  auto const open = [](char const* from, std::size_t size) {
    return __asan_region_is_poisoned(const_cast<char*>(from), size) == nullptr;
  };
  constexpr std::size_t word = sizeof(std::uintptr_t);
  constexpr std::size_t adapterBytes = Kiv::AdapterRoom::adapterBytes;
  constexpr std::size_t coldBytes = Kiv::AdapterRoom::bytes - adapterBytes;
  Ptr<Qos::IntfConfig> const intf = interfaceWithQueues(1);
  // The adapter stands just before its entity; its cold part, before it or at the block's end.
  char const* const room = start(*intf) - adapterBytes;
  EXPECT_TRUE(offLimits(room, adapterBytes));

  EXPECT_THROW(Kiv::AdapterRoom::make<Refused>(*intf), std::runtime_error);
  EXPECT_TRUE(offLimits(room, adapterBytes));

  auto wire = std::make_unique<Wire>(intf);
  wire->settle();
  ASSERT_TRUE(standsInRoom(wire->near, intf));
  auto const coldPart = [&wire](Ptr<Kiv::Entity const> const& entity) {
    return static_cast<char const*>(Kiv::AdapterRoom::coldPartOf(adapterAt(wire->near, entity)));
  };
  char const* const cold = coldPart(intf);
  EXPECT_TRUE(open(room, adapterBytes));
  EXPECT_TRUE(open(cold, coldBytes));

  // A queue goes while its adapter stands.
  Ptr<Qos::TxQueueConfig> queue = intf->txQueueConfig(multicastQueue(0));
  ASSERT_TRUE(standsInRoom(wire->near, queue));
  char const* const entity = start(*queue);
  char const* const queueCold = coldPart(queue);
  std::size_t const size = sizeof(Qos::TxQueueConfig);
  Ptr<Kiv::StreamAdapter> adapter(&adapterAt(wire->near, queue));
  intf->txQueueConfigDel(multicastQueue(0));
  wire->settle();
  queue = nullptr;
  ASSERT_EQ(adapter->kivNotifierEntity(), nullptr);
  // The adapter reads two words of the entity that has gone: its size, first, and what stands in
  // the room.
  std::size_t openWords = 0;
  for (std::size_t at = 0; at < size; at += word) openWords += open(entity + at, word) ? 1 : 0;
  EXPECT_EQ(openWords, 2U);
  EXPECT_TRUE(open(entity - adapterBytes, adapterBytes + word));
  EXPECT_TRUE(open(queueCold, coldBytes));
  adapter = nullptr;

  wire.reset();
  EXPECT_TRUE(offLimits(room, adapterBytes));
  EXPECT_TRUE(offLimits(cold, coldBytes));
}
#endif

}  // namespace
}  // namespace Testing
