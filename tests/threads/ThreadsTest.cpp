// What threads may do. The preset "threads" runs this under ThreadSanitizer, which sees the races
// that the expectations would notice only by luck.

#include <Kiv/core/ScopedValue.h>
#include <Qos/Qos.h>
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "support/Changer.h"
#include "support/Queues.h"
#include "support/Thrown.h"
#include "support/Wire.h"

namespace Testing {
namespace {

/// Runs two copies of `work` side by side. Each copy is destroyed by its own thread.
template <class Work>
void onTwoThreads(Work work) {
  std::latch start(2);
  auto run = [&start](Work own) {
    start.arrive_and_wait();
    own();
  };
  std::jthread const one(run, work);
  std::jthread const other(run, std::move(work));
}

TEST(Threads, ShareReferencesAndStringsWhileTheSwitchIsOn) {
  Kiv::ScopedValue const on(Kiv::VFPtrInterface::enableThreadSafePointers, true);
  auto const config = Qos::configFactory("config");
  Kiv::Name const name = config->name();
  onTwoThreads([&] {
    for (int round = 0; round < 10'000; ++round) {
      Kiv::Ptr<Qos::Config const> const reference = config;
      EXPECT_EQ(Kiv::String8(name), "config");
    }
  });
  EXPECT_EQ(config->references(), 1U);

  // Whichever thread lets go last frees what the other has just read.
  for (int round = 0; round < 100; ++round) {
    onTwoThreads([entity = Qos::configFactory("last"), text = Kiv::String8("last")] {
      EXPECT_EQ(entity->name(), text);
    });
  }

  // A queue is named after its key when first asked, and both threads may ask first.
  auto const intf = config->intfConfigIs("Ethernet1");
  for (Kiv::U8 id = 0; id <= 16; ++id) {
    Kiv::Ptr<Qos::TxQueueConfig> const queue =
        intf->txQueueConfigIs(queueKey(id), Qos::priorityStrict, 5, {}, {});
    std::string const text =
        "Value('Qos::TxQueue', ** {'id': " + std::to_string(id) + ", 'type': 'ucq'})";
    onTwoThreads([&] { EXPECT_EQ(queue->name().view(), text); });
  }
}

TEST(Threads, NeedNoSwitchForTreesAndLinksOfTheirOwn) {
  ASSERT_FALSE(Kiv::VFPtrInterface::enableThreadSafePointers);
  onTwoThreads([] {
    Dice dice(0);
    Changer changer(dice);
    for (Kiv::KivType const* type : modelTypes()) {
      auto const root = type->isEntity() ? changer.create(*type) : nullptr;
      if (!root) continue;
      Wire wire(root, nullptr, Wire::smallest);
      for (int changes = 0; changes < 20; ++changes) changer.change(root);
      wire.settle();
      EXPECT_EQ(difference(root, wire.mirror<Kiv::Entity>()), "");

      // These hand out names from the type objects, which all threads share.
      Handle const handle = handleOf(root);
      for (auto const& attribute : type->attributeQ()) {
        EXPECT_EQ(handle->attributeId(attribute->name()), attribute->id());
      }
      EXPECT_EQ(thrown<Kiv::TypeException>([&] { Kiv::valueOf<bool>(handle); }),
                type->name().view());
    }
  });
}

// An entity and its first adapter share a block, which the last of the two to go gives back. With
// the switch on, one thread may let go of a root while another lets go of an adapter that stood in
// the root's block and observes nothing any more.
TEST(Threads, LetGoOfARootAndOfItsAdapterSideBySide) {
  Kiv::ScopedValue const on(Kiv::VFPtrInterface::enableThreadSafePointers, true);
  for (int round = 0; round < 200; ++round) {
    Kiv::Ptr<Qos::Config> root = Qos::configFactory("config");
    Kiv::Ptr<Kiv::StreamAdapter> adapter;
    {
      Wire wire(root);
      wire.settle();
      adapter = &adapterAt(wire.near, root);
    }
    adapter->notifierIs(nullptr);
    ASSERT_EQ(
        static_cast<char*>(dynamic_cast<void*>(adapter.ptr())) + Kiv::AdapterRoom::adapterBytes,
        dynamic_cast<void*>(root.ptr()));
    std::latch start(2);
    std::jthread const one([&start, held = std::move(root)]() mutable {
      start.arrive_and_wait();
      held = nullptr;
    });
    std::jthread const other([&start, held = std::move(adapter)]() mutable {
      start.arrive_and_wait();
      held = nullptr;
    });
  }
}

}  // namespace
}  // namespace Testing
