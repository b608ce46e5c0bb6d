// The hardware's queues and control-plane classes, which never change, and what holds them.

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Wire.h"

#include <Qos/Qos.h>
#include <gmock/gmock.h>

namespace Testing {
namespace {

using namespace Qos;
using namespace std::string_literals;
using Kiv::handleOn;
using Kiv::Ptr;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The type is part of the key. In RecordsCarryEveryArgumentInTheConstructorsOrder, multicast(3)
// travels as the number 3 in one byte and then the type as 1 in four bytes.
TxQueue multicast(U8 number) {
  TxQueue queue;
  queue.idIs(TxQueueId(number));
  queue.typeIs(mcq);
  return queue;
}

/// Notes each change together with what the observer finds at that moment.
struct Watcher : HwStatus::Notifiee {
  // Registering reports nothing of what the status already holds: the mirror in
  // AMirrorReplacesAChildThatDiffersAndKeepsAnEqualOne has two classes and a queue by then, and
  // none of them is heard as added.
  explicit Watcher(Ptr<HwStatus> const& status) {
    notifierIs(status);
    isRegisteredNotifieeIs(true);
  }

  // The handler gets only the key, so it looks the entry up to tell an addition from a removal. A
  // replaced child is heard twice, first as "-" and then as "+".
  void onCoppStaticClass(ClassMapCpStaticType key) override {
    note("class", key, notifier()->coppStaticClass(key) != nullptr);
  }
  void onCliTxQueueToHwTxQueue(TxQueue const& key) override {
    note("queue", key.id().value(), notifier()->cliTxQueueToHwTxQueue(key) != nullptr);
  }
  void onHwTxQueue(TxQueueId key) override {
    note("slot", key.value(), notifier()->hwTxQueue(key) != nullptr);
  }
  void note(char const* what, unsigned key, bool present) {
    heard.push_back((present ? "+"s : "-"s) + what + " " + std::to_string(key));
  }

