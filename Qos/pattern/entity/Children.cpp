// The mutators of single and keyed children.

#include <Qos/pattern/entity/Storage.h>

namespace Qos::Pattern {
namespace {

void passSettableArguments(ArgumentList const& list, Kiv::Entity& child, Arguments given) {
  for (Argument const* const argument : list) {
    if (argument->set) argument->set(child, *given);
    ++given;
  }
}

/// Reads every identifying argument, also after a difference.
bool isIdentifiedBy(ArgumentList const& list, Kiv::Entity const& child, Arguments given) {
  bool same = true;
  for (Argument const* const argument : list) {
    if (!argument->set) same &= argument->ops->equal(argument->read(child), *given);
    ++given;
  }
  return same;
}

void refuseOtherConstants(Attribute const& attr, Kiv::Entity const& child, Arguments given) {
  std::size_t position = 0;
  for (Argument const* const each : attr.childArguments()) {
    Argument const& argument = *each;
    void const* const value = given[position];
    if (position++ == attr.keyPosition || argument.set) continue;
    if (argument.ops->equal(argument.read(child), value)) continue;
    Kiv::throwNameInUseException(
        "Reinstantiating the entity with name " + valueToStrep(child.name()) +
        " where constructor parameter attribute _" + argument.name + " has a different value of " +
        strepAt(*argument.ops, value) + " than the current value of " +
        strepAt(*argument.ops, argument.read(child)) + " not allowed");
  }
}

/// The replacement of a single child whose announcement is under way, or the removal of a child
/// from the moment that it hears that it has left. Scopes nest on the stack of their thread, as an
/// observer may replace or remove another child meanwhile.
class Replacement : Kiv::NoCopy {
 public:
  enum Cause : bool { replaced, removed };

  Replacement(Kiv::Entity const& parent, AttributeId id, Kiv::Entity const* child, Cause cause)
      : parent_(parent),
        id_(id),
        child_(child),
        cause_(cause),
        outer_(std::exchange(innermost, this)) {}
  ~Replacement() { innermost = outer_; }

  static Kiv::Entity const* of(Kiv::Entity const& parent, AttributeId id, Cause cause) {
    for (Replacement const* each = innermost; each; each = each->outer_) {
      if (&each->parent_ == &parent && each->id_ == id && each->cause_ == cause) {
        return each->child_;
      }
    }
    return nullptr;
  }

 private:
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Replacement const* innermost;

