// The records of the published status and of the policy maps' hardware status, byte for byte:
// the first walk of each entity on a new link, what a change of a child writes, and what a mirror
// makes of the records that are rare or that it must pass over.

#include <Qos/Qos.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Queues.h"
#include "support/Reaction.h"
#include "support/Records.h"
#include "support/Reflection.h"

namespace Testing {
namespace {

using Kiv::Ptr;
using Kiv::U64;

/// A published tree and the first walk expected of its root, given the ids of the root and of
/// the entities that `make` returned besides it.
struct WalkCase {
  // Names the case in the failure output through SCOPED_TRACE; nothing is checked against it.
  char const* what;
  // Builds the entities anew for each case, before any link exists. The first entity returned must
  // be the root; the others follow in the order in which `expected` indexes them, so the second
  // entity returned is children[0].
  std::function<std::vector<Ptr<Kiv::Entity>>()> make;
  // Gets ids instead of fixed numbers because the ids belong to the link: the test asks the wire
  // for them once the tree is published and fills them into the creation records.
  std::function<Records(U64 root, std::vector<U64> const& children)> expected;
};

// Publishes each tree on a wire of its own, compares the root's first walk with the expected list
// as a whole, so that order and number of records count too, and then checks the far end twice: it
// reported no error, and its mirror does not differ from the source.
void expectFirstWalks(std::vector<WalkCase> const& cases) {
  for (WalkCase const& each : cases) {
    SCOPED_TRACE(each.what);
    // The vector keeps a reference to the root and to each listed child until the case ends, so
    // the ids looked up below belong to the entities that were walked. It must not be empty, since
    // front() is taken as the root.
    std::vector<Ptr<Kiv::Entity>> const tree = each.make();
    Wire wire(tree.front());
    U64 const root = idOn(wire, tree.front());
    Records const walk = firstWalk(wire, root);
    std::vector<U64> children;
    // Starts at 1 because tree[0] is the root, whose id is passed on its own. A tree of {maps, a,
    // b, c} thus gives children[0] for a and children[2] for c.
    for (std::size_t i = 1; i < tree.size(); ++i) children.push_back(idOn(wire, tree[i]));
    EXPECT_EQ(walk, each.expected(root, children));
    EXPECT_EQ(wire.far.error(), "");
    // The records could be right while the mirror reads them wrongly, so the two trees are
    // compared as well. The difference comes as text, and an empty text means that none was found.
    EXPECT_EQ(difference(tree.front(), wire.mirror<Kiv::Entity>()), "");
  }
}

// The bytes of the interface id Ethernet1 as they stand in a record. Appending to a Body yields
// the longer Body and leaves this constant as it is, which is why many expected records can start
// from it.
Body const ethernet1 = ethernetBytes(1);

// Puts the root in front of the other entities, the order that the test loops rely on. T is
// deduced from the root, so a pointer to any concrete entity type converts to the common one here
// and the callers need no casts.
template <class T>
std::vector<Ptr<Kiv::Entity>> tree(Ptr<T> const& root, std::vector<Ptr<Kiv::Entity>> more = {}) {
  // `more` is taken by value, so inserting at its front changes this function's own vector. With
  // the default argument the result is the root alone.
  more.insert(more.begin(), root);
  return more;
}

// The four constructor arguments are constants and travel inside the orphan record that makes the
// root; the weight can change later, so it has a record of its own under 262.
TEST(EcnWredStatusWire, AFirstWalkSendsTheWeightAfterTheOrphanRecord) {
  expectFirstWalks({{"a weight",
                     [] {
                       // These arguments are written in their order as three 32-bit numbers and
                       // one byte: 10, 20, then 3 for Qos::segments, then 30 for the drop rate.
                       Ptr<Qos::EcnWredStatus> const ecn =
                           new Qos::EcnWredStatus(10, 20, Qos::segments, 30);
                       // Set before the tree is published, so the walk itself must carry the 7. A
                       // weight that nobody set goes as 0, and such a record could not show that
                       // the value was read from the entity.
                       ecn->weightIs(7);
                       return tree(ecn);
                     },
                     [](U64 root, std::vector<U64> const&) {
                       return Records{orphanRecord({"Qos::EcnWredStatus"},
                                                   Body().u32(10).u32(20).u32(3).u8(30), root),
                                      {root, 262, Body().u32(7)}};
                     }}});
}

// The collection of interfaces holds plain values and no entities, so its entry is a key and a
// flag with no entity id at the end. The two versions follow in the order of their ids, first the
// input's 3 and then the 4.
TEST(ServicePolicyStatusWire, AFirstWalkSendsTheInterfacesBetweenMarkersAndThenBothVersions) {
  expectFirstWalks(
      {{"an interface of a LAG, and versions",
        [] {
          Ptr<Qos::ServicePolicyStatus> const policy =
              Qos::servicePolicyStatusFactory({Qos::mapPdp, Qos::output, "sp"});
          // The two interface ids together form one key, and `false` is the value held under it.
          // The entry is therefore the bytes of Ethernet1, those of Port-Channel2 directly after
          // them, and one byte 0.
          policy->intfIdsIs({Ovrix::IntfId("Ethernet1"), Ovrix::IntfId("Port-Channel2")}, false);
          policy->inputVersionIs(3);
          policy->versionIs(4);
          return tree(policy);
        },
        [](U64 root, std::vector<U64> const&) {
          // The key of the binding goes into the orphan record field by field: 2 for Qos::mapPdp,
          // 1 for Qos::output, then the name.
          return Records{
              orphanRecord({"Qos::ServicePolicyStatus"}, Body().u32(2).u32(1).string("sp"), root),
              markerRecord(root, 259, Marker::open),
              {root, 259, ethernet1.raw(portChannelBytes(2).bytes).u8(0)},
              markerRecord(root, 259, Marker::close),
              fixedRecord(root, 260, Body().u32(3)),
              fixedRecord(root, 261, Body().u32(4))};
        }}});
}

// An attribute that nobody has set is sent all the same: there is a record for each id from 258 to
// 268. Plain numbers and flags are expected through fixedRecord, the four units, which are
// enumerators, as brace-built records. A new attribute of this entity would add a record here.
TEST(NamedPolicerStatusWire, AFirstWalkSendsEveryAttributeAtItsStartingValue) {
  expectFirstWalks({{"a new policer", [] { return tree(Qos::namedPolicerStatusFactory("np")); },
                     [](U64 root, std::vector<U64> const&) {
                       // Both rates start in bits per second, both bursts in bytes.
                       return Records{
                           orphanRecord({"Qos::NamedPolicerStatus"}, Body().string("np"), root),
                           fixedRecord(root, 258, Body().u8(0)),
                           fixedRecord(root, 259, Body().u64(0)),
                           fixedRecord(root, 260, Body().u32(0)),
                           fixedRecord(root, 261, Body().u64(0)),
                           fixedRecord(root, 262, Body().u32(0)),
                           {root, 263, Body().u32(1)},
                           {root, 264, Body().u32(0)},
                           {root, 265, Body().u32(1)},
                           {root, 266, Body().u32(0)},
                           fixedRecord(root, 267, Body().u32(0)),
                           fixedRecord(root, 268, Body().u32(0))};
                     }}});
}

// The root's walk shows a child by its creation record alone: the key, then the id under which the
// child's own records travel. The child's own attributes are not in this list, but they still
// count in the comparison of source and mirror.
TEST(PolicyMapTypeStatusWire, AFirstWalkAnnouncesThePolicyMapsInTheOrderOfTheirNames) {
  expectFirstWalks({{"three maps",
                     [] {
                       Ptr<Qos::PolicyMapTypeStatus> const maps =
                           new Qos::PolicyMapTypeStatus("maps", Qos::mapPdp);
                       // Made in the order c, a, b, so that a walk in the order of insertion would
                       // fail; the expected order a, b, c can come only from the names.
                       Ptr<Kiv::Entity> const c = maps->pmapIs("c");
                       Ptr<Kiv::Entity> const a = maps->pmapIs("a");
                       Ptr<Kiv::Entity> const b = maps->pmapIs("b");
                       // The order here is that of the expected records and not that of creation,
                       // since child[0] is matched with the name a.
                       return tree(maps, {a, b, c});
                     },
                     [](U64 root, std::vector<U64> const& child) {
                       return Records{orphanRecord({"Qos::PolicyMapTypeStatus"},
                                                   Body().string("maps").u32(2), root),
                                      markerRecord(root, 259, Marker::open),
                                      creationRecord(root, 259, Body().string("a"), child[0]),
                                      creationRecord(root, 259, Body().string("b"), child[1]),
                                      creationRecord(root, 259, Body().string("c"), child[2]),
                                      markerRecord(root, 259, Marker::close)};
                     }}});
}

// The entity has two collections keyed by a class name, of different kinds: 259 holds counters,
// which are entities and are announced with an id, and 260 holds flags, which travel whole in
// their entry. The different keys x and y show that neither collection fills the other.
TEST(PolicyMapStatusWire, AFirstWalkSendsTheTypeBothCollectionsAndTheVersion) {
  expectFirstWalks({{"a class with counters and a class flag",
                     [] {
                       Ptr<Qos::PolicyMapStatus> const map = new Qos::PolicyMapStatus("pm");
                       map->typeIs(Qos::mapQos);
                       Ptr<Kiv::Entity> const counter = map->cmapCountersIs("x");
                       // A flag of false is an entry like another: it goes as the name and a byte
                       // 0 and is not left out. Nothing is returned for it in the tree, because it
                       // has no entity id.
                       map->cmapEnabledIs("y", false);
                       map->versionIs(5);
                       return tree(map, {counter});
                     },
                     [](U64 root, std::vector<U64> const& child) {
                       return Records{
                           orphanRecord({"Qos::PolicyMapStatus"}, Body().string("pm"), root),
                           {root, 258, Body().u32(1)},
                           markerRecord(root, 259, Marker::open),
                           creationRecord(root, 259, Body().string("x"), child[0]),
                           markerRecord(root, 259, Marker::close),
                           markerRecord(root, 260, Marker::open),
                           {root, 260, Body().string("y").u8(0)},
                           markerRecord(root, 260, Marker::close),
                           fixedRecord(root, 261, Body().u32(5))};
                     }}});
}

// Both counts are 64 bits wide on the wire, and the policers are entities keyed by an interface
// name.
TEST(CounterWire, AFirstWalkSendsBothCountsAndThePolicers) {
  expectFirstWalks({{"a counter with a policer",
                     [] {
                       Ptr<Qos::Counter> const counter = new Qos::Counter("c");
                       counter->dropCountIs(1);
                       // The number needs more than 32 bits: cut to its lower half, 0x100000002
                       // would arrive as 2. Written in full it shows that neither the setter nor
                       // the record narrows the count.
                       counter->outCountIs(0x100000002);
                       Ptr<Kiv::Entity> const policer = counter->policerStatusIs("Ethernet1");
                       return tree(counter, {policer});
                     },
                     [](U64 root, std::vector<U64> const& child) {
                       return Records{
                           orphanRecord({"Qos::Counter"}, Body().string("c"), root),
                           fixedRecord(root, 258, Body().u64(1)),
                           fixedRecord(root, 259, Body().u64(0x100000002)),
                           markerRecord(root, 260, Marker::open),
                           creationRecord(root, 260, Body().string("Ethernet1"), child[0]),
                           markerRecord(root, 260, Marker::close)};
                     }}});
}

// The four counts and a flag come first, then three collections of action statuses. The two that
// are empty still send their opening and closing markers with nothing between them, so an empty
// collection takes two records in the walk and not none.
TEST(PolicerHwStatusWire, AFirstWalkSendsTheCountsAndEachColourBetweenMarkers) {
  expectFirstWalks({{"a red entry",
                     [] {
                       Ptr<Qos::PolicerHwStatus> const policer =
                           Qos::policerHwStatusFactory("p", "Ethernet1");
                       policer->byteDropCountIs(6);
                       // The entry written for this status is its action as a 32-bit number, 5 for
                       // Qos::actionSetDrop, followed by a byte 1 for the flag set on the next
                       // line. No entity id follows, since a status is a value.
                       Qos::ActionStatus status(Qos::actionSetDrop);
                       status.prgmdIs(true);
                       policer->redActionStatusIs(status);
                       return tree(policer);
                     },
                     [](U64 root, std::vector<U64> const&) {
                       return Records{orphanRecord({"Qos::PolicerHwStatus"},
                                                   Body().string("p").string("Ethernet1"), root),
                                      fixedRecord(root, 259, Body().u64(0)),
                                      fixedRecord(root, 260, Body().u64(0)),
                                      fixedRecord(root, 261, Body().u64(6)),
                                      fixedRecord(root, 262, Body().u64(0)),
                                      fixedRecord(root, 263, Body().u8(0)),
                                      markerRecord(root, 264, Marker::open),
                                      markerRecord(root, 264, Marker::close),
                                      markerRecord(root, 265, Marker::open),
                                      {root, 265, Body().u32(5).u8(1)},
                                      markerRecord(root, 265, Marker::close),
                                      markerRecord(root, 266, Marker::open),
                                      markerRecord(root, 266, Marker::close)};
                     }}});
}

// A class with nothing set still sends both attributes as 0. The name is not among them: it is the
// constructor's argument and stands in the orphan record.
TEST(ClassMapStatusWire, AFirstWalkSendsTheTypeAndTheVersion) {
  expectFirstWalks(
      {{"a new class", [] { return tree(Ptr<Qos::ClassMapStatus>(new Qos::ClassMapStatus("cm"))); },
        [](U64 root, std::vector<U64> const&) {
          return Records{orphanRecord({"Qos::ClassMapStatus"}, Body().string("cm"), root),
                         {root, 258, Body().u32(0)},
                         fixedRecord(root, 259, Body().u32(0))};
        }}});
}

// The map type is the second constructor argument and goes as 1 for Qos::mapQos, right after the
// name. The class follows as a creation record with its name as key and its id last.
TEST(ClassMapTypeStatusWire, AFirstWalkAnnouncesTheClassesBetweenMarkers) {
  expectFirstWalks({{"one class",
                     [] {
                       Ptr<Qos::ClassMapTypeStatus> const classes =
                           new Qos::ClassMapTypeStatus("classes", Qos::mapQos);
                       Ptr<Kiv::Entity> const cm = classes->cmapIs("cm");
                       return tree(classes, {cm});
                     },
                     [](U64 root, std::vector<U64> const& child) {
                       return Records{orphanRecord({"Qos::ClassMapTypeStatus"},
                                                   Body().string("classes").u32(1), root),
                                      markerRecord(root, 259, Marker::open),
                                      creationRecord(root, 259, Body().string("cm"), child[0]),
                                      markerRecord(root, 259, Marker::close)};
                     }}});
}

// The key is written as direction and then name, and the collection sorts by the same two fields
// in that order. Input is 0 and output 1, so both input maps precede the output map although its
// name, a, is the smallest.
TEST(PolicyMapTypeHwStatusWire, AFirstWalkAnnouncesTheMapsInputFirstAndThenByName) {
  expectFirstWalks(
      {{"three maps",
        [] {
          Ptr<Qos::PolicyMapTypeHwStatus> const maps =
              new Qos::PolicyMapTypeHwStatus("maps", Qos::mapQos);
          // The insertion order is the reverse of the expected one. A sort by name alone would
          // give a, b, z, and no sort would give a, z, b; only direction before name gives b, z,
          // a.
          Ptr<Kiv::Entity> const outA = maps->pmapIs({Qos::output, "a"});
          Ptr<Kiv::Entity> const inZ = maps->pmapIs({Qos::input, "z"});
          Ptr<Kiv::Entity> const inB = maps->pmapIs({Qos::input, "b"});
          return tree(maps, {inB, inZ, outA});
        },
        [](U64 root, std::vector<U64> const& child) {
          return Records{
              orphanRecord({"Qos::PolicyMapTypeHwStatus"}, Body().string("maps").u32(1), root),
              markerRecord(root, 259, Marker::open),
              creationRecord(root, 259, Body().u32(0).string("b"), child[0]),
              creationRecord(root, 259, Body().u32(0).string("z"), child[1]),
              creationRecord(root, 259, Body().u32(1).string("a"), child[2]),
              markerRecord(root, 259, Marker::close)};
        }}});
}

// The error text under 261 is empty here and is sent as a record with an empty body; it is not
// skipped. The collection of classes stands between it and the version because the walk follows
// the attribute ids, 262 before 263.
TEST(PolicyMapHwStatusWire, AFirstWalkSendsEveryAttributeAndTheClassesInIdOrder) {
  expectFirstWalks(
      {{"a new map with a class",
        [] {
          Ptr<Qos::PolicyMapHwStatus> const map = new Qos::PolicyMapHwStatus({Qos::output, "pm"});
          Ptr<Kiv::Entity> const cm = map->cmapIs("cm");
          return tree(map, {cm});
        },
        [](U64 root, std::vector<U64> const& child) {
          return Records{orphanRecord({"Qos::PolicyMapHwStatus"}, Body().u32(1).string("pm"), root),
                         {root, 259, Body().u32(0)},
                         {root, 260, Body().u32(0)},
                         {root, 261, Body()},
                         markerRecord(root, 262, Marker::open),
                         creationRecord(root, 262, Body().string("cm"), child[0]),
                         markerRecord(root, 262, Marker::close),
                         fixedRecord(root, 263, Body().u32(0))};
        }}});
}

// A shape or bandwidth that is not set is still sent, as the number 10000001, so a reader has to
// know that value and cannot take the absence of a record for it. The collection of policers is
// empty and goes as its two markers.
TEST(ClassMapHwStatusWire, AFirstWalkSendsEveryAttributeAtItsStartingValue) {
  expectFirstWalks({{"a new class", [] { return tree(Qos::classMapHwStatusFactory("cm")); },
                     [](U64 root, std::vector<U64> const&) {
                       // Shape and bandwidth start as not set, the policer's rate at 0 packets a
                       // second and its burst in packets.
                       return Records{
                           orphanRecord({"Qos::ClassMapHwStatus"}, Body().string("cm"), root),
                           fixedRecord(root, 258, Body().u64(0)),
                           fixedRecord(root, 259, Body().u64(0)),
                           {root, 260, Body().u32(10000001)},
                           {root, 261, Body().u32(10000001)},
                           {root, 262, Body().u32(0)},
                           fixedRecord(root, 263, Body().u32(0)),
                           {root, 264, Body().u32(0)},
                           {root, 265, Body().u32(3)},
                           fixedRecord(root, 266, Body().u8(0)),
                           fixedRecord(root, 267, Body().u8(0)),
                           fixedRecord(root, 268, Body().u8(0)),
                           fixedRecord(root, 269, Body().u8(0)),
                           markerRecord(root, 270, Marker::open),
                           markerRecord(root, 270, Marker::close)};
                     }}});
}

// ---- What a mirror reads

/// A record that offers the ids `ids`, the last the one meant, and whose body holds `name`, then
/// `padding`, then the child's entity id, which the header length says stands after the padding.
Body offered(std::vector<int> const& ids, Body const& name, std::string const& padding, U64 child) {
  // Both header numbers count bytes from the start of the body. The first tells where the ids end,
  // the second where the child's entity id begins. With two ids, 13 bytes of arguments and 3 of
  // padding, they are 4 + 8 = 12 and 12 + 4 + 13 + 3 = 32, the added 4 being the zero that follows
  // the ids.
  Kiv::U32 const end = 4 + 4 * ids.size();
  Body body = Body().u16(end).u16(end + 4 + name.bytes.size() + padding.size());
  // Each append returns the longer body, so the result has to be assigned back; without that the
  // ids would be lost and the header would point past them. The caller's order is kept, which
  // leaves the id that is meant in last place.
  for (int const id : ids) body = body.u32(Kiv::U32(id));
  return body.u32(0).raw(name.bytes).raw(padding).u64(child);
}

/// A container on a link, the id of one of its collections, the key of a child as that record
/// writes it, and a record of the child's own that the mirror's copy of the child must show.
struct ChildOffered {
  // Labels the case in the failure output.
  char const* what;
  // Makes the container without the child in question, so that a child found in the mirror
  // afterwards can come only from the forged record.
  std::function<Ptr<Kiv::Entity>()> make;
  int attribute;
  // Written just as in a plain creation record, for example a direction and a name for a
  // programmed policy map.
  Body key;
  // Addressed to unusedId, the same id that the forged creation record gives the child. It takes
  // effect only if the mirror read that id from the right place. The last number of its
  // initialiser is the size of its body in bytes, 4 or 8.
  Record ofChild;
  // Gets the mirror of the container and not the child: it looks the child up by its key and then
  // asks for the value that the child's own record set.
  std::function<bool(Kiv::Entity const&)> childHolds;
};

// A creation record that offers other ids first and tells where the child's entity id stands is
// read up to that place: what lies between the key and the id is passed over, and the child takes
// the id that follows.
TEST(StatusContainerWire, ACreationRecordThatOffersIdsReadsTheChildsIdWhereItsHeaderSays) {
  // Each row checks a container whose children are entities. The forged value is 5 throughout,
  // which differs from the 0 that a new child starts with, so a child that was made but missed its
  // own record fails the row.
  std::vector<ChildOffered> const cases = {
      {"policy maps",
       [] { return Ptr<Kiv::Entity>(new Qos::PolicyMapTypeStatus("m", Qos::mapQos)); },
       259,
       Body().string("pm"),
       {unusedId, 261, Body().u32(5), false, 4},
       [](Kiv::Entity const& root) {
         // The cast to a reference throws std::bad_cast if the mirror has another type, which
         // fails the test. The lookup result is tested before it is used, because a creation
         // record that was not taken leaves no child to ask.
         auto const child = dynamic_cast<Qos::PolicyMapTypeStatus const&>(root).pmap("pm");
         return child && child->version() == 5;
       }},
      {"class maps",
       [] { return Ptr<Kiv::Entity>(new Qos::ClassMapTypeStatus("c", Qos::mapQos)); },
       259,
       Body().string("cm"),
       {unusedId, 259, Body().u32(5), false, 4},
       [](Kiv::Entity const& root) {
         auto const child = dynamic_cast<Qos::ClassMapTypeStatus const&>(root).cmap("cm");
         return child && child->version() == 5;
       }},
      {"counters of a policy map",
       [] { return Ptr<Kiv::Entity>(new Qos::PolicyMapStatus("pm")); },
       259,
       Body().string("cm"),
       {unusedId, 258, Body().u64(5), false, 8},
       [](Kiv::Entity const& root) {
         auto const child = dynamic_cast<Qos::PolicyMapStatus const&>(root).cmapCounters("cm");
         return child && child->dropCount() == 5;
       }},
      {"policers of a counter",
       [] { return Ptr<Kiv::Entity>(new Qos::Counter("cm")); },
       260,
       Body().string("Ethernet1"),
       {unusedId, 259, Body().u64(5), false, 8},
       [](Kiv::Entity const& root) {
         auto const child = dynamic_cast<Qos::Counter const&>(root).policerStatus("Ethernet1");
         return child && child->pktDropCount() == 5;
       }},
      {"policers of a programmed class",
       [] { return Ptr<Kiv::Entity>(Qos::classMapHwStatusFactory("cm")); },
       270,
       Body().string("Ethernet1"),
       {unusedId, 262, Body().u64(5), false, 8},
       [](Kiv::Entity const& root) {
         auto const child =
             dynamic_cast<Qos::ClassMapHwStatus const&>(root).policerHwStatus("Ethernet1");
         return child && child->byteInCount() == 5;
       }},
      {"classes of a programmed policy map",
       [] {
         return Ptr<Kiv::Entity>(new Qos::PolicyMapHwStatus({Qos::input, "pm"}));
       },
       262,
       Body().string("cm"),
       {unusedId, 259, Body().u64(5), false, 8},
       [](Kiv::Entity const& root) {
         auto const child = dynamic_cast<Qos::PolicyMapHwStatus const&>(root).cmap("cm");
         return child && child->outCount() == 5;
       }},
      {"programmed policy maps",
       [] { return Ptr<Kiv::Entity>(new Qos::PolicyMapTypeHwStatus("m", Qos::mapQos)); },
       259,
       Body().u32(1).string("pm"),
       {unusedId, 263, Body().u32(5), false, 4},
       [](Kiv::Entity const& root) {
         // The direction in the lookup must agree with the key above, where the 1 stands for
         // Qos::output; under Qos::input there is no such map.
         auto const child =
             dynamic_cast<Qos::PolicyMapTypeHwStatus const&>(root).pmap({Qos::output, "pm"});
         return child && child->version() == 5;
       }},
  };
  for (ChildOffered const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap tap(each.make());
    // The id 144 marks a record that offers ids. The three padding bytes are not zero and do not
    // fill a whole number, so an id read straight after the key would be a mixture of padding and
    // the real id, and the second record, sent to unusedId, would not reach the child.
    tap.forge({{tap.id, 144, offered({17, each.attribute}, each.key, "\x01\x02\x03", unusedId)},
               each.ofChild});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_TRUE(each.childHolds(*tap.copy));
  }
}

/// A record of an entity made by `make`, and what its mirror must make of it.
struct Given {
  // Labels the case in the failure output.
  char const* what;
  std::function<Ptr<Kiv::Entity>()> make;
  // The id in the record's header, negative for a removal. For a record that offers ids it is 144
  // or -144, and the attribute that is meant stands in the body.
  int attribute;
  Body body;
  /// Empty if the record is taken.
  char const* error = "";
  // The full count at the far end after the record, and not a difference, so the trees made for
  // these cases must not themselves hold a number that names no enumerator.
  Kiv::U64 unknownEnums = 0;
  /// How many records the mirror's end passes over as of no attribute that it knows.
  Kiv::U64 unknownAttributes = 0;
  /// Null if the mirror must stay as it was.
  std::function<bool(Kiv::Entity const&)> taken = nullptr;
};

// Puts one forged record on a fresh link per case and compares the error, the two counters and the
// state of the mirror. With `taken` set, the record must have been accepted and its value must
// show; without it, the mirror must still equal the source.
void expectGiven(std::vector<Given> const& cases) {
  for (Given const& each : cases) {
    SCOPED_TRACE(each.what);
    Tap<Kiv::Entity> tap(each.make());
    // Taken before the record is sent, so that the comparison below counts what this record adds
    // and not what the link may have counted while it came up.
    Kiv::U64 const unknown = tap.far.demuxer().unknownAttributes();
    tap.forge({{tap.id, each.attribute, each.body}});
    // An empty text is a part of every text, so this line tells nothing for a case without an
    // expected error. That is why the branch for a record that is taken asks for an empty error
    // itself.
    EXPECT_THAT(tap.far.error().c_str(), testing::HasSubstr(each.error));
    EXPECT_EQ(tap.far.demuxer().unknownEnums(), each.unknownEnums);
    EXPECT_EQ(tap.far.demuxer().unknownAttributes() - unknown, each.unknownAttributes);
    if (each.taken) {
      EXPECT_EQ(tap.far.error(), "");
      EXPECT_TRUE(each.taken(*tap.copy));
    } else {
      // The source did not change, since the record was forged on the way to the mirror. No
      // difference between the two therefore means that the record left the mirror as it was.
      EXPECT_EQ(difference(tap.source, tap.copy), "");
    }
  }
}

// Turns a check of one concrete type into the check of an entity that the table needs. T has to be
// named at the call, since a lambda does not let it be deduced through std::function. The returned
// lambda holds its own copy of the check and may outlive the argument.
template <class T>
std::function<bool(Kiv::Entity const&)> holds(std::function<bool(T const&)> const& check) {
  return [check](Kiv::Entity const& entity) { return check(dynamic_cast<T const&>(entity)); };
}

// The key of one interface pair, without the flag: an entry appends a byte for it, a removal uses
// the key as it is. It has to stand below `ethernet1`, because constants of one file are
// initialised in the order of their definitions and this one reads the other.
Body const aPair = ethernet1.raw(portChannelBytes(2).bytes);

// Serves as `make` in the tables, as do the functions after it. Each call builds a new entity, so
// what one case does to its tree cannot show in the next.
Ptr<Kiv::Entity> servicePolicy() {
  return Qos::servicePolicyStatusFactory({Qos::mapQos, Qos::input, "sp"});
}
Ptr<Kiv::Entity> namedPolicer() { return Qos::namedPolicerStatusFactory("np"); }
Ptr<Kiv::Entity> thresholdRecord() { return new Qos::EcnWredStatus(10, 20, Qos::segments, 30); }
Ptr<Kiv::Entity> classStatus() { return new Qos::ClassMapStatus("cm"); }

// A record that offers ids goes to an entity that holds children; one without children passes it
// over as a record of no attribute that it has, whatever ids it offers.
TEST(StatusEntityWire, AnEntityWithoutChildrenPassesOverARecordThatOffersIds) {
  // A header for one id: the ids end at byte 4 + 4 = 8, and the second number is 0, as no child's
  // id follows. Then come the id 259, the closing zero, the pair and its flag.
  Body const entry = Body().u16(8).u16(0).u32(259).u32(0).raw(aPair.bytes).u8(1);
  // Each row expects no error, no unknown enumerator and one record passed over. Since no row
  // gives a check of the new value, the mirror also has to stay as it was, even though the offered
  // ids are ones that the entity does have.
  expectGiven({
      {"a binding's interface", servicePolicy, 144, entry, "", 0, 1},
      {"a binding's interface removed", servicePolicy, -144,
       Body().u16(8).u16(0).u32(-259).raw(aPair.bytes), "", 0, 1},
      {"a policer's rate", namedPolicer, 144, Body().u16(8).u16(0).u32(259).u32(0).u64(5), "", 0,
       1},
      {"a threshold record's weight", thresholdRecord, 144,
       Body().u16(8).u16(0).u32(262).u32(0).u32(5), "", 0, 1},
      {"a class's version", classStatus, 144, Body().u16(8).u16(0).u32(259).u32(0).u32(5), "", 0,
       1},
  });
}

// ---- What a change of a child writes

Ptr<Qos::IntfStatus> interfaceStatus() {
  // The shared starting point: trust mode dscp, class of service 5, DSCP 46. The tests choose
  // other values for their changes, so that each setter has something to write.
  return new Qos::IntfStatus(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
}

// Finding a child that is there already updates it through its own setters, so its own records
// go, in the order of those setters, and the parent writes nothing; a child of another name or
// other constants replaces it, after the old one has taken the new flag.
TEST(IntfStatusWire, AChildFoundAgainIsUpdatedByItsOwnRecordsAndAnotherReplacesIt) {
  // Gives the PFC child the flag true and the queue the values strict, 40, 5000 pps and 70
  // percent; the cases below differ from these in each place where they expect a record.
  auto const withChildren = [] {
    Ptr<Qos::IntfStatus> const intf = interfaceStatus();
    intf->pfcPortStatusIs("a", true);
    intf->txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40, {5000, Qos::shapeRatePps},
                          {70, Qos::guaranteedBwPercent});
    return intf;
  };
  // Each case names a change and returns the records that it must write; the ids in them come from
  // the tap.
  expectRecords<Qos::IntfStatus>(
      withChildren,
      {{"the PFC child of the same name",
        [](Tap<Qos::IntfStatus>& tap) {
          U64 const port = tap.idOf(tap.source->pfcPortStatus());
          tap.source->pfcPortStatusIs("a", false);
          return Records{fixedRecord(port, Pfc::PortConfig::enabledId, Body().u8(0))};
        }},
       {"a PFC child of another name",
        [](Tap<Qos::IntfStatus>& tap) {
          // The id has to be read before the change: once the child b is in place, the parent no
          // longer gives access to the child a that it replaced.
          U64 const old = tap.idOf(tap.source->pfcPortStatus());
          Ptr<Pfc::PortConfig> const made = tap.source->pfcPortStatusIs("b", false);
          // Two records and no removal. The old child takes the new flag first, under its own id,
          // and then the creation record under 263 puts the new child in its place. The new flag
          // travels inside that record, so the new child needs no record of its own for it.
          return Records{fixedRecord(old, Pfc::PortConfig::enabledId, Body().u8(0)),
                         creationRecord(tap.id, 263, Body().string("b").u8(0), tap.idOf(made))};
        }},
       {"a queue found again with other arguments", [](Tap<Qos::IntfStatus>& tap) {
          // The same queue id finds the queue that is there, and all four settable arguments
          // differ from the ones it holds, so four records follow. The shape rate and the
          // guaranteed bandwidth are each one record of value and unit, such as 6000 and 0 for
          // Qos::shapeRateKbps.
          Ptr<Qos::TxQueueStatus> const queue =
              tap.source->txQueueStatusIs(multicastQueue(3), Qos::priorityRoundRobin, 60,
                                          {6000, Qos::shapeRateKbps}, {80, Qos::guaranteedBwKbps});
          U64 const id = tap.idOf(queue);
          return Records{{id, 259, Body().u32(0)},
                         {id, 260, Body().u8(60)},
                         {id, 261, Body().u32(6000).u32(0)},
                         {id, 265, Body().u32(80).u32(0)}};
        }}});

  using Root = Qos::Status;
  // Captured by value in the lambdas below, so that they do not depend on this local variable.
  Ovrix::IntfId const port("Ethernet1");
  expectRecords<Root>(
      [port] {
        Ptr<Root> const root = Qos::statusFactory("status");
        root->intfStatusIs(port, Qos::dscp, 5, 46);
        root->globalEcnStatusIs(10, 20, Qos::segments, 30);
        return root;
      },
      {{"an interface found again",
        [port](Tap<Root>& tap) {
          // The lookup by the same interface id changes the child and does not replace it: trust
          // mode 0 for Qos::cos, then 1, then 2, all under the child's id and none under the
          // root's.
          U64 const id = tap.idOf(tap.source->intfStatusIs(port, Qos::cos, 1, 2));
          return Records{
              {id, 259, Body().u32(0)}, {id, 260, Body().u8(1)}, {id, 261, Body().u8(2)}};
        }},
       {"the ECN record with its own constants",
        [](Tap<Root>& tap) {
          // The four arguments are constants of the child. As they equal those it was made with,
          // the child stays and there is nothing to write.
          tap.source->globalEcnStatusIs(10, 20, Qos::segments, 30);
          return Records{};
        }},
       {"an ECN record of other constants",
        [](Tap<Root>& tap) {
          // One constant differs, 31 instead of 30. A constant cannot be changed in place, so a
          // new child is announced under an id of its own.
          U64 const id = tap.idOf(tap.source->globalEcnStatusIs(10, 20, Qos::segments, 31));
          // The new record's weight follows it, as it follows every new child.
          return Records{creationRecord(tap.id, 278, Body().u32(10).u32(20).u32(3).u8(31), id),
                         {id, 262, Body().u32(0)}};
        }},
       {"an interface removed", [port](Tap<Root>& tap) {
          // A removal is the negative attribute id with the key alone; neither the child's id nor
          // its values are sent.
          tap.source->intfStatusDel(port);
          return Records{{tap.id, -258, ethernet1}};
        }}});
}

// Removing every entry writes one removal a key, in the order in which the collection holds them.
TEST(StatusContainerWire, RemovingAllWritesARemovalForEachKeyInOrder) {
  using Maps = Qos::PolicyMapTypeStatus;
  // The maps go in as c, a, b and have to be removed as a, b, c, which tells the order of the
  // collection from that of insertion.
  expectRecords<Maps>(
      [] {
        Ptr<Maps> const maps = new Maps("maps", Qos::mapQos);
        for (char const* name : {"c", "a", "b"}) maps->pmapIs(name);
        return maps;
      },
      {{"policy maps by name", [](Tap<Maps>& tap) {
          // There is no single record for clearing a collection: three entries make three
          // removals, each with its key. A mirror thus handles this like three separate deletions.
          tap.source->pmapDelAll();
          return Records{{tap.id, -259, Body().string("a")},
                         {tap.id, -259, Body().string("b")},
                         {tap.id, -259, Body().string("c")}};
        }}});
  using HwMaps = Qos::PolicyMapTypeHwStatus;
  // The same with a key of two fields: the removals carry the direction before the name and come
  // out in that order, so the output map a goes last.
  expectRecords<HwMaps>(
      [] {
        Ptr<HwMaps> const maps = new HwMaps("maps", Qos::mapQos);
        maps->pmapIs({Qos::output, "a"});
        maps->pmapIs({Qos::input, "z"});
        maps->pmapIs({Qos::input, "b"});
        return maps;
      },
      {{"programmed maps by direction and name", [](Tap<HwMaps>& tap) {
          tap.source->pmapDelAll();
          return Records{{tap.id, -259, Body().u32(0).string("b")},
                         {tap.id, -259, Body().u32(0).string("z")},
                         {tap.id, -259, Body().u32(1).string("a")}};
        }}});
}

// ---- The error text of a programmed policy map, in pieces

Body piece(Kiv::U8 flags, std::string const& text) { return Body().u8(flags).raw(text); }

// An abort or a close of the text's attribute drops the pieces that have come so far: the next
// piece begins a text anew. An empty record is an empty text.
TEST(PolicyMapHwStatusWire, AnAbortDropsTheTextsPiecesSoFar) {
  using Kiv::NboAttrLog::Piece::first;
  using Kiv::NboAttrLog::Piece::last;
  // One sequence of records for the text and the text that the mirror must hold when they have
  // been read.
  struct Case {
    char const* what;
    std::function<Records(U64 id)> records;
    char const* text;
  };
  Case const cases[] = {
      {"an abort after the first piece",
       [](U64 id) {
         // The flags tell where a text begins and ends. Had the abort kept "ab", the result would
         // be "abcdef"; as the piece "cd" begins anew and "ef" ends the text, it is "cdef".
         return Records{{id, 261, piece(first, "ab")},
                        markerRecord(id, 261, Marker::abort),
                        {id, 261, piece(first, "cd")},
                        {id, 261, piece(last, "ef")}};
       },
       "cdef"},
      {"a close after the first piece",
       [](U64 id) {
         // A piece may carry both flags and is then a whole text by itself. The expected "xy"
         // shows that the "ab" before the marker was not put in front of it.
         return Records{{id, 261, piece(first, "ab")},
                        markerRecord(id, 261, Marker::close),
                        {id, 261, piece(first | last, "xy")}};
       },
       "xy"},
      {"an empty record",
       [](U64 id) {
         return Records{{id, 261, Body()}};
       },
       ""},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    Ptr<Qos::PolicyMapHwStatus> const source = new Qos::PolicyMapHwStatus({Qos::input, "pm"});
    // The mirror starts out with this text. Without it the case of the empty record would prove
    // nothing, as a record that was ignored would leave an empty text too.
    source->prgmStatusErrMessageIs("old");
    Tap tap(source);
    tap.forge(each.records(tap.id));
    EXPECT_EQ(tap.far.error(), "");
    // Compares contents: the view is copied to a std::string, which can be compared with the
    // character array of the case.
    EXPECT_EQ(std::string(tap.copy->prgmStatusErrMessage().view()), each.text);
  }
}

// ---- Answers to an explicit input

// A record handed in an input of its own is read and dropped, and answered with what the entity
// holds of that attribute or key; a number that names no enumerator is counted all the same.
TEST(StatusEntityWire, AnExplicitInputIsAnsweredWithWhatTheEntityHolds) {
  {
    // Three scalars are asked for with a value that differs from the one held. The answers carry
    // the held 7, 1 and 0, and the source still has its 7 afterwards.
    Ptr<Qos::NamedPolicerStatus> const source = Qos::namedPolicerStatusFactory("np");
    source->cirIs(7);
    source->beUnitIs(Qos::burstUnitKBytes);
    Tap tap(source);
    ask(tap.sender(), 259, Body().u64(9));
    ask(tap.sender(), 266, Body().u32(9));
    ask(tap.sender(), 258, Body().u8(1));
    EXPECT_EQ(tap.sent(), (Records{fixedRecord(tap.id, 259, Body().u64(7)),
                                   {tap.id, 266, Body().u32(1)},
                                   fixedRecord(tap.id, 258, Body().u8(0))}));
    // Counted at the near end, since the requests go to the source. The 9 sent for the burst's
    // unit names no enumerator and counts once, although the value is dropped.
    EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
    EXPECT_EQ(source->cir(), 7U);
  }
  {
    // For a keyed attribute the answer depends on whether the key is held, and not on whether the
    // request was an entry or a removal.
    Ptr<Qos::ServicePolicyStatus> const source =
        Qos::servicePolicyStatusFactory({Qos::mapQos, Qos::input, "sp"});
    source->intfIdsIs({Ovrix::IntfId("Ethernet1"), Ovrix::IntfId("Port-Channel2")}, true);
    source->inputVersionIs(3);
    Tap tap(source);
    // A pair that the source does not hold: Ethernet2 in place of Ethernet1, with the same second
    // interface.
    Body const absent = ethernetBytes(2).raw(portChannelBytes(2).bytes);
    ask(tap.sender(), 259, aPair.u8(0));
    ask(tap.sender(), 259, absent.u8(1));
    // Asks to remove a pair that is held. Nothing is removed, and the answer is the entry with its
    // flag 1, which restores the pair for a peer that had dropped it.
    ask(tap.sender(), -259, aPair);
    ask(tap.sender(), 260, Body().u32(9));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, aPair.u8(1)},
                                   {tap.id, -259, absent},
                                   {tap.id, 259, aPair.u8(1)},
                                   fixedRecord(tap.id, 260, Body().u32(3))}));
    EXPECT_EQ(source->intfIds().size(), 1U);
  }
  {
    Ptr<Qos::EcnWredStatus> const source = new Qos::EcnWredStatus(10, 20, Qos::segments, 30);
    source->weightIs(4);
    Tap tap(source);
    ask(tap.sender(), 262, Body().u32(9));
    // The id 258 belongs to a constructor constant. It gets no answer at all, so one record is
    // expected for two requests.
    ask(tap.sender(), 258, Body().u32(9));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 262, Body().u32(4)}}));
  }
  {
    Ptr<Qos::ClassMapStatus> const source = new Qos::ClassMapStatus("cm");
    source->typeIs(Qos::mapPdp);
    source->versionIs(6);
    Tap tap(source);
    // Answered with the held type, 2 for Qos::mapPdp. The 9 is no map type, which gives the one
    // unknown enumerator counted below; the 9 for the version is an ordinary number and does not
    // count.
    ask(tap.sender(), 258, Body().u32(9));
    ask(tap.sender(), 259, Body().u32(9));
    EXPECT_EQ(tap.sent(),
              (Records{{tap.id, 258, Body().u32(2)}, fixedRecord(tap.id, 259, Body().u32(6))}));
    EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
  }
  {
    Ptr<Qos::PolicyMapHwStatus> const source = new Qos::PolicyMapHwStatus({Qos::input, "pm"});
    source->typeIs(Qos::mapPdp);
    source->versionIs(6);
    Tap tap(source);
    ask(tap.sender(), 259, Body().u32(9));
    ask(tap.sender(), 263, Body().u32(9));
    // Asks about a class that the map does not have. The answer is its removal by key, and the
    // entity id that came with the request plays no part in it.
    ask(tap.sender(), 262, Body().string("cm").u64(unusedId));
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, Body().u32(2)},
                                   fixedRecord(tap.id, 263, Body().u32(6)),
                                   {tap.id, -262, Body().string("cm")}}));
    EXPECT_EQ(tap.near.demuxer().unknownEnums(), 1U);
  }
  {
    // Through a record that offers ids, the answer is that of the id meant.
    Ptr<Qos::PolicyMapTypeStatus> const source = new Qos::PolicyMapTypeStatus("m", Qos::mapQos);
    Ptr<Qos::PolicyMapStatus> const child = source->pmapIs("a");
    Tap tap(source);
    ask(tap.sender(), 144, offered({17, 259}, Body().string("a"), "..", unusedId));
    // The removal form offers its ids without a closing zero: 4 + 8 = 12 bytes up to the end of
    // the ids, a 0, the ids 17 and -259, and then the key directly. The source has no map b, so
    // the answer removes it.
    ask(tap.sender(), -144, Body().u16(12).u16(0).u32(17).u32(-259).raw(Body().string("b").bytes));
    EXPECT_EQ(tap.sent(), (Records{creationRecord(tap.id, 259, Body().string("a"), tap.idOf(child)),
                                   {tap.id, -259, Body().string("b")}}));
  }
  {
    Ptr<Qos::TxQueueStatus> const source =
        Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                  {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
    Ptr<Qos::EcnWredStatus> const ecn = source->ecnStatusIs(10, 20, Qos::segments, 30);
    Tap tap(source);
    // These thresholds differ from the held ones in each field. The answer must nevertheless show
    // 10, 20, 3 and 30 with the real child's id, which proves that it is built from the entity and
    // not from the request.
    Body const thresholds = Body().u32(1).u32(2).u32(0).u8(3);
    ask(tap.sender(), 144, offered({17, 262}, thresholds, "...", unusedId));
    // A single child has no key, so the body ends with the id. The queue has no child under 264,
    // and the answer says so with a removal.
    ask(tap.sender(), -144, Body().u16(8).u16(0).u32(-264));
    EXPECT_EQ(
        tap.sent(),
        (Records{creationRecord(tap.id, 262, Body().u32(10).u32(20).u32(3).u8(30), tap.idOf(ecn)),
                 fixedRecord(tap.id, -264)}));
  }
}

