// Arrays with one slot for each index, through their members and through reflection.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include "support/Reflection.h"
#include "support/Thrown.h"
#include "support/Transcript.h"

namespace Testing {
namespace {

using Kiv::handleOn;
using Kiv::U32;
using Kiv::valueOf;
using Qos::Cos;
using Qos::TrafficClass;
using testing::ElementsAre;
using testing::IsEmpty;

// Each test gets a fresh config whose slots all start unmapped, so the expected versions and
// counts below start from zero.
class SlotArray : public testing::Test {
 protected:
  // A null index or value stands for an argument left out, which the misuse test relies on.
  Handle reflect(int code, Handle const& index = nullptr, Handle const& value = nullptr) {
    return apply(handleOf(config), "cosToTcMap", code, index, value);
  }
  U32 version() { return valueOf<U32>(reflect(Op::version)); }

  TrafficClass const unmapped = 16;
  Kiv::Ptr<Qos::Config> config = Qos::configFactory("config");
  // Declared after config because members initialise in order and the transcript is made from it.
  Kiv::Ptr<Transcript> heard = Transcript::of(config);
};

TEST_F(SlotArray, CountsAndAnnouncesOnlyAWriteThatChangesTheSlot) {
  // The slot already holds 16, so this write changes nothing. Of the four writes, only 16 to 5 and
  // 5 back to 16 count.
  config->cosToTcMapIs(3, unmapped);
  config->cosToTcMapIs(3, 5);
  config->cosToTcMapIs(3, 5);
  EXPECT_EQ(config->cosToTcMap(3), TrafficClass(5));
  config->cosToTcMapIs(3, unmapped);

  EXPECT_THAT(heard->take(), ElementsAre("cosToTcMap[3]", "cosToTcMap[3]"));
  EXPECT_EQ(config->changeCount(), 2u);
  // The one direct read above is the access; the writes add none.
  EXPECT_EQ(config->accessCount(), 1u);
  EXPECT_EQ(version(), 2u);
  EXPECT_EQ(config->tcToCosMap().version(), 0u);
}

TEST_F(SlotArray, DeletingAnEmptySlotMovesOnlyTheVersion) {
  // The delete returns what the slot held, here the sentinel, and moves the version although
  // nothing changes or is announced.
  EXPECT_EQ(config->cosToTcMapDel(3), unmapped);
  EXPECT_EQ(version(), 1u);
  EXPECT_EQ(config->changeCount(), 0u);
  EXPECT_THAT(heard->take(), IsEmpty());
}

TEST_F(SlotArray, DelAllAnnouncesTheMappedSlotsInOrderTheSentinelsIncluded) {
  for (Cos const cos : {8, 0, 5}) config->cosToTcMapIs(cos, 1);
  // Drops the three announcements of the writes, so that the next take holds only those of the
  // deletion.
  heard->take();
  config->cosToTcMapDelAll();
  EXPECT_THAT(heard->take(), ElementsAre("cosToTcMap[0]", "cosToTcMap[5]", "cosToTcMap[8]"));
  EXPECT_EQ(config->changeCount(), 3u + 3u);
  // Three writes, then one step for each of the nine slots, the six unmapped ones included; the
  // change count above adds only the three mapped.
  EXPECT_EQ(version(), 3u + 9u);
}

TEST_F(SlotArray, DeletesAtAnIteratorAndNothingAtTheEnd) {
  config->cosToTcMapIs(1, 7);
  // The walk starts at slot 0 even though it is unmapped, so one step leads to slot 1.
  auto at = ++config->cosToTcMap().begin();
  EXPECT_EQ(config->cosToTcMapDel(at), TrafficClass(7));
  EXPECT_EQ(config->cosToTcMap(1), unmapped);

  at = config->cosToTcMap().end();
  EXPECT_EQ(config->cosToTcMapDel(at), unmapped);
  // One write and one delete at slot 1; the delete at the end adds nothing.
  EXPECT_EQ(version(), 2u);
}

TEST_F(SlotArray, AnIndexBeyondTheLastSlotRaisesItsTypesRangeError) {
  // Reading the index from a stream yields 9, one past the last slot, without raising, so the
  // error has to come from the uses below.
  Kiv::NboAttrLog::In log("\x09");
  Cos const beyond(&log, Kiv::StreamBogon());
  std::function<void()> const uses[] = {
      [&] { config->cosToTcMap(beyond); },
      [&] { config->cosToTcMapIs(beyond, 1); },
      [&] { config->cosToTcMapDel(beyond); },
      [&] { reflect(Op::get, handleOn(beyond)); },
      [&] { reflect(Op::set, handleOn(beyond), handleOn(TrafficClass(1))); },
      [&] { reflect(Op::del, handleOn(beyond)); },
  };
  for (auto const& use : uses) {
    EXPECT_EQ(thrown<Kiv::RangeException>(use),
              "Cos::value < Cos::min or > Cos::invalid not allowed");
  }
  EXPECT_EQ(version(), 0u);
  EXPECT_THAT(heard->take(), IsEmpty());
}

TEST_F(SlotArray, ReflectionCountsEverySlotAsPresent) {
  Handle const index = handleOn(Cos(8));
  EXPECT_TRUE(valueOf<bool>(reflect(Op::contains, index)));
  EXPECT_FALSE(reflect(Op::set, index, handleOn(TrafficClass(10))));
  // The count is the number of slots, not of mapped ones: only slot 8 has been set.
  EXPECT_EQ(valueOf<U32>(reflect(Op::count)), 9u);
  EXPECT_EQ(valueOf<TrafficClass>(reflect(Op::get, index)), TrafficClass(10));
  EXPECT_EQ(valueOf<TrafficClass>(reflect(Op::del, index)), TrafficClass(10));
  EXPECT_EQ(valueOf<TrafficClass>(reflect(Op::del, index)), unmapped);

  EXPECT_THAT(heard->take(), ElementsAre("cosToTcMap[8]", "cosToTcMap[8]"));
  // Only the reflective get counts as an access; contains, set, count and del do not.
  EXPECT_EQ(config->accessCount(), 1u);
  // One set and two deletes, the second on an empty slot, which is why only two announcements were
  // heard.
  EXPECT_EQ(version(), 3u);
}

TEST_F(SlotArray, ReflectionRefusesMisuseBeforeItChangesAnything) {
  for (int const code : {Op::get, Op::contains, Op::set, Op::del}) {
    EXPECT_EQ(thrown<Kiv::TypeException>([&] { reflect(code); }), "kivIndex") << code;
    // The index is checked before the value: set lacks a value here too, yet the error names the
    // index's type.
    EXPECT_EQ(thrown<Kiv::TypeException>([&] { reflect(code, handleOn(Qos::Dscp(1))); }), "Dscp");
  }
  EXPECT_EQ(thrown<Kiv::TypeException>([&] { reflect(Op::set, handleOn(Cos(1))); }), "cosToTcMap");
  // No index is given either, so an unsupported operation is refused before its arguments are
  // checked.
  EXPECT_EQ(thrown<Kiv::OpNotSupportedException>([&] { reflect(4); }), "cosToTcMap");
  EXPECT_EQ(version(), 0u);
}

TEST_F(SlotArray, WalksVisitEverySlotInOrder) {
  config->cosToTcMapIs(2, 7);
  std::vector<std::string> direct;
  for (auto const [cos, trafficClass] : config->cosToTcMap()) {
    direct.push_back(std::to_string(cos.value()) + ">" + std::to_string(trafficClass.value()));
  }
  EXPECT_THAT(direct,
              ElementsAre("0>16", "1>16", "2>7", "3>16", "4>16", "5>16", "6>16", "7>16", "8>16"));

  Handle const handle = handleOf(config);
  auto const attribute = config->fwkType()->attr("cosToTcMap");
  std::vector<std::string> reflective;
  // The reflective walk must give the same keys, values and order as the direct one, unmapped
  // slots included.
  for (auto const& [key, value] : entriesOf(handle, *attribute)) {
    reflective.emplace_back((key->strRep() + ">" + value->strRep()).view());
  }
  EXPECT_EQ(reflective, direct);

  // Slot 8 was never written, yet an iterator sought by its key stands on it rather than past it.
  auto const atEmptySlot = handle->attributeIteratorKeyConst(attribute->id(), handleOn(Cos(8)));
  EXPECT_EQ(valueOf<Cos>(handle->attributeIterator_iterKey(atEmptySlot)), Cos(8));
}

}  // namespace
}  // namespace Testing