  // Grows in the order of the calls. A test that checks in stages takes the list out with
  // std::exchange, so that the next stage starts empty.
  std::vector<std::string> heard;
};

class HardwareQueues : public testing::Test {
 protected:
  Ptr<HwStatus> const hw = hwStatusFactory("hw");
  TxQueueId const two{2};
  // The highest slot of hwTxQueue, which holds a queue like any other slot: the slots run from 0
  // to 16, hence the count of 17 in the reflection test.
  TxQueueId const sentinel{16};
};

// ---- Collections that refuse other arguments

std::string refusal(std::string const& argument, std::string const& given, std::string const& has) {
  // The entity's name is empty in this text. Values go in as given, so the caller puts the quotes
  // around an enumerator, as in "'rateUnitPps'", and none around a number.
  return "Reinstantiating the entity with name '' where constructor parameter attribute _" +
         argument + " has a different value of " + given + " than the current value of " + has +
         " not allowed";
}

// A template because the two roots are of different types that share the same creation call and
// counters. The root must be new, since its counts are checked as absolute numbers.
template <class Root>
void expectTheFirstDifferenceRefused(Ptr<Root> const& root) {
  auto const present = root->coppStaticClassIs(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 3);
  struct {
    // Each row corrects the argument that the row before was refused for and leaves the later ones
    // wrong, so the text shows which is compared first. The reads follow from that: a wrong
    // maximum takes one comparison and one read for the text, 2 in all; a wrong priority takes
    // four comparisons and one, 5 in all.
    U32 max, min;
    RateUnit unit;
    U8 prio;
    std::string text;
    /// One for each comparison, and one for the text.
    U32 reads;
  } const cases[] = {
      {4'000'000'000, 11, rateUnitPps, 65, refusal("defaultMax", "4000000000", "100"), 2},
      {100, 11, rateUnitPps, 65, refusal("defaultMin", "11", "10"), 3},
      {100, 10, rateUnitPps, 65, refusal("defaultRateUnit", "'rateUnitPps'", "'rateUnitKbps'"), 4},
      {100, 10, rateUnitKbps, 65, refusal("prio", "65", "3"), 5},
  };
  for (auto const& each : cases) {
    U32 const before = present->accessCount();
    EXPECT_EQ(thrown<Kiv::NameInUseException>([&] {
                root->coppStaticClassIs(cmapCpStaticBpdu, each.max, each.min, each.unit, each.prio);
              }),
              each.text);
    EXPECT_EQ(present->accessCount() - before, each.reads) << each.text;
  }
  // The one change is the creation: none of the four refusals counted. Asking again with equal
  // arguments returns the same class, yet counts as a second change.
  EXPECT_EQ(root->changeCount(), 1U);

  EXPECT_EQ(root->coppStaticClassIs(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 3), present);
  EXPECT_EQ(root->changeCount(), 2U);
  EXPECT_EQ(root->accessCount(), 0U);
}

TEST_F(HardwareQueues, BothRootsRefuseAClassAtItsFirstDifferentArgument) {
  expectTheFirstDifferenceRefused(hw);
  expectTheFirstDifferenceRefused(aclHwStatusFactory("acl"));
}

TEST_F(HardwareQueues, AQueueIsKeyedByItsSecondArgumentAndRefusedOnTheOtherTwo) {
  Ptr<Watcher> const watcher = new Watcher(hw);
  auto const queue = hw->cliTxQueueToHwTxQueueIs(two, multicast(5), 7);
  // Made by name through reflection, with the arguments as a list and no key. It has the same
  // hardware number and group as the first queue, which is allowed because only the second
  // argument must differ.
  auto const sameHardware = entityOf(apply(handleOf(hw), "cliTxQueueToHwTxQueue", Op::set, nullptr,
                                           Kiv::argumentList(two, multicast(6), U8{7})));
  auto const create = [&](U8 hwId, U8 group) {
    return thrown<Kiv::NameInUseException>(
        [&] { hw->cliTxQueueToHwTxQueueIs(TxQueueId(hwId), multicast(5), group); });
  };
  // Both the number and the group differ here, and the number is named because it is compared
  // first. With the number right, the group is refused next.
  EXPECT_EQ(create(3, 8), refusal("hwId", "3", "2"));
  EXPECT_EQ(create(2, 8), refusal("schGroupId", "8", "7"));
  EXPECT_EQ(create(2, 7), "nothing thrown");

  EXPECT_EQ(hw->cliTxQueueToHwTxQueue(multicast(5)), queue);
  EXPECT_EQ(hw->cliTxQueueToHwTxQueue(multicast(6)).ptr(), sameHardware.ptr());
  // The creation that repeated equal arguments is not heard, nor are the refused ones.
  EXPECT_THAT(watcher->heard, ElementsAre("+queue 5", "+queue 6"));
}

TEST_F(HardwareQueues, AMirrorReplacesAChildThatDiffersAndKeepsAnEqualOne) {
  hw->coppStaticClassIs(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 3);
  hw->coppStaticClassIs(cmapCpStaticLacp, 100, 10, rateUnitKbps, 3);
  hw->cliTxQueueToHwTxQueueIs(two, multicast(5), 7);
  auto const mirror = hwStatusFactory("hw");
  mirror->coppStaticClassIs(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 3);
  mirror->coppStaticClassIs(cmapCpStaticLacp, 200, 10, rateUnitKbps, 3);
  mirror->cliTxQueueToHwTxQueueIs(two, multicast(5), 8);
  // Registered after the mirror got its own children, so that it hears only what the link does to
  // them.
  Ptr<Watcher> const watcher = new Watcher(mirror);

  Wire wire(hw, mirror);
  wire.settle();
  EXPECT_EQ(difference(hw, mirror), "");
  // The arguments of a child cannot change, so one that differs is removed and made anew: the
  // class with maximum 200 instead of 100, and the queue with group 8 instead of 7. The class that
  // was equal is not heard at all.
  EXPECT_THAT(watcher->heard, ElementsAre("-class 2", "+class 2", "-queue 5", "+queue 5"));
  EXPECT_EQ(wire.far.demuxer().refusedWrites(), 0U) << "the recovery is not written back";
}

// ---- Entities with nothing changeable

TEST_F(HardwareQueues, RecordsCarryEveryArgumentInTheConstructorsOrder) {
  Wire wire(hw);
  wire.settle();
  hw->cliTxQueueToHwTxQueueIs(two, multicast(3), 7);
  // The hardware's number 2, the queue's number 3, its type 1 in four bytes, the group 7. The s
  // suffix keeps the zero bytes, at which a plain literal would end.
  EXPECT_THAT(std::string(wire.near.output()), HasSubstr("\2\3\0\0\0\1\7"s));

  Wire orphan(new CoppStaticClass(cmapCpStaticBpdu, 100, 10, rateUnitKbps, 7));
  // After the type's name come the key 1, the maximum 100, the minimum 10 and the unit 2, four
  // bytes each with the highest first, then the priority 7 in one byte.
  EXPECT_THAT(std::string(orphan.near.output()),
              HasSubstr("Qos::CoppStaticClass\3"
                        "\0\0\0\1\0\0\0\x64\0\0\0\x0A\0\0\0\2\7"s));
  orphan.settle();
  EXPECT_EQ(orphan.mirror<CoppStaticClass>()->defaultMax(), 100U);
  EXPECT_TRUE(orphan.near.quiet());
}

TEST_F(HardwareQueues, APeerCannotChangeAQueue) {
  auto const queue = hwTxQueueFactory(two, multicast(3), 7);
  Wire wire(queue);
  wire.settle();
  auto const& out = wire.near.demuxer().out();
  // The record is written by hand under the queue's own entity id, since a queue has no setter
  // that would send one. The mirror skips it and counts it as unknown: the link goes on and the
  // group stays 7.
  out->nextHeaderIs({.entityId = queue->kivNboAttrLogSa(out)->entityId(), .attributeId = 260});
  out << U8{9} << Kiv::NboAttrLog::Out::TransactToken::close;

  wire.settle();
  EXPECT_EQ(wire.mirror<HwTxQueue>()->schGroupId(), 7);
  EXPECT_EQ(wire.far.demuxer().unknownAttributes(), 1U);
}

// ---- The array of references

TEST_F(HardwareQueues, ASlotComparesPointersAndDoesNotAdoptItsQueue) {
  Ptr<Watcher> const watcher = new Watcher(hw);
  auto const queue = hwTxQueueFactory(two, multicast(5), 7);
  auto const twin = hwTxQueueFactory(two, multicast(5), 7);
  // Putting null into an empty slot and clearing an empty slot are no changes: neither is heard,
  // and neither is in the count at the end.
  hw->hwTxQueueIs(two, nullptr);
  EXPECT_EQ(hw->hwTxQueueDel(two), nullptr);
  EXPECT_THAT(watcher->heard, IsEmpty());

  hw->hwTxQueueIs(two, queue);
  hw->hwTxQueueIs(two, queue);
  // The twin equals the queue in every argument but is another object, so this is heard, while
  // setting the same pointer again was not.
  hw->hwTxQueueIs(two, twin);
  EXPECT_EQ(twin->parent(), nullptr);
  EXPECT_EQ(hw->hwTxQueueDel(two).ptr(), twin.ptr());
  EXPECT_THAT(std::exchange(watcher->heard, {}), ElementsAre("+slot 2", "+slot 2", "-slot 2"));

  hw->hwTxQueueIs(sentinel, queue);
  hw->hwTxQueueIs(two, queue);
  hw->hwTxQueueDelAll();
  // The slots are cleared in ascending order, although 16 was filled before 2.
  EXPECT_THAT(watcher->heard, ElementsAre("+slot 16", "+slot 2", "-slot 2", "-slot 16"));
  // One for each of the seven notes heard: three before the list was emptied and four after.
  EXPECT_EQ(hw->changeCount(), 7U);
}

TEST_F(HardwareQueues, ReflectionSeesOnlyFilledSlotsAndHandsOutConstQueues) {
  auto const queue = hwTxQueueFactory(two, multicast(5), 7);
  Handle const handle = handleOf(hw);
  auto const onSlot = [&](int code, TxQueueId slot, Handle const& value = nullptr) {
    return apply(handle, "hwTxQueue", code, handleOn(slot), value);
  };
  onSlot(Op::set, two, handleOf(queue));
  onSlot(Op::set, sentinel, handleOf(queue));
  // A handle of another type is refused by the name of that type, and slot 2 keeps its queue, as
  // the next lines show.
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { onSlot(Op::set, two, handle); }), "HwStatus");

