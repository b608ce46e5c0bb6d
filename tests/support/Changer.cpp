/*
 * Makes random changes to a tree of entities, working through their attribute descriptions rather
 * than their concrete types. A change walks down from a root to some owner, picks one of its
 * writable attributes, and then sets, increments or removes. What actually altered is noted in
 * reached_, which later steers the choice towards attributes not yet changed. Removed entities may
 * be put in kept_, to be changed or referred to again while outside the tree. Choices are drawn
 * from dice_, except those for announcements, which have dice of their own.
 */
#include "support/Changer.h"

#include "support/Samples.h"

#include <Qos/Qos.h>

#include <functional>
#include <map>

namespace Testing {
namespace {

using Kiv::Entity;
using Kiv::KivAttr;
using Kiv::KivType;
using Kiv::Ptr;
namespace AttrFlag = Kiv::AttrFlag;

bool ownsChildren(KivAttr const* attribute) {
  return attribute->flags().has(AttrFlag::ownsEntities);
}

// Filters the stored attributes of the owner's type, keeping those that pass the test; the result
// may be empty, and callers check that before they pick.
template <class Test>
std::vector<KivAttr const*> attributesOf(Handle const& owner, Test test) {
  std::vector<KivAttr const*> attributes = storedAttributes(*owner->type());
  std::erase_if(attributes, [&](KivAttr const* each) { return !test(each); });
  return attributes;
}

/// A counter's `fooInc`, which counts no change but tells observers, as `fooIs` does.
using Increment = std::function<void(Entity&, Kiv::U32)>;

// The method is a template argument, so each counter gets a function of its own behind one common
// signature. The cast throws if the entity is not a T, so a wrong table entry cannot pass
// silently.
template <class T, Kiv::U32 (T::*inc)(Kiv::U32)>
Increment incrementOf() {
  return [](Entity& entity, Kiv::U32 delta) { (dynamic_cast<T&>(entity).*inc)(delta); };
}

/// Every counter of the model, by its type's full name and its own name.
std::map<std::pair<std::string_view, std::string_view>, Increment> const& counters() {
  using namespace Qos;
  static std::map<std::pair<std::string_view, std::string_view>, Increment> const table{
      {{"Qos::ClassMapConfig", "version"},
       incrementOf<ClassMapConfig, &ClassMapConfig::versionInc>()},
      {{"Qos::ClassMapStatus", "version"},
       incrementOf<ClassMapStatus, &ClassMapStatus::versionInc>()},
      {{"Qos::NamedPolicerConfig", "version"},
       incrementOf<NamedPolicerConfig, &NamedPolicerConfig::versionInc>()},
      {{"Qos::NamedPolicerConfig", "paramChangeVersion"},
       incrementOf<NamedPolicerConfig, &NamedPolicerConfig::paramChangeVersionInc>()},
      {{"Qos::NamedPolicerStatus", "version"},
       incrementOf<NamedPolicerStatus, &NamedPolicerStatus::versionInc>()},
      {{"Qos::NamedPolicerStatus", "paramChangeVersion"},
       incrementOf<NamedPolicerStatus, &NamedPolicerStatus::paramChangeVersionInc>()},
      {{"Qos::PolicyMapConfig", "version"},
       incrementOf<PolicyMapConfig, &PolicyMapConfig::versionInc>()},
      {{"Qos::PolicyMapStatus", "version"},
       incrementOf<PolicyMapStatus, &PolicyMapStatus::versionInc>()},
      {{"Qos::ServicePolicyStatus", "inputVersion"},
       incrementOf<ServicePolicyStatus, &ServicePolicyStatus::inputVersionInc>()},
      {{"Qos::ServicePolicyStatus", "version"},
       incrementOf<ServicePolicyStatus, &ServicePolicyStatus::versionInc>()},
  };
  return table;
}

/// Calls an entity's `announce`, as the generated `fooNotify` of each collection does.
struct Announcer : Qos::Pattern::Entity {
  static void call(Qos::Pattern::Entity& entity, Kiv::AttributeId id, void const* key) {
    // A member that a derived class may call through a pointer to it, on any entity.
    (entity.*&Announcer::announce)(id, key);
  }
};

}  // namespace

// Tells observers of an entry without changing it. It draws from the dice in `announcing`, not
// from dice_, so announcements do not shift the sequence of changes.
void Changer::announce(Handle const& owner, Announcing& announcing) {
  Dice& dice = announcing.dice_;
  auto const collections = attributesOf(owner, [](KivAttr const* each) { return each->keyType(); });
  auto* const entity = dynamic_cast<Qos::Pattern::Entity*>(entityOf(owner).ptr());
  if (collections.empty() || !entity) return;
  KivAttr const& attribute = *dice.pick(collections);
  std::vector<Entry> const entries = entriesOf(owner, attribute);
  // Mostly an entry that it holds; now and then a sample key, which it may not hold.
  std::vector<Handle> const& samples = samplesOf(*attribute.keyType());
  // A held key is used unless one roll in four says otherwise. With no entries no die is rolled
  // for that, and a sample is taken, or null where the type has none.
  Handle const key = !entries.empty() && !dice.oneIn(4) ? dice.pick(entries).key
                     : samples.empty()                  ? nullptr
                                                        : dice.pick(samples);
  auto const* const value = dynamic_cast<Kiv::GenericIfValue const*>(key.ptr());
  // A null key ends here too, before the count, so announced_ counts only calls that are made.
  if (!value) return;
  ++announcing.announced_;
  // A host's type may override `fooNotify`, which the table then calls.
  Qos::Pattern::Attribute const& described = *entity->kivTable().find(attribute.id());
  if (described.notify) {
    described.notify(*entity, value->address());
  } else {
    Announcer::call(*entity, attribute.id(), value->address());
  }
}

std::size_t Changer::counterCount() { return counters().size(); }

// Returns false if the attribute is no counter or the roll goes against it, and the caller then
// sets it instead. True means that an increment was called, even one by 0.
bool Changer::increment(Handle const& owner, KivAttr const& attribute) {
  auto const found = counters().find({owner->type()->fullName().view(), attribute.name().view()});
  if (found == counters().end() || !dice_.oneIn(2)) return false;
  // A small step, none, or one that wraps.
  constexpr Kiv::U32 deltas[] = {1, 1, 3, 0, 0x8000'0000U, 0xffff'ffffU};
  Handle const before = owner->attributeOp({attribute.id(), Op::get}, nullptr, nullptr);
  found->second(*entityOf(owner), dice_.pick(deltas));
  Handle const after = owner->attributeOp({attribute.id(), Op::get}, nullptr, nullptr);
  // An increment does not move the entity's change count, which operate() relies on, so the values
  // are compared instead. A step of 0 thus marks nothing as reached.
  if (before->strRep() != after->strRep()) {
    reached_.emplace(owner->type(), attribute.id());
    incremented_.emplace(owner->type(), attribute.id());
  }
  return true;
}

// The type must have at least one sample, as the result is picked by index.
Handle Changer::sample(KivType const& type) {
  std::vector<Handle> const& samples = samplesOf(type);
  // Mostly one of a few, so that changes meet.
  return samples[dice_.below(dice_.oneIn(3) ? samples.size()
                                            : std::min<std::size_t>(4, samples.size()))];
}

Handle Changer::scalar(Handle const& owner, KivAttr const& attribute) {
  KivType const& type = *attribute.attrType();
  // A root's constants stay enumerators, which keeps each seed's history as it has always been;
  // a root whose constant names none has a test of its own.
  bool const strict =
      attribute.flags().has(AttrFlag::constructorArgument) && !entityOf(owner)->parent();
  if (type.isEnumType() && !strict && dice_.oneIn(20)) {
    int const noEnumerator = 1000;
    return type.genericIf(&noEnumerator, false);
  }
  if (type.name() == "String8" && dice_.oneIn(2)) {
    // Picks among the last three samples, which sample() seldom reaches when the list is long. The
    // list must hold at least three.
    return samplesOf(type).rbegin()[static_cast<int>(dice_.below(3))];
  }
  return sample(type);
}

// Draws one sample for each argument type, in the order the constructor takes them. Serves both a
// type, in create(), and an attribute that owns children, in set().
Handle Changer::arguments(Kiv::ConstructorArguments const& constructor) {
  Kiv::GenericIf::List list;
  for (Kiv::Name const& type : constructor.constructorArgTypeQ()) {
    list.entryEnq(sample(*KivType::typeNode(type.view())));
  }
  return new Kiv::GenericIf::List_(list);
}

// Tries a name as the only argument first, then a list of sampled arguments. Null means that both
// were refused with a TypeException; other exceptions pass through.
Ptr<Entity> Changer::create(KivType const& type) {
  try {
    return type.newEntity("root", nullptr);
  } catch (Kiv::TypeException const&) {
  }
  try {
    return entityOf(type.genericIf(arguments(type).ptr(), false));
  } catch (Kiv::TypeException const&) {
    return nullptr;
  }
}

// The common way for sets and deletions. It compares the entity's change count before and after,
// so an operation that had no effect is not marked as reached. A refused name gives a null result.
Handle Changer::operate(Handle const& owner, KivAttr const& attribute, int code,
                        Handle const& index, Handle const& value) {
  Ptr<Entity> const entity = entityOf(owner);
  Kiv::U32 const changes = entity->changeCount();
  Handle result;
  try {
    result = owner->attributeOp({attribute.id(), code}, index, value);
  } catch (Kiv::NameInUseException const&) {
    // Some collections refuse a second creation with other arguments.
  }
  if (entity->changeCount() != changes) reached_.emplace(owner->type(), attribute.id());
  return result;
}

/// One of the owner's own children, one that it once had, one that never had a parent, one of
/// another tree of the process, or none.
Handle Changer::reference(Handle const& owner, KivAttr const& attribute) {
  KivType const* const type = attribute.attrType();
  // Null is the first candidate, so there is always something to pick.
  std::vector<Handle> candidates{nullptr, handleOf(create(*type))};
  // The type must match exactly, and a kept entity that has a parent again is passed over.
  for (Ptr<Entity> const& each : kept_) {
    // Two ends of a link never share an entity.
    if (each && each->fwkType() == type && !each->parent()) candidates.push_back(handleOf(each));
  }
  // Looks through all stored attributes of this type, the one being set included, so the new
  // reference may equal the old.
  for (KivAttr const* other : storedAttributes(*owner->type())) {
    if (other->attrType() != type) continue;
    for (Entry const& entry : entriesOf(owner, *other)) candidates.push_back(entry.value);
  }
  if (elsewhere_) {
    for (Ptr<Entity> const& each : elsewhere_()) {
      if (each->fwkType() == type) candidates.push_back(handleOf(each));
    }
  }
  return dice_.pick(candidates);
}

// For an attribute that owns children, setting means creating: the value is a list of constructor
// arguments, and no separate key is passed.
Handle Changer::set(Handle const& owner, KivAttr const& attribute) {
  if (ownsChildren(&attribute))
    return operate(owner, attribute, Op::set, nullptr, arguments(attribute));
  // A collection with a key name gets no key here; only the value is passed.
  bool const needsKey = attribute.keyType() && attribute.keyName().empty();
  Handle const key = needsKey ? sample(*attribute.keyType()) : nullptr;
  return operate(
      owner, attribute, Op::set, key,
      attribute.attrType()->isEntity() ? reference(owner, attribute) : scalar(owner, attribute));
}

void Changer::remove(Handle const& owner, KivAttr const& attribute) {
  std::vector<Entry> const entries = entriesOf(owner, attribute);
  if (entries.empty()) return;
  Handle const removed = operate(owner, attribute, Op::del, dice_.pick(entries).key, nullptr);
  // A kept entity takes a random slot, and whatever was there is let go. The result is null if
  // there was nothing to hand back, hence the test.
  if (removed && removed->type()->isEntity() && dice_.oneIn(3)) {
    kept_[dice_.below(kept_.size())] = entityOf(removed);
  }
}

// The list includes the child itself. It is empty for an entity without a parent.
std::vector<Entry> Changer::siblingsOf(Ptr<Entity> const& child) {
  Ptr<KivAttr const> const attribute = child->parentAttr();
  if (!child->parent() || !attribute) return {};
  return entriesOf(handleOf(child->parent()), *attribute);
}

void Changer::remove(Ptr<Entity> const& child) {
  // An entity is found by comparing values, as deleting needs the key it is held under. Nothing
  // happens if it has no parent.
  for (Entry const& entry : siblingsOf(child)) {
    if (entityOf(entry.value) != child) continue;
    operate(handleOf(child->parent()), *child->parentAttr(), Op::del, entry.key, nullptr);
    return;
  }
}

// The parent and attribute are fetched first, since the removal detaches the child they are asked
// of. Arguments are sampled afresh, so the new child may come under another key.
void Changer::replace(Ptr<Entity> const& child) {
  Ptr<Entity> const parent = child->parent();
  Ptr<KivAttr const> const attribute = child->parentAttr();
  if (!parent || !attribute) return;
  remove(child);
  set(handleOf(parent), *attribute);
}

void Changer::changeSibling(Ptr<Entity> const& child) {
  std::vector<Entry> const siblings = siblingsOf(child);
  // The pick may be the child itself, and change() may go on to one of its descendants.
  if (!siblings.empty()) change(entityOf(dice_.pick(siblings).value));
}

// Falls back on creating a child where the pick yields none, so a walk can go down into an empty
// part of the tree.
Handle Changer::anyChild(Handle const& owner, KivAttr const& attribute) {
  std::vector<Entry> const entries = entriesOf(owner, attribute);
  Handle const child = entries.empty() ? nullptr : dice_.pick(entries).value;
  return child ? child : set(owner, attribute);
}

void Changer::change(Ptr<Entity> const& root) {
  // The slot may be empty; then no die is rolled for it and the root is used.
  Ptr<Entity> const& kept = dice_.pick(kept_);
  Handle owner = handleOf(kept && dice_.oneIn(20) ? kept : root);
  // Each level is entered with a chance of 3 in 5, so two levels or more come up in at most 9 of
  // 25 walks. The ways are listed anew because the owner has changed.
  for (auto ways = attributesOf(owner, ownsChildren); !ways.empty() && dice_.below(5) < 3;
       ways = attributesOf(owner, ownsChildren)) {
    owner = anyChild(owner, *dice_.pick(ways));
  }

  changeOne(owner, false);
}

void Changer::changeItself(Ptr<Entity> const& entity) {
  // Half the time only writable constructor arguments are candidates, otherwise any writable
  // attribute.
  changeOne(handleOf(entity), dice_.oneIn(2));
}

void Changer::changeOne(Handle const& owner, bool argumentsOnly) {
  // The roll comes from the announcer's own dice, so dice_ gives the same sequence with or without
  // one.
  if (current_ && current_->dice_.oneIn(4)) announce(owner, *current_);
  // Collections and strings are rare among the attributes, and have the most ways to go wrong.
  // A type with many attributes has few chances for each.
  bool const wantsLong = !argumentsOnly && dice_.oneIn(2);
  bool const wantsNew = !wantsLong && dice_.oneIn(2);
  auto const changeable = attributesOf(owner, [&](KivAttr const* each) {
    bool const isLong =
        each->keyType() || ownsChildren(each) || each->attrType()->name() == "String8";
    // Here the other two wishes do not narrow the choice, though wantsNew still lengthens the
    // burst below.
    if (argumentsOnly) {
      return each->flags().has(AttrFlag::writable) &&
             each->flags().has(AttrFlag::constructorArgument);
    }
    return each->flags().has(AttrFlag::writable) && (isLong || !wantsLong) &&
           !(wantsNew && reached_.contains({owner->type(), each->id()}));
  });
  // Also the way out once every candidate has been reached and a new one was wanted: that call
  // changes nothing.
  if (changeable.empty()) return;
  KivAttr const& attribute = *dice_.pick(changeable);
  bool const removable = attribute.keyType() || ownsChildren(&attribute);
  // One roll in eight gives 1 to 24 steps on the same attribute; otherwise 3 if it is to be a new
  // one, whose first tries may have no effect, or a single step.
  for (std::size_t burst = dice_.oneIn(8) ? dice_.below(24) + 1
                           : wantsNew     ? 3
                                          : 1;
       burst > 0; --burst) {
    // A collection or owned child loses an entry in one step of three. Otherwise a counter may be
    // incremented, and what is left is set.
    if (removable && dice_.oneIn(3)) {
      remove(owner, attribute);
    } else if (!increment(owner, attribute)) {
      set(owner, attribute);
    }
  }
}

}  // namespace Testing