// A creation record of a child that the mirror holds under the same id keeps the child, and gives
// it the settable arguments that the record brings, as finding it again at the source does.
TEST(IntfStatusWire, ACreationRecordOfAHeldChildGivesItTheSettableArguments) {
  {
    Ptr<Qos::Status> const source = Qos::statusFactory("status");
    Ptr<Qos::IntfStatus> const intf =
        source->intfStatusIs(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
    Tap tap(source);
    Ptr<Qos::IntfStatus> const held = tap.copy->intfStatus(Ovrix::IntfId("Ethernet1"));
    // Has to be in place before the record arrives, as it notes the attributes whose change the
    // held child reports.
    Reaction const observer(held);
    tap.forge({creationRecord(tap.id, 258, ethernet1.u32(0).u8(1).u8(2), tap.idOf(intf))});
    EXPECT_EQ(tap.far.error(), "");
    // Compares the pointers: the child must be the same object as before and not a new one with
    // equal values, or whoever reacts to the old one would be cut off.
    EXPECT_EQ(tap.copy->intfStatus(Ovrix::IntfId("Ethernet1")), held);
    EXPECT_EQ(held->trustMode(), Qos::cos);
    EXPECT_EQ(held->defaultCos(), Qos::Cos(1));
    EXPECT_EQ(held->defaultDscp(), Qos::Dscp(2));
    // The three arguments are reported one by one in the order of the setters: 0, 1 and 2 in the
    // record became the trust mode, the class of service and the DSCP.
    EXPECT_THAT(observer.heard, testing::ElementsAre(259, 260, 261));
  }
  {
    Ptr<Qos::IntfStatus> const source = interfaceStatus();
    Ptr<Pfc::PortConfig> const port = source->pfcPortStatusIs("pfc", true);
    Ptr<Qos::TxQueueStatus> const queue =
        source->txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40,
                                {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
    Tap tap(source);
    Ptr<Pfc::PortConfig> const heldPort = tap.copy->pfcPortStatus();
    Ptr<Qos::TxQueueStatus> const heldQueue = tap.copy->txQueueStatus(multicastQueue(3));
    Reaction const observer(heldQueue);
    // Both records name children by the ids they already have. The queue's record brings its key,
    // then 0 for round robin, 60, the rate 6000 with unit 0 and the bandwidth 80 with unit 0, each
    // different from what the queue holds.
    tap.forge(
        {creationRecord(tap.id, 263, Body().string("pfc").u8(0), tap.idOf(port)),
         creationRecord(tap.id, 265, queueKeyBytes(3).u32(0).u8(60).u32(6000).u32(0).u32(80).u32(0),
                        tap.idOf(queue))});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.copy->pfcPortStatus(), heldPort);
    EXPECT_FALSE(heldPort->enabled());
    EXPECT_EQ(tap.copy->txQueueStatus(multicastQueue(3)), heldQueue);
    EXPECT_EQ(heldQueue->priority(), Qos::priorityRoundRobin);
    EXPECT_EQ(heldQueue->bandwidth(), Qos::Percent(60));
    EXPECT_EQ(heldQueue->shapeRate(), Qos::ShapeRate(6000, Qos::shapeRateKbps));
    EXPECT_EQ(heldQueue->guaranteedBw(), Qos::GuaranteedBw(80, Qos::guaranteedBwKbps));
    // The observer listens to the queue alone, so the change of the PFC child's flag does not
    // appear here.
    EXPECT_THAT(observer.heard, testing::ElementsAre(259, 260, 261, 265));
  }
}

// A record of an attribute that a peer never writes, a constant, a function or the removal of a
// scalar, is passed over as one of no attribute that the entity has.
TEST(StatusEntityWire, ARecordOfAConstantAFunctionOrAScalarsRemovalIsPassedOver) {
  // These lambdas convert the concrete pointer to the common entity type, which the table's `make`
  // returns.
  auto const intf = [] { return Ptr<Kiv::Entity>(interfaceStatus()); };
  auto const policies = [] {
    return Ptr<Kiv::Entity>(new Qos::PolicyMapTypeStatus("m", Qos::mapQos));
  };
  auto const programmed = [] {
    return Ptr<Kiv::Entity>(new Qos::PolicyMapHwStatus({Qos::input, "pm"}));
  };
  auto const policer = [] {
    return Ptr<Kiv::Entity>(Qos::policerHwStatusFactory("p", "Ethernet1"));
  };
  // The ids in this table are real ones in a form that no peer sends, except 269, which lies one
  // past the last attribute, 268. Each row must add exactly one to the count of records passed
  // over and change nothing.
  expectGiven({
      {"an interface's id", intf, 258, ethernetBytes(2), "", 0, 1},
      {"closing an interface", intf, 266, Body(), "", 0, 1},
      {"a trust mode removed", intf, -259, Body(), "", 0, 1},
      {"a binding's key", servicePolicy, 258, Body().u32(2).u32(1).string("x"), "", 0, 1},
      {"a version removed", servicePolicy, -261, Body(), "", 0, 1},
      {"a threshold record's constant", thresholdRecord, 259, Body().u32(99), "", 0, 1},
      {"a weight removed", thresholdRecord, -262, Body(), "", 0, 1},
      {"a policer's rate removed", namedPolicer, -259, Body(), "", 0, 1},
      {"an id past a policer's last", namedPolicer, 269, Body().u32(1), "", 0, 1},
      {"a map type of policy maps", policies, 258, Body().u32(2), "", 0, 1},
      {"a programmed map's key", programmed, 258, Body().u32(1).string("x"), "", 0, 1},
      {"a programmed map's text removed", programmed, -261, Body(), "", 0, 1},
      {"a policer's interface", policer, 258, Body().string("Ethernet2"), "", 0, 1},
      {"a class's type removed", classStatus, -258, Body(), "", 0, 1},
  });
}

// ---- Asked for its children

// Asked for its children, an entity sends each of them, a single child as its creation or its
// deletion, a collection entry by entry in the order that it holds them; without a flow-out no
// collection goes between markers, and nothing else of the entity goes.
TEST(StatusEntityWire, EachSendsItsChildrenAloneWhenAskedForThem) {
  // Built like the cases of the first walks, with the root first in `make`, but the records
  // expected are those of a different request.
  struct Case {
    char const* what;
    std::function<std::vector<Ptr<Kiv::Entity>>()> make;
    std::function<Records(U64 root, std::vector<U64> const& children)> expected;
  };
  Case const cases[] = {
      {"an interface",
       [] {
         // The shape rate is set so that a stray attribute would show up. The missing PFC child is
         // reported as a removal under 263, while the queue goes as a creation record.
         Ptr<Qos::IntfStatus> const intf = interfaceStatus();
         intf->shapeRateIs({7000, Qos::shapeRatePps});
         Ptr<Kiv::Entity> const queue =
             intf->txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40,
                                   {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
         return tree(intf, {queue});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{fixedRecord(root, -263),
                        creationRecord(root, 265, queueArgumentBytes(3), child[0])};
       }},
      {"a queue",
       [] {
         Ptr<Qos::TxQueueStatus> const queue =
             Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                       {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
         // A plain attribute that must not appear in the answer. Of the three single children one
         // is present, so two removals and one creation are expected, in the order of their ids.
         queue->delayEcnEnabledIs(true);
         Ptr<Kiv::Entity> const wred = queue->wredStatusIs(1, 2, Qos::bytes, 3);
         return tree(queue, {wred});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{fixedRecord(root, -262), fixedRecord(root, -263),
                        creationRecord(root, 264, Body().u32(1).u32(2).u32(0).u8(3), child[0])};
       }},
      {"policy maps",
       [] {
         Ptr<Qos::PolicyMapTypeStatus> const maps =
             new Qos::PolicyMapTypeStatus("maps", Qos::mapQos);
         Ptr<Kiv::Entity> const b = maps->pmapIs("b");
         Ptr<Kiv::Entity> const a = maps->pmapIs("a");
         return tree(maps, {a, b});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{creationRecord(root, 259, Body().string("a"), child[0]),
                        creationRecord(root, 259, Body().string("b"), child[1])};
       }},
      {"a policy map",
       [] {
         Ptr<Qos::PolicyMapStatus> const map = new Qos::PolicyMapStatus("pm");
         map->typeIs(Qos::mapQos);
         // The class flags form a collection of values and not of children, so this entry is not
         // sent; the counter of the same name is.
         map->cmapEnabledIs("x", true);
         Ptr<Kiv::Entity> const counter = map->cmapCountersIs("x");
         return tree(map, {counter});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{creationRecord(root, 259, Body().string("x"), child[0])};
       }},
      {"programmed maps",
       [] {
         Ptr<Qos::PolicyMapTypeHwStatus> const maps =
             new Qos::PolicyMapTypeHwStatus("maps", Qos::mapQos);
         Ptr<Kiv::Entity> const out = maps->pmapIs({Qos::output, "a"});
         Ptr<Kiv::Entity> const in = maps->pmapIs({Qos::input, "b"});
         return tree(maps, {in, out});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{creationRecord(root, 259, Body().u32(0).string("b"), child[0]),
                        creationRecord(root, 259, Body().u32(1).string("a"), child[1])};
       }},
      {"a programmed map",
       [] {
         Ptr<Qos::PolicyMapHwStatus> const map = new Qos::PolicyMapHwStatus({Qos::input, "pm"});
         map->versionIs(3);
         Ptr<Kiv::Entity> const cm = map->cmapIs("cm");
         return tree(map, {cm});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{creationRecord(root, 262, Body().string("cm"), child[0])};
       }},
      {"the status root",
       [] {
         // The next three settings fill plain attributes and collections of values, none of which
         // may go. Five children follow, each in a collection of its own, and the global ECN
         // status that nobody set is reported by the removal -278.
         Ptr<Qos::Status> const root = Qos::statusFactory("status");
         root->cosToTcMapIs(3, 5);
         root->hwMonitoredPriIs(2, true);
         root->cosRewriteEnabledIs(true);
         Ptr<Kiv::Entity> const intf =
             root->intfStatusIs(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
         Ptr<Kiv::Entity> const policy =
             root->servicePolicyStatusIs({Qos::mapPdp, Qos::output, "sp"});
         Ptr<Kiv::Entity> const maps = root->pmapTypeIs(Qos::mapQos);
         Ptr<Kiv::Entity> const classes = root->cmapTypeIs(Qos::mapPdp);
         Ptr<Kiv::Entity> const named = root->namedPolicerIs("np");
         return tree(root, {intf, policy, maps, classes, named});
       },
       [](U64 root, std::vector<U64> const& child) {
         return Records{creationRecord(root, 258, ethernet1.u32(1).u8(5).u8(46), child[0]),
                        creationRecord(root, 265, Body().u32(2).u32(1).string("sp"), child[1]),
                        creationRecord(root, 274, Body().u32(1), child[2]),
                        creationRecord(root, 275, Body().u32(2), child[3]),
                        creationRecord(root, 276, Body().string("np"), child[4]),
                        fixedRecord(root, -278)};
       }},
      {"a binding",
       [] {
         Ptr<Qos::ServicePolicyStatus> const policy =
             Qos::servicePolicyStatusFactory({Qos::mapQos, Qos::input, "sp"});
         // The collection of interface pairs has an entry, but a pair is not an entity. Asked for
         // its children, a binding has nothing to send.
         policy->intfIdsIs({Ovrix::IntfId("Ethernet1"), Ovrix::IntfId()}, true);
         policy->versionIs(2);
         return tree(policy);
       },
       [](U64, std::vector<U64> const&) { return Records{}; }},
      {"a policer",
       [] {
         Ptr<Qos::PolicerHwStatus> const policer = Qos::policerHwStatusFactory("p", "Ethernet1");
         policer->greenActionStatusIs(Qos::ActionStatus(Qos::actionSetCos));
         return tree(policer);
       },
       [](U64, std::vector<U64> const&) { return Records{}; }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    std::vector<Ptr<Kiv::Entity>> const entities = each.make();
    Tap<Kiv::Entity> tap(entities.front());
    std::vector<U64> children;
    // The first entity is the root, which the tap knows as its own id, so the loop begins with the
    // second.
    for (std::size_t i = 1; i < entities.size(); ++i) children.push_back(tap.idOf(entities[i]));
    // Asks the adapter at the source's end directly. What the link sent while it came up is not
    // part of `sent()`, as the cases that expect an empty list show.
    adapterAt(tap.near, tap.source).kivInstantiateSerialize();
    EXPECT_EQ(tap.sent(), each.expected(tap.id, children));
    // The mirror gets creation records for children that it holds already. This checks that
    // receiving them once more changes nothing.
    EXPECT_EQ(difference(tap.source, tap.copy), "");
  }
}

// Each value is checked by its own type as it is read: a bounded number outside its range ends
// the link and leaves the mirror as it was; a number that names no enumerator is counted and kept;
// a number that the type does not bound is kept whatever it is.
TEST(StatusEntityWire, EachValueIsCheckedByItsOwnType) {
  // Holds 5000 pps and 70 percent, in range and unlike the forged numbers, so a refused record
  // must leave exactly these values.
  auto const queue = [] {
    return Ptr<Kiv::Entity>(Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict,
                                                      40, {5000, Qos::shapeRatePps},
                                                      {70, Qos::guaranteedBwPercent}));
  };
  auto const intf = [] { return Ptr<Kiv::Entity>(interfaceStatus()); };
  auto const classHw = [] { return Ptr<Kiv::Entity>(Qos::classMapHwStatusFactory("cm")); };
  // Spares the table the type argument: as the parameter is a std::function, a lambda can be
  // handed over as it is.
  auto const onQueue = [](std::function<bool(Qos::TxQueueStatus const&)> check) {
    return holds<Qos::TxQueueStatus>(check);
  };
  // The queue and the interface share this message because the check belongs to the type of the
  // rate and not to the entity that holds it.
  char const* const shapeRange =
      "ShapeRateVal::value < ShapeRateVal::min or > ShapeRateVal::invalid";
  // The bounds are approached from both sides. A shape rate of 150000001 is the mark for no rate
  // and is taken, while 150000002 and 0 end the link. An unknown enumerator such as 9 adds one to
  // the count, but a known one such as 4 for Qos::rateUnitInvalid adds none, even though it stands
  // for no usable unit.
  expectGiven({
      {"a queue's rate of 0", queue, 261, Body().u32(0).u32(0), shapeRange},
      {"a queue's rate past its sentinel", queue, 261, Body().u32(150000002).u32(0), shapeRange},
      {"a queue's rate at its sentinel", queue, 261, Body().u32(150000001).u32(0), "", 0, 0,
       onQueue([](Qos::TxQueueStatus const& q) { return q.shapeRate() == Qos::ShapeRate(); })},
      {"a queue's bandwidth of 0", queue, 265, Body().u32(0).u32(0), "GuaranteedBwVal::value"},
      {"a queue's delay threshold of 0", queue, 267, Body().u32(0).u32(0),
       "EcnDelayThresholdValue::value"},
      {"a queue's delay threshold past its sentinel", queue, 267, Body().u32(0).u32(100000002),
       "EcnDelayThresholdValue::value"},
      {"ECN thresholds of drop rate 102", queue, 262,
       Body().u32(1).u32(2).u32(0).u8(102).u64(unusedId), "Percent::value < Percent::min"},
      {"non-ECT thresholds of drop rate 101", queue, 263,
       Body().u32(1).u32(2).u32(0).u8(101).u64(unusedId), "", 0, 0,
       onQueue([](Qos::TxQueueStatus const& q) {
         // A drop rate of 101 is the largest number that Percent takes, so the child is made and
         // keeps it; the row above fails with 102. The child is tested for null first, since it
         // exists only if its creation record was accepted.
         return q.nonEctStatus() && q.nonEctStatus()->maxDroprate() == Qos::Percent(101);
       })},
      {"an interface's shape rate of 0", intf, 262, Body().u32(0).u32(1), shapeRange},
      {"an interface's DSCP of 65", intf, 261, Body().u8(65),
       "Dscp::value < Dscp::min or > Dscp::invalid not allowed"},
      {"a queue of id 17", intf, 265,
       Body().u8(17).u32(1).u32(1).u8(40).u32(5000).u32(1).u32(70).u32(2).u64(unusedId),
       "TxQueueId::value < TxQueueId::min or > TxQueueId::invalid"},
      {"a class's type 9", classStatus, 258, Body().u32(9), "", 1, 0,
       holds<Qos::ClassMapStatus>(
           [](Qos::ClassMapStatus const& cm) { return cm.type() == Qos::MapType(9); })},
      {"a policer's peak unit 9", namedPolicer, 265, Body().u32(9), "", 1, 0,
       holds<Qos::NamedPolicerStatus>(
           [](Qos::NamedPolicerStatus const& np) { return np.pirUnit() == Qos::RateUnit(9); })},
      {"a policer's committed burst in packets", namedPolicer, 264, Body().u32(3), "", 0, 0,
       holds<Qos::NamedPolicerStatus>(
           [](Qos::NamedPolicerStatus const& np) { return np.bcUnit() == Qos::burstUnitPackets; })},
      {"a policer's committed rate in no unit", namedPolicer, 263, Body().u32(4), "", 0, 0,
       holds<Qos::NamedPolicerStatus>(
           [](Qos::NamedPolicerStatus const& np) { return np.cirUnit() == Qos::rateUnitInvalid; })},
      {"a programmed policer rate past the type's range", classHw, 262, Body().u32(0xFFFFFFFF), "",
       0, 0, holds<Qos::ClassMapHwStatus>([](Qos::ClassMapHwStatus const& cm) {
         // The value type of this rate sets no bounds of its own, so even the largest 32-bit
         // number is taken and kept without an error or a count.
         return cm.policerRateVal().value() == 0xFFFFFFFF;
       })},
      {"the largest weight", thresholdRecord, 262, Body().u32(0xFFFFFFFF), "", 0, 0,
       holds<Qos::EcnWredStatus>(
           [](Qos::EcnWredStatus const& e) { return e.weight() == Qos::Weight(0xFFFFFFFF); })},
  });
}

// An interface's status closes as it goes: at the mirror, whose host changes nothing, that is no
// change refused, and nothing goes back.
TEST(IntfStatusWire, AnInterfaceThatTheSourceRemovesClosesAtTheMirrorWithoutARefusal) {
  Ptr<Qos::Status> const source = Qos::statusFactory("status");
  Ptr<Qos::IntfStatus> intf = source->intfStatusIs(Ovrix::IntfId("Ethernet1"), Qos::dscp, 5, 46);
  intf->pfcPortStatusIs("pfc", true);
  intf->txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40, {5000, Qos::shapeRatePps},
                        {70, Qos::guaranteedBwPercent});
  // Gives up the test's own reference. Otherwise the interface would outlive its removal from the
  // source, and its closing would not take place where the test looks for its effects.
  intf = nullptr;
  Tap tap(source);
  {
    Ptr<Qos::IntfStatus> const copy = tap.copy->intfStatus(Ovrix::IntfId("Ethernet1"));
    // The pointer lives in a block of its own for the same reason: a reference still held by the
    // test would keep the mirror's interface alive past the removal.
    ASSERT_TRUE(copy);
  }
  source->intfStatusDel(Ovrix::IntfId("Ethernet1"));
  // One record for the whole branch: the PFC child and the queue go with the interface and are not
  // removed by records of their own.
  EXPECT_EQ(tap.sent(), (Records{{tap.id, -258, ethernet1}}));
  EXPECT_EQ(tap.far.error(), "");
  EXPECT_FALSE(tap.copy->intfStatus(Ovrix::IntfId("Ethernet1")));
  EXPECT_EQ(tap.far.demuxer().refusedWrites(), 0U) << tap.far.demuxer().lastRefusal();
  // Carries whatever the mirror's end has waiting back to the source. The closing at the mirror
  // must not have put any record there.
  EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
  EXPECT_TRUE(tap.far.quiet());
}

// A version that steps by nothing writes nothing; one that steps writes what it then holds, past
// the largest number too.
TEST(StatusEntityWire, AVersionThatStepsWritesWhatItThenHolds) {
  // The first step of 0 leaves no trace; the step of 1 writes 1. The other version is set to
  // 0xFFFFFFFF and then stepped by 1, which wraps to 0 in 32 bits, and that 0 is written like any
  // other value.
  expectRecords<Qos::NamedPolicerStatus>([] { return Qos::namedPolicerStatusFactory("np"); },
                                         {{"both versions", [](Tap<Qos::NamedPolicerStatus>& tap) {
                                             tap.source->versionInc(0);
                                             tap.source->versionInc(1);
                                             tap.source->paramChangeVersionIs(0xFFFFFFFF);
                                             tap.source->paramChangeVersionInc(1);
                                             return Records{
                                                 fixedRecord(tap.id, 267, Body().u32(1)),
                                                 fixedRecord(tap.id, 268, Body().u32(0xFFFFFFFF)),
                                                 fixedRecord(tap.id, 268, Body().u32(0))};
                                           }}});
  // The two versions count independently: the steps 0 and 2 give 2 under 260, and the step of 3
  // gives 3 under 261.
  expectRecords<Qos::ServicePolicyStatus>(
      [] {
        return Qos::servicePolicyStatusFactory({Qos::mapQos, Qos::input, "sp"});
      },
      {{"both versions", [](Tap<Qos::ServicePolicyStatus>& tap) {
          tap.source->inputVersionInc(0);
          tap.source->inputVersionInc(2);
          tap.source->versionInc(3);
          return Records{fixedRecord(tap.id, 260, Body().u32(2)),
                         fixedRecord(tap.id, 261, Body().u32(3))};
        }}});
  expectRecords<Qos::ClassMapStatus>(
      [] { return Ptr<Qos::ClassMapStatus>(new Qos::ClassMapStatus("cm")); },
      {{"the version", [](Tap<Qos::ClassMapStatus>& tap) {
          tap.source->versionInc(0);
          tap.source->versionInc(5);
          return Records{fixedRecord(tap.id, 259, Body().u32(5))};
        }}});
}

// A sender may append fields to a single child's arguments, which the header length passes over; a
// removal that offers ids takes the single child away.
TEST(StatusContainerWire, ASingleChildThatOffersIdsTakesItsIdWhereItsHeaderSays) {
  {
    Tap tap(interfaceStatus());
    // The three letters "new" stand for fields that this reader does not know. The child is
    // created with the flag 1, and the second record turns it off under unusedId, so a flag of
    // false proves both that the child exists and that it took the right id.
    tap.forge({{tap.id, 144, offered({300, 263}, Body().string("pfc").u8(1), "new", unusedId)},
               fixedRecord(unusedId, Pfc::PortConfig::enabledId, Body().u8(0))});
    EXPECT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->pfcPortStatus());
    EXPECT_FALSE(tap.copy->pfcPortStatus()->enabled());
    // The header counts two ids, 4 + 8 = 12 bytes, and the last one, -263, is the one that is
    // meant. No key follows, as a single child has none.
    tap.forge({{tap.id, -144, Body().u16(12).u16(0).u32(300).u32(-263)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_FALSE(tap.copy->pfcPortStatus());
  }
  {
    Tap tap(Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                      {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent}));
    // The same for a queue's child, with its weight as the proof: the record sent to unusedId sets
    // 9, which a child under another id would not have received.
    tap.forge(
        {{tap.id, 144, offered({300, 264}, Body().u32(1).u32(2).u32(0).u8(3), "new", unusedId)},
         {unusedId, 262, Body().u32(9)}});
    EXPECT_EQ(tap.far.error(), "");
    ASSERT_TRUE(tap.copy->wredStatus());
    EXPECT_EQ(tap.copy->wredStatus()->weight(), Qos::Weight(9));
    tap.forge({{tap.id, -144, Body().u16(8).u16(0).u32(-264)}});
    EXPECT_EQ(tap.far.error(), "");
    EXPECT_FALSE(tap.copy->wredStatus());
  }
}

// A sync mode that resyncs opens every collection and child of the entity, and any other closes
// them: the close takes away what the records between did not bring, but no single child.
TEST(StatusEntityWire, ASyncModeOpensAndClosesEachCollectionButKeepsSingleChildren) {
  // Wraps the records in two sync modes of the entity, sent as attribute 135: the 2 opens the
  // collections and the 1 closes them. The order matters, since only what comes between the two
  // counts as brought again.
  auto const between = [](U64 entity, Records const& records) {
    Records all{{entity, 135, Body().u32(2)}};
    all.insert(all.end(), records.begin(), records.end());
    all.push_back({entity, 135, Body().u32(1)});
    return all;
  };
  {
    Ptr<Qos::IntfStatus> const source = interfaceStatus();
    source->pfcPortStatusIs("pfc", true);
    Ptr<Qos::TxQueueStatus> const kept =
        source->txQueueStatusIs(multicastQueue(3), Qos::priorityStrict, 40,
                                {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
    source->txQueueStatusIs(multicastQueue(4), Qos::priorityStrict, 40, {5000, Qos::shapeRatePps},
                            {70, Qos::guaranteedBwPercent});
    Tap tap(source);
    // Queue 3 is announced again with the id that it already has, and queue 4 is not. The close
    // therefore drops queue 4, while the PFC child stays although nothing was said of it.
    tap.forge(
        between(tap.id, {creationRecord(tap.id, 265, queueArgumentBytes(3), tap.idOf(kept))}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->pfcPortStatus());
    EXPECT_TRUE(tap.copy->txQueueStatus(multicastQueue(3)));
    EXPECT_FALSE(tap.copy->txQueueStatus(multicastQueue(4)));
    // Dropping the queue at the mirror is a result of the source's records and must not be sent
    // back to the source as a change.
    EXPECT_EQ(carryAll(tap.far, tap.near), Records{});
  }
  {
    Ptr<Qos::TxQueueStatus> const source =
        Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                  {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
    source->ecnStatusIs(10, 20, Qos::segments, 30);
    source->wredStatusIs(10, 20, Qos::segments, 30);
    Tap tap(source);
    // With nothing in between, this is the plainest test of the rule: both single children survive
    // a close that would have emptied a collection.
    tap.forge(between(tap.id, {}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->ecnStatus());
    EXPECT_TRUE(tap.copy->wredStatus());
  }
  {
    Ptr<Qos::ServicePolicyStatus> const source =
        Qos::servicePolicyStatusFactory({Qos::mapQos, Qos::input, "sp"});
    source->intfIdsIs({Ovrix::IntfId("Ethernet1"), Ovrix::IntfId("Port-Channel2")}, true);
    source->intfIdsIs({Ovrix::IntfId("Ethernet2"), Ovrix::IntfId("Port-Channel2")}, true);
    source->versionIs(3);
    Tap tap(source);
    // One of the two pairs is brought again, so the other goes. The version is a scalar and was
    // not brought either, but it keeps its 3, as a close concerns collections.
    tap.forge(between(tap.id, {{tap.id, 259, aPair.u8(0)}}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_EQ(tap.copy->intfIds().size(), 1U);
    EXPECT_TRUE(tap.copy->intfIds().contains(
        Qos::IntfPairKey(Ovrix::IntfId("Ethernet1"), Ovrix::IntfId("Port-Channel2"))));
    EXPECT_EQ(tap.copy->version(), 3U);
  }
  {
    Ptr<Qos::Status> const source = Qos::statusFactory("status");
    source->globalEcnStatusIs(10, 20, Qos::segments, 30);
    Ptr<Qos::PolicyMapTypeStatus> const kept = source->pmapTypeIs(Qos::mapQos);
    source->cmapTypeIs(Qos::mapQos);
    source->namedPolicerIs("np");
    source->hwMonitoredPriIs(3, true);
    Tap tap(source);
    // One entry of one collection is brought again. The classes, the named policer and the
    // monitored priority lie in other collections, which are closed as well and end up empty; the
    // last shows that entries that are plain values go like children do.
    tap.forge(between(tap.id, {creationRecord(tap.id, 274, Body().u32(1), tap.idOf(kept))}));
    ASSERT_EQ(tap.far.error(), "");
    EXPECT_TRUE(tap.copy->globalEcnStatus());
    EXPECT_TRUE(tap.copy->pmapType(Qos::mapQos));
    EXPECT_FALSE(tap.copy->cmapType(Qos::mapQos));
    EXPECT_FALSE(tap.copy->namedPolicer("np"));
    EXPECT_FALSE(tap.copy->hwMonitoredPri(3));
  }
}

// ---- Writers run by the attribute's id

// The runtime runs a writer by its attribute's id, and by the negative id of a keyed attribute:
// the writer sends what the entity holds. A settable argument of a queue's constructor travels in
// its creation record alone and has no writer to run; nor has a constant, nor a removal of a scalar
// or of a single child.
TEST(StatusEntityWire, TheRuntimeRunsAWriterByItsAttributesId) {
  {
    Ptr<Qos::TxQueueStatus> const source =
        Qos::txQueueStatusFactory("q", multicastQueue(3), Qos::priorityStrict, 40,
                                  {5000, Qos::shapeRatePps}, {70, Qos::guaranteedBwPercent});
    source->delayEcnEnabledIs(true);
    Tap tap(source);
    // Nine ids are run and two records result. The 266 sends its flag. The 262 sends the removal
    // -262, because the queue holds no ECN child, whereas running -262 itself sends nothing. The
    // order of the records confirms this, as 262 is the last id run.
    for (Kiv::AttributeId const id : {258, 259, 260, 261, 265, -262, 266, -266, 262}) {
      tap.sender().doNotification(id, nullptr);
    }
    EXPECT_EQ(tap.sent(),
              (Records{fixedRecord(tap.id, 266, Body().u8(1)), fixedRecord(tap.id, -262)}));
  }
  {
    Ptr<Qos::ServicePolicyStatus> const source =
        Qos::servicePolicyStatusFactory({Qos::mapQos, Qos::input, "sp"});
    // The key is handed to the writer by address, so it must be a variable that lives until the
    // call returns.
    Qos::IntfPairKey pair(Ovrix::IntfId("Ethernet1"), Ovrix::IntfId("Port-Channel2"));
    source->intfIdsIs(pair, true);
    Tap tap(source);
    tap.sender().doNotification(258, nullptr);
    // The negative id asks for the entry under this key, not for its removal. The pair is held, so
    // what goes is the entry with its flag 1.
    tap.sender().doNotification(-259, &pair);
    tap.sender().doNotification(-260, nullptr);
    tap.sender().doNotification(261, nullptr);
    EXPECT_EQ(tap.sent(),
              (Records{{tap.id, 259, aPair.u8(1)}, fixedRecord(tap.id, 261, Body().u32(0))}));
  }
  {
    Tap tap(Qos::namedPolicerStatusFactory("np"));
    // The ids 257 and 269 lie on either side of the policer's attributes, and -259 would remove a
    // scalar. Only 263 has a writer, which sends the starting unit 1.
    for (Kiv::AttributeId const id : {257, -259, 263, 269}) {
      tap.sender().doNotification(id, nullptr);
    }
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 263, Body().u32(1)}}));
  }
  {
    Tap tap(Ptr<Qos::EcnWredStatus>(new Qos::EcnWredStatus(10, 20, Qos::segments, 30)));
    // Of the three, 258 is a constant and -262 the removal of a scalar; the weight is left to be
    // sent, at its starting value 0.
    for (Kiv::AttributeId const id : {258, -262, 262}) tap.sender().doNotification(id, nullptr);
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 262, Body().u32(0)}}));
  }
  {
    Tap tap(Qos::classMapHwStatusFactory("cm"));
    // A key that the collection does not hold. The writer for the same negative id then sends the
    // removal with this key, the counterpart to the held pair above.
    Kiv::String8 absent("Ethernet9");
    tap.sender().doNotification(-258, nullptr);
    tap.sender().doNotification(-270, &absent);
    EXPECT_EQ(tap.sent(), (Records{{tap.id, -270, Body().string("Ethernet9")}}));
  }
  {
    Ptr<Qos::Status> const source = Qos::statusFactory("status");
    source->cosToTcMapIs(3, 5);
    Tap tap(source);
    // The slot is the key, and the record brings key and value: 3 and the 5 stored under it. The
    // other two ids send nothing, even -278, although the root has no global ECN status to
    // announce.
    Qos::Cos slot(3);
    tap.sender().doNotification(-266, nullptr);
    tap.sender().doNotification(-278, nullptr);
    tap.sender().doNotification(-259, &slot);
    EXPECT_EQ(tap.sent(), (Records{{tap.id, 259, Body().u8(3).u8(5)}}));
  }
}

}  // namespace
}  // namespace Testing