  EXPECT_EQ(entityOf(onSlot(Op::get, two)).ptr(), queue.ptr());
  EXPECT_TRUE(onSlot(Op::get, two)->isConst());
  EXPECT_TRUE(Kiv::valueOf<bool>(onSlot(Op::contains, two)));
  EXPECT_FALSE(Kiv::valueOf<bool>(onSlot(Op::contains, TxQueueId(3))));
  // The count is that of the slots, 0 to 16, filled or not; the walk below visits just the two
  // that are filled.
  EXPECT_EQ(Kiv::valueOf<U32>(apply(handle, "hwTxQueue", Op::count)), 17U);

  std::vector<int> walked;
  for (Entry const& entry : entriesOf(handle, *handle->type()->attr("hwTxQueue"))) {
    walked.push_back(Kiv::valueOf<TxQueueId>(entry.key).value());
  }
  EXPECT_THAT(walked, ElementsAre(2, 16));
  EXPECT_FALSE(handle->attributeIterator_nonNull(
      handle->attributeIteratorKeyConst(292, handleOn(TxQueueId(3)))));

  EXPECT_EQ(entityOf(onSlot(Op::del, two)).ptr(), queue.ptr());
  // The value defaults to null, and setting null empties the slot just as the removal above does.
  onSlot(Op::set, sentinel);
  EXPECT_EQ(hw->hwTxQueue(two), nullptr);
  EXPECT_EQ(hw->hwTxQueue(sentinel), nullptr);
}

TEST_F(HardwareQueues, AWalkHandsOutTheQueueThatItsSlotHeldWhenItGotThere) {
  auto const first = hwTxQueueFactory(two, multicast(5), 7);
  auto const second = hwTxQueueFactory(two, multicast(6), 8);
  hw->hwTxQueueIs(two, first);
  Handle const handle = handleOf(hw);
  auto const it = handle->attributeIteratorConst(292);

  hw->hwTxQueueIs(two, second);
  // The iterator took the queue when it reached the slot, so neither the replacement nor the
  // removal below changes what it hands out, or ends it.
  EXPECT_EQ(entityOf(handle->attributeIterator_iterObj(it)).ptr(), first.ptr());
  hw->hwTxQueueDel(two);
  ASSERT_TRUE(handle->attributeIterator_nonNull(it));
  EXPECT_EQ(entityOf(handle->attributeIterator_iterObj(it)).ptr(), first.ptr());
  EXPECT_EQ(Kiv::valueOf<TxQueueId>(handle->attributeIterator_iterKey(it)), two);
}

/// With room on the log, and with every change but the first kept back.
class MirroredQueues : public HardwareQueues, public testing::WithParamInterface<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(OutputLimit, MirroredQueues,
                         testing::Values(Kiv::NboAttrLog::Out::defaultLimit, Wire::smallest));

TEST_P(MirroredQueues, ASlotRefersToTheMirrorsOwnQueueAndKeepsItOnceItIsDeleted) {
  auto const mirror = hwStatusFactory("hw");
  Wire wire(hw, mirror, GetParam());
  wire.settle();
  // This change goes first and takes the room on the smallest log, so that the queue and the slot
  // that refers to it have to wait. The same is done again below before the queue is replaced.
  hw->hwInitializedIs(true);
  hw->hwTxQueueIs(two, hw->cliTxQueueToHwTxQueueIs(two, multicast(5), 7));
  wire.settle();
  ASSERT_NE(mirror->hwTxQueue(two), nullptr);
  EXPECT_EQ(mirror->hwTxQueue(two).ptr(), mirror->cliTxQueueToHwTxQueue(multicast(5)).ptr());

  hw->hwInitializedIs(false);
  hw->cliTxQueueToHwTxQueueDel(multicast(5));
  hw->cliTxQueueToHwTxQueueIs(two, multicast(5), 8);
  wire.settle();
  // The slot still holds the old queue with group 7, now without a parent, while the collection
  // has a new one with group 8 under the same key.
  EXPECT_EQ(mirror->hwTxQueue(two)->schGroupId(), 7);
  EXPECT_EQ(mirror->hwTxQueue(two)->parent(), nullptr);
  EXPECT_EQ(difference(hw, mirror), "");
}

TEST_P(MirroredQueues, AQueueWithoutAParentTravelsOnItsOwnAndGoesWithItsLastSlot) {
  TxQueueId const three(3);
  hw->hwTxQueueIs(two, hwTxQueueFactory(two, multicast(5), 7));
  hw->hwTxQueueIs(sentinel, hw->hwTxQueue(two));
  hw->hwTxQueueIs(three, hw->cliTxQueueToHwTxQueueIs(three, multicast(6), 8));
  // The queue in slot three loses its parent but lives on through the slot, so the first walk
  // meets no queue that is a child of the root.
  hw->cliTxQueueToHwTxQueueDelAll();
  auto const mirror = hwStatusFactory("hw");
  Wire wire(hw, mirror, GetParam());
  wire.settle();
  ASSERT_EQ(difference(hw, mirror), "");
  // One queue in two slots of the source must be one object at the mirror too, not two equal ones.
  EXPECT_EQ(mirror->hwTxQueue(two), mirror->hwTxQueue(sentinel));

  // The mirror drops the queue while the source still holds it, and needs it again later.
  auto const kept = hw->hwTxQueue(two);
  hw->hwTxQueueDelAll();
  wire.settle();
  EXPECT_EQ(wire.far.demuxer().reactorCount(), 1U);
  hw->hwTxQueueIs(three, kept);
  wire.settle();
  EXPECT_EQ(difference(hw, mirror), "");
}

}  // namespace
}  // namespace Testing