  Kiv::Entity const& parent_;
  AttributeId id_;
  Kiv::Entity const* child_;
  Cause cause_;
  Replacement const* outer_;
};

[[gnu::tls_model(
    "initial-exec")]] constinit thread_local Replacement const* Replacement::innermost = nullptr;

/// An observer's `onNotificationException` may throw, and a destructor has nobody to tell.
template <class Step>
void ignoringExceptions(Step step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

Ptr<Kiv::Entity> Entity::writeChild(AttributeId id, Addresses arguments) {
  Kiv::KeepAlive const self(*this);
  Attribute const& attr = attribute(id);
  return attr.isKeyed() ? writeKeyedChild(attr, arguments.begin())
                        : writeSingleChild(attr, arguments.begin());
}

Ptr<Kiv::Entity> Entity::writeKeyedChild(Attribute const& attr, Arguments arguments) {
  // The key is looked up once, to find the child or to insert the new one.
  Ptr<Kiv::Entity> child;
  auto const make = [&] {
    child = constructChild(attr, arguments);
    return Kiv::MapGeneric::Slot{child, keyOf(attr, *child)};
  };
  bool inserted = false;
  Kiv::MapGeneric::Slot const* const slot =
      mapOf(*this, attr).findOrInsert(arguments[attr.keyPosition], make, inserted);
  if (!inserted) {
    Ptr<Kiv::Entity> present = static_cast<Kiv::Entity*>(slot->member.ptr());
    checkChildArguments(attr, arguments);
    refuseOtherConstants(attr, *present, arguments);
    passSettableArguments(attr.childArguments(), *present, arguments);
    countChange();
    return present;
  }
  adoptChild(attr, *child, nullptr);
  countChange();
  announceChild(attr, *child);
  return child;
}

Ptr<Kiv::Entity> Entity::writeSingleChild(Attribute const& attr, Arguments arguments) {
  Ptr<Kiv::Entity>& field = singleChildOf(*this, attr);
  if (Ptr<Kiv::Entity> present = field) {
    checkChildArguments(attr, arguments);
    ArgumentList const list = attr.childArguments();
    bool const kept = isIdentifiedBy(list, *present, arguments);
    passSettableArguments(list, *present, arguments);
    countChange();
    if (kept) return present;
  }
  Ptr<Kiv::Entity> child = attr.construct(*this, arguments);
  Ptr<Kiv::Entity> const leaving = field;
  if (leaving) leaving->parentIs(nullptr);
  // An observer of the one that leaves may have put one of these very constants in its place: it
  // is kept as the observer made it, for the observer's call came later than this one.
  if (Ptr<Kiv::Entity> put = field;
      put && put != leaving && isIdentifiedBy(attr.childArguments(), *put, arguments)) {
    countChange();
    return put;
  }
  child->parentAttrIdIs(attr.id);
  child->parentIs(this);
  // Or another, which the new one replaces.
  Ptr<Kiv::Entity> const replaced = std::exchange(field, child);
  if (replaced) replaced->parentIs(nullptr);
  countChange();
  Replacement const announcing(*this, attr.id, replaced.ptr(), Replacement::replaced);
  announceChild(attr, *child);
  return child;
}

Kiv::Entity const* Entity::replacedChild(Kiv::Entity const& parent, AttributeId id) {
  return Replacement::of(parent, id, Replacement::replaced);
}

Kiv::Entity const* Entity::leavingChild(Kiv::Entity const& parent, AttributeId id) {
  return Replacement::of(parent, id, Replacement::removed);
}

void Entity::checkChildArguments(Attribute const& attr, Arguments arguments) {
  for (Argument const* const argument : attr.childArguments()) {
    checkStored(*argument->ops, *arguments++);
  }
}

Ptr<Kiv::Entity> Entity::constructChild(Attribute const& attr, Arguments arguments) {
  Ptr<Kiv::Entity> child = attr.construct(*this, arguments);
  child->parentAttrIdIs(attr.id);
  return child;
}

void Entity::adoptChild(Attribute const& attr, Kiv::Entity& child, Kiv::PtrInterface* displaced) {
  child.parentIs(this);
  if (displaced) static_cast<Kiv::Entity&>(*displaced).parentIs(nullptr);
  if (attr.feed) {
    attr.feed(*this, child);
    // Feeding a child that is held under its name also counts as a lookup.
    if (attr.childArguments()[attr.keyPosition].isName()) countAccess();
  }
}

Ptr<Kiv::Entity> Entity::insertChild(Attribute const& attr, Arguments arguments) {
  Ptr<Kiv::Entity> child = constructChild(attr, arguments);
  Ptr<Kiv::PtrInterface> const displaced =
      mapOf(*this, attr).newMemberG({child, keyOf(attr, *child)});
  adoptChild(attr, *child, displaced.ptr());
  return child;
}

Ptr<Kiv::Entity> Entity::newChild(AttributeId id, Addresses arguments) {
  Kiv::KeepAlive const self(*this);
  Attribute const& attr = attribute(id);
  if (attr.isKeyed()) return insertChild(attr, arguments.begin());
  Ptr<Kiv::Entity> child = attr.construct(*this, arguments.begin());
  child->parentAttrIdIs(id);
  child->looseParentIs(*this);
  return child;
}

Ptr<Kiv::Entity> Entity::takeChild(Attribute const& attr, void const* key) {
  if (!attr.isKeyed()) return std::exchange(singleChildOf(*this, attr), nullptr);
  return key ? staticPtrCast<Kiv::Entity>(mapOf(*this, attr).deleteMember(key)) : nullptr;
}

Ptr<Kiv::Entity> Entity::removeChild(AttributeId id, void const* key) {
  Kiv::KeepAlive const self(*this);
  Attribute const& attr = attribute(id);
  Ptr<Kiv::Entity> child = takeChild(attr, key);
  if (!child) return nullptr;
  countChange();
  Replacement const leaving(*this, attr.id, child.ptr(), Replacement::removed);
  child->parentIs(nullptr);
  announceChild(attr, *child);
  return child;
}

void Entity::announceChild(Attribute const& attr, Kiv::Entity const& child) {
  if (attr.notify) {
    attr.notify(*this, keyOf(attr, child));
  } else if (hasNotifiees()) {
    deliver(attr.id, keyOf(attr, child), attr.callback);
  }
}

void Entity::zeroReferencesIs(bool on) {
  Kiv::Entity::zeroReferencesIs(on);
  // A host that calls it only tells the observers. Otherwise the one reference left is that of the
  // runtime, which destroys the entity unless somebody holds more.
  if (!lastReferenceGoing() || references() != 1) return;
  EntityDescription const& type = kivTable();
  dismantle(type);
  if (type.base) dismantle(*type.base);
  // What observers did as the children went may have kept the entity: it then lives on empty, and
  // is dismantled again, which finds nothing to remove, once its last reference goes after all.
  if (references() == 1) takenApart_ = true;
}

void Entity::dismantle(EntityDescription const& type) noexcept {
  if (takenApart_) return;
  for (Attribute const& attr : type.attributes) {
    if (attr.runsOnDestruction) ignoringExceptions([&] { attr.set(*this, nullptr); });
  }
  for (Attribute const& attr : type.attributes) {
    if (attr.kind == Kind::children) ignoringExceptions([&] { attr.removeAll(*this); });
    if (attr.kind == Kind::child) ignoringExceptions([&] { attr.remove(*this, nullptr); });
  }
  // Observers may have added children meanwhile, or cut a removal short.
  while (Ptr<Kiv::Entity> const left = takeAnyChild(type)) {
    ignoringExceptions([&] { left->parentIs(nullptr); });
  }
}

Ptr<Kiv::Entity> Entity::takeAnyChild(EntityDescription const& type) {
  for (Attribute const& attr : type.attributes) {
    if (!attr.ownsChildren()) continue;
    void const* const key = attr.isKeyed() ? mapOf(*this, attr).startAt().keyAddress() : nullptr;
    if (Ptr<Kiv::Entity> child = takeChild(attr, key)) return child;
  }
  return nullptr;
}

}  // namespace Qos::Pattern
