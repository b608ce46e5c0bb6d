/*
 * Exercises generic access to entities, where attributes are read, set, created, deleted and
 * iterated by name or id, and arguments and results travel as type-erased handles. A fixture
 * builds one interface and a handle on it. Operations go in through that handle, and the tests
 * check the handle that comes back, the text of the exception raised, or the change and access
 * counters kept on the entity. A derived fixture adds six queues for iteration. Other tests obtain
 * entities from a path text under the shared root directory or from an argument list.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "support/Queues.h"
#include "support/Reflection.h"
#include "support/Thrown.h"

namespace Testing {
namespace {

using namespace Qos;
using Kiv::argumentList;
using Kiv::handleOn;
using Kiv::Ptr;
using Kiv::TypeException;
using Kiv::valueOf;

// The iterator calls take an attribute id rather than a name; this one must stay the id of
// txQueueConfig, because rest() compares what it yields with gets by that name.
constexpr Kiv::AttributeId queuesId = 263;

struct EntityOperations : testing::Test {
  Handle onQueues(int code, Handle const& index = nullptr, Handle const& value = nullptr) const {
    return apply(handle, "txQueueConfig", code, index, value);
  }

  // Stops one argument short of a full queue, so callers choose the case: (50) lacks guaranteedBw,
  // (50, GuaranteedBw()) is complete, and a further true is one too many.
  template <class... More>
  static Handle queueArguments(Percent bandwidth, More... more) {
    return argumentList(queueKey(3), priorityStrict, bandwidth, ShapeRate(), more...);
  }

  // Declared before handle, which is initialised from it. GoogleTest builds a fresh fixture for
  // each test, so the counters on this entity are not shared between tests.
  Ptr<IntfConfig> const intf = intfConfigFactory("Ethernet1");
  Handle const handle = handleOf(intf);
  Handle const key = handleOn(queueKey(3));
};

TEST_F(EntityOperations, SetAndGetAScalarAsItsMembersDo) {
  // A scalar set gives back an empty handle, hence the false.
  EXPECT_FALSE(apply(handle, "defaultCos", Op::set, nullptr, handleOn(Cos(3))));
  EXPECT_EQ(valueOf<Cos>(apply(handle, "defaultCos", Op::get)), Cos(3));
  EXPECT_EQ(valueOf<Ovrix::IntfId>(apply(handle, "intfId", Op::get)), Ovrix::IntfId("Ethernet1"));
  EXPECT_EQ(intf->changeCount(), 1U);
  EXPECT_EQ(intf->accessCount(), 2U);
}

TEST(ScalarHandles, ServeAgainOnceLetGoAndEachSetTakesTheValueOfTheHandleGiven) {
  Ptr<Input::Config> const config = Input::configFactory("config");
  Handle const handle = handleOf(config);
  config->configPriorityIs(5);
  config->intfConfigPriorityIs(7);
  // The temporary handle is gone after this statement, so first may be compared as an address but
  // not dereferenced. The next get hands out the same object again, while a get made with kept
  // still held must use a different one.
  Kiv::GenericIf const* const first = apply(handle, "configPriority", Op::get).ptr();
  Handle const kept = apply(handle, "configPriority", Op::get);
  EXPECT_EQ(kept.ptr(), first);
  Handle const other = apply(handle, "intfConfigPriority", Op::get);
  EXPECT_NE(other.ptr(), kept.ptr());
  EXPECT_EQ(valueOf<U32>(kept), 5U);
  EXPECT_EQ(valueOf<U32>(other), 7U);

  // The newest handle sets another attribute of its type; an older one sets its own.
  EXPECT_FALSE(apply(handle, "configPriority", Op::set, nullptr, other));
  // The set reads the value out of the handle it is given, whichever attribute that handle came
  // from: other holds 7 from intfConfigPriority, so configPriority goes from 5 to 7. Below, kept
  // is overwritten with 9 and passes that on in the same way.
  EXPECT_EQ(config->configPriority(), 7U);
  *static_cast<U32*>(kept->voidPtrIs(Kiv::Builtin<U32>::_fwkType())) = 9;
  EXPECT_FALSE(apply(handle, "intfConfigPriority", Op::set, nullptr, kept));
  EXPECT_EQ(config->intfConfigPriority(), 9U);
  // Two direct setter calls plus two sets through the handle; writing 9 into kept changed the
  // handle's value and not the entity.
  EXPECT_EQ(config->changeCount(), 4U);
  EXPECT_EQ(thrown<TypeException>([&] { apply(handle, "agentName", Op::set, nullptr, other); }),
            "U32");
}

TEST_F(EntityOperations, CreateUpdateAndDeleteAKeyedChild) {
  EXPECT_FALSE(valueOf<bool>(onQueues(Op::contains, key)));
  U32 const emptyVersion = valueOf<U32>(onQueues(Op::version));
  // Set takes no index: the key is the first entry of the argument list. A second set with the
  // same key 3 therefore updates the existing queue, moving bandwidth from 50 to 60, and returns
  // the same entity with the count still 1.
  auto const queue = entityOf(onQueues(Op::set, nullptr, queueArguments(50, GuaranteedBw())));
  Handle const again = onQueues(Op::set, nullptr, queueArguments(60, GuaranteedBw()));
  EXPECT_EQ(entityOf(again), queue);
  EXPECT_EQ(valueOf<Percent>(apply(again, "bandwidth", Op::get)), Percent(60));
  EXPECT_EQ(valueOf<U32>(onQueues(Op::count)), 1U);
  EXPECT_TRUE(valueOf<bool>(onQueues(Op::contains, key)));
  EXPECT_NE(valueOf<U32>(onQueues(Op::version)), emptyVersion);
  // Set, contains, count and version leave the interface's access count alone; the bandwidth get
  // went to the queue's handle instead.
  EXPECT_EQ(intf->accessCount(), 0U);

  EXPECT_EQ(entityOf(onQueues(Op::get, key)), queue);
  EXPECT_EQ(entityOf(onQueues(Op::del, key)), queue);
  // Deleting or getting a key that is absent yields an empty handle and does not throw.
  EXPECT_FALSE(onQueues(Op::del, key));
  EXPECT_FALSE(onQueues(Op::get, key));
  EXPECT_EQ(intf->accessCount(), 2U);
}

TEST_F(EntityOperations, CreateAndDeleteASingleChild) {
  Handle const port =
      apply(handle, "pfcPortConfig", Op::set, nullptr, argumentList(Kiv::Name("pfc"), true));
  EXPECT_TRUE(valueOf<bool>(apply(port, "enabled", Op::get)));
  EXPECT_EQ(entityOf(apply(handle, "pfcPortConfig", Op::get)), entityOf(port));
  EXPECT_EQ(entityOf(apply(handle, "pfcPortConfig", Op::del)), entityOf(port));
  EXPECT_FALSE(apply(handle, "pfcPortConfig", Op::get));
  EXPECT_EQ(intf->accessCount(), 2U);
}

TEST_F(EntityOperations, NameWhatIsMissingOrOfTheWrongTypeAndTouchNothing) {
  // The expected text depends on the failure. A missing value, key or argument is named by its
  // attribute or parameter, and a value of the wrong type by the type supplied, such as Cos for
  // defaultDscp. Where a list is required, the list type itself is named, whether the value was
  // null or a plain key.
  struct Case {
    char const* attribute;
    int code;
    Handle index, value;
    char const* named;
  } const cases[] = {
      {"defaultDscp", Op::set, nullptr, nullptr, "defaultDscp"},
      {"defaultDscp", Op::set, nullptr, handleOn(Cos()), "Cos"},
      {"defaultDscp", Op::set, nullptr, handle, "IntfConfig"},
      {"txQueueConfig", Op::get, nullptr, nullptr, "txQueue"},
      {"txQueueConfig", Op::contains, nullptr, nullptr, "txQueue"},
      {"txQueueConfig", Op::del, nullptr, nullptr, "txQueue"},
      {"txQueueConfig", Op::get, handleOn(TxQueueId()), nullptr, "TxQueueId"},
      {"txQueueConfig", Op::set, nullptr, nullptr, "Kiv::GenericIf::List_"},
      {"txQueueConfig", Op::set, nullptr, key, "Kiv::GenericIf::List_"},
      {"txQueueConfig", Op::set, nullptr, argumentList(), "txQueue"},
      {"txQueueConfig", Op::set, nullptr, queueArguments(50), "guaranteedBw"},
      {"txQueueConfig", Op::set, nullptr, argumentList(TxQueue(), Percent()), "Percent"},
      {"pfcPortConfig", Op::set, nullptr, new Kiv::GenericIf::List_({nullptr, key}), "name"},
      {"pfcPortConfig", Op::set, nullptr, argumentList(Kiv::Name()), "enabled"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(thrown<TypeException>([&] { apply(handle, c.attribute, c.code, c.index, c.value); }),
              c.named);
  }
  EXPECT_EQ(thrown<Kiv::UnknownArgException>(
                [&] { onQueues(Op::set, nullptr, queueArguments(50, GuaranteedBw(), true)); }),
            "txQueueConfig");
  // Both counters are unsigned, so a zero sum shows that arguments are checked before the entity
  // is read or changed.
  EXPECT_EQ(intf->changeCount() + intf->accessCount(), 0U);
}

TEST_F(EntityOperations, RefuseAnIndexOrACodeThatTheAttributeDoesNotTake) {
  for (char const* name : {"intfId", "trustMode", "pfcPortConfig", "txQueueConfig"}) {
    // Even the keyed txQueueConfig refuses an index on set, since its key belongs in the argument
    // list. The index is judged first: no value is passed either, and intfId does not support set
    // at all, yet the error is still about the index.
    EXPECT_EQ(thrown<Kiv::BadIndexAttrException>([&] { apply(handle, name, Op::set, key); }), name);
  }
  std::pair<char const*, int> const unsupported[] = {
      {"intfId", Op::set},          {"trustMode", Op::del}, {"trustMode", Op::count},
      {"pfcPortConfig", Op::count}, {"txQueueConfig", 4},   {"txQueueConfig", 130}};
  // No index or value is given, so an unsupported code must be reported ahead of any missing
  // argument.
  for (auto const& each : unsupported) {
    EXPECT_EQ(thrown<Kiv::OpNotSupportedException>([&] { apply(handle, each.first, each.second); }),
              each.first);
  }
  // One past the highest id in use cannot belong to an attribute, and stays so when attributes are
  // added.
  Kiv::AttributeId last = 0;
  for (auto const& attribute : handle->type()->attributeQ()) last = std::max(last, attribute->id());
  EXPECT_THROW(handle->attributeOp({last + 1, Op::get}, nullptr, nullptr),
               Kiv::UnknownAttrException);
  // A misspelt name is named, with the type that lacks it.
  EXPECT_EQ(thrown<Kiv::UnknownAttrException>([&] { handle->attributeId("defaultCoss"); }),
            "IntfConfig has no attribute defaultCoss");
}

TEST_F(EntityOperations, OfAConstHandleChangeNothingAndGiveConstHandles) {
  queueIs(*intf, 3);
  intf->pfcPortConfigIs("pfc", true);
  // Constness has to survive clone() as well as the handle's creation.
  Handle const fixed = handleOf(intf, true)->clone();
  for (int const id : {258, 259, queuesId, 999}) {
    EXPECT_EQ(thrown<Kiv::ConstException>([&] {
                fixed->attributeOp({id, Op::del}, key, {});
              }),
              "attempting to modify a const instance");
  }
  // The queue and the port config created above give both gets an entity to return, and even plain
  // results such as count come back as const handles.
  for (int const code : {Op::get, Op::count, Op::version, Op::contains}) {
    EXPECT_TRUE(apply(fixed, "txQueueConfig", code, key)->isConst()) << code;
  }
  EXPECT_TRUE(apply(fixed, "trustMode", Op::get)->isConst());
  EXPECT_TRUE(apply(fixed, "pfcPortConfig", Op::get)->isConst());
  EXPECT_TRUE(fixed->attributeIterator_iterObj(fixed->attributeIteratorConst(queuesId))->isConst());
}

TEST_F(EntityOperations, GiveTheEntityOnlyAsItsOwnTypeOrABase) {
  EXPECT_EQ(handle->voidPtrIs(IntfConfig::_fwkType()), intf.ptr());
  EXPECT_EQ(handle->voidPtrIs(Kiv::PtrInterface::_fwkType()), intf.ptr());
  // The error names the type the handle holds, not the type asked for.
  EXPECT_EQ(thrown<TypeException>([&] { handle->voidPtrIs(TxQueueConfig::_fwkType()); }),
            "IntfConfig");
}

TEST_F(EntityOperations, OfAHandleOnNoEntityRaiseItsTypeName) {
  Kiv::KivType const* const type = IntfConfig::_fwkType();
  // Three ways to hold no usable entity: a null pointer, a pointer to a queue where an interface
  // is expected, and a path that leads nowhere. Making these handles does not throw; the error
  // comes with the first use.
  for (Handle const& none :
       {type->genericIf_(nullptr, false), type->genericIf_(queueIs(*intf, 1).ptr(), false),
        type->genericIf("'/nothing/here'", false)->clone()}) {
    EXPECT_EQ(thrown<TypeException>([&] { apply(none, "trustMode", Op::get); }), "IntfConfig");
    EXPECT_EQ(thrown<TypeException>([&] { apply(none, "name", Op::get); }), "IntfConfig");
    EXPECT_EQ(thrown<TypeException>([&] { none->attributeIteratorConst(queuesId); }), "IntfConfig");
    EXPECT_EQ(thrown<TypeException>([&] { none->voidPtrIs(type); }), "IntfConfig");
    EXPECT_EQ(thrown<TypeException>([&] { none->strRep(); }), "IntfConfig");
  }
}

TEST(EntityHandleFromText, FollowsThePathFromTheRoot) {
  auto const config = dynamicPtrCast<Config>(Kiv::Dir::root().newEntity("Qos::Config", "byText"));
  // The interface name contains a slash, the character that also starts the path, so the text must
  // keep the two apart for the queue to be found again.
  Ptr<Kiv::Entity> const queue = queueIs(*config->intfConfigIs("Ethernet3/1"), 2);
  Kiv::String8 const text = handleOf(queue)->strRep();

  Handle const found = TxQueueConfig::_fwkType()->genericIf(text, true);
  EXPECT_EQ(entityOf(found), queue);
  EXPECT_TRUE(found->isConst());
  EXPECT_THROW(IntfConfig::_fwkType()->genericIf(text, false), TypeException);
  // The position counts from zero: the quoted path fills characters 0 to 8, so the stray x is at
  // 9.
  EXPECT_EQ(thrown<Kiv::RangeException>([] { Config::_fwkType()->genericIf("'/byText'x", false); }),
            "junk at column 9 deserializing '/byText'x");
  // The root directory outlives this test, so the entity is removed to keep it out of other tests.
  Kiv::Dir::root().entityDel("byText");
}

TEST(EntityFromList, IsBuiltByTheFactoryFromAllItsArguments) {
  auto const build = [](Kiv::KivType const* type, auto... arguments) {
    // Passing true gives a const handle in the text form, but an entity newly built from a list
    // comes back non-const. The list is a temporary that lives until this return expression has
    // been evaluated.
    return type->genericIf(argumentList(arguments...).ptr(), true);
  };
  Handle const queue = build(TxQueueConfig::_fwkType(), Kiv::Name("q"), queueKey(3), priorityStrict,
                             Percent(50), ShapeRate(), GuaranteedBw());
  EXPECT_FALSE(queue->isConst());
  EXPECT_EQ(entityOf(queue)->name(), "q");
  EXPECT_EQ(valueOf<TxQueue>(apply(queue, "txQueue", Op::get)), queueKey(3));

  // Unlike a set through the parent, the factory takes the entity's name ahead of the key, so an
  // empty list is reported as lacking name.
  EXPECT_EQ(thrown<TypeException>([&] { build(TxQueueConfig::_fwkType()); }), "name");
  EXPECT_EQ(thrown<Kiv::UnknownArgException>(
                [&] { build(IntfConfig::_fwkType(), Ovrix::IntfId(), true); }),
            "IntfConfig");
  EXPECT_THROW(
      build(EcnWredConfig::_fwkType(), QueueThreshold(), QueueThreshold(), kbytes, Percent()),
      TypeException);
}

// Adds queues 0 to 5 and records the order in which the collection itself yields them, so the
// tests need not assume that keys come out sorted.
struct EntityIterators : EntityOperations {
  using Iterator = Kiv::GenericIf::AttributeIteratorConst;

  EntityIterators() {
    for (U8 id = 0; id < 6; ++id) queueIs(*intf, id);
    for (auto const& queue : intf->txQueueConfig()) order.push_back(queue->txQueue());
  }

  // Advances the caller's iterator to its end despite the const reference, so a second call on the
  // same iterator returns nothing. Along the way it checks that looking up the key gives the same
  // entity as the iterator does.
  std::vector<TxQueue> rest(Iterator const& it) const {
    std::vector<TxQueue> keys;
    for (; handle->attributeIterator_nonNull(it); handle->attributeIterator_iterInc(it)) {
      Handle const at = handle->attributeIterator_iterKey(it);
      EXPECT_TRUE(at->isConst());
      EXPECT_EQ(entityOf(handle->attributeIterator_iterObj(it)), entityOf(onQueues(Op::get, at)));
      keys.push_back(valueOf<TxQueue>(at));
    }
    return keys;
  }

  std::vector<TxQueue> order;
};

TEST_F(EntityIterators, YieldEachEntryOnceAndThenStayAtTheEnd) {
  Iterator const it = handle->attributeIteratorConst(queuesId);
  // Cloned before the first walk, the copy keeps its own position and still yields all six entries
  // afterwards.
  Iterator const clone = handle->attributeIterator_iterClone(it);
  EXPECT_EQ(rest(it), order);
  handle->attributeIterator_iterInc(it);
  EXPECT_FALSE(handle->attributeIterator_nonNull(it));
  EXPECT_FALSE(handle->attributeIterator_iterKey(it) || handle->attributeIterator_iterObj(it));
  EXPECT_EQ(rest(clone), order);
}

TEST_F(EntityIterators, StartAtAKeyOnlyIfItIsPresent) {
  auto const at = [&](Handle const& start) {
    return handle->attributeIteratorKeyConst(queuesId, start);
  };
  EXPECT_THAT(rest(at(handleOn(order[4]))), testing::ElementsAre(order[4], order[5]));
  intf->txQueueConfigDel(order[0]);
  // A start key that is absent gives an empty walk; it does not fall forward to the next entry.
  EXPECT_THAT(rest(at(handleOn(order[0]))), testing::IsEmpty());
  EXPECT_EQ(thrown<TypeException>([&] { at(nullptr); }), "txQueue");
  EXPECT_THROW(handle->attributeIteratorConst(259), Kiv::ReflectionException);
}

TEST_F(EntityIterators, GoOnFromAnEntryThatWasRemoved) {
  Iterator const it = handle->attributeIteratorKeyConst(queuesId, handleOn(order[2]));
  intf->txQueueConfigDel(order[2]);
  intf->txQueueConfigDel(order[3]);
  // The iterator keeps the key of its removed entry. Incrementing then passes over order[3], also
  // removed, and lands on order[4].
  EXPECT_EQ(valueOf<TxQueue>(handle->attributeIterator_iterKey(it)), order[2]);
  handle->attributeIterator_iterInc(it);
  EXPECT_THAT(rest(it), testing::ElementsAre(order[4], order[5]));
}

}  // namespace
}  // namespace Testing
