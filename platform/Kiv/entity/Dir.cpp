/*
 * Maps names to entities through an ordered tree of entries, each of which holds a reference to
 * its entity. Adding and removing update the tree and the entity's parent first and tell the
 * directory's observers last, so these find the new state.
 */
#include <Kiv/entity/Dir.h>
#include <Kiv/type/KivType.h>

namespace Kiv {
namespace {

struct DirType : KivType {
  DirType() : KivType("Dir", Entity::_fwkType()) { isEntityIs(true); }

  using KivType::newEntity;
  Ptr<Entity> newEntity(Name const& name, Dir*) const override { return new Dir(name); }
};

// Makes the type known at load, so that it can be found by name before any directory exists.
[[maybe_unused]] KivType* const enteredAtLoad = Dir::_fwkType();

}  // namespace

Dir::Dir(Name name) : Entity(std::move(name)), entries_(valueOps<Name>) {}

Dir::~Dir() {
  // An entity may outlive the directory through other references, and must not keep a pointer to
  // it.
  for (Ptr<Entry> const& each : *this) each->entity()->parentIs(nullptr);
}

MapIterator<Name, Dir::Entry> Dir::begin() const {
  return MapIterator<Name, Entry>(entries_.startAt());
}

MapIterator<Name, Dir::Entry> Dir::end() const { return {}; }

KivType* Dir::_fwkType() {
  static KivType* const type = enterType(new DirType, "Kiv::Dir");
  return type;
}

KivType* Dir::fwkType() const { return _fwkType(); }

Dir& Dir::root() {
  static Dir* const dir = [] {
    auto* const made = new Dir;
    made->referencesLeak();
    return made;
  }();
  return *dir;
}

Ptr<Entity> Dir::newEntity(std::string_view typeName, Name const& name) {
  KivType const* const type = KivType::typeNode(typeName);
  if (!type) throwRangeException(String8("no such type: ") + typeName);
  if (Ptr<Entity> present = entity(name)) {
    if (present->fwkType() == type) return present;
    throwNameInUseException(present->fullName() + " is a " + present->fwkType()->fullName());
  }
  Ptr<Entity> made = type->newEntity(name, this);
  entries_.newMemberG({new Entry(made), &made->name()});
  // Set before the parent, as `parentIs` tells observers, who may ask for `parentAttr`.
  made->parentAttrIdIs(entryId);
  made->parentIs(this);
  changed(name);
  return made;
}

Ptr<Entity> Dir::entityDel(Name const& name) {
  // Observers told below may drop the last reference to this directory, which `changed` still
  // uses.
  KeepAlive const self(*this);
  Ptr<Entry> const removed = staticPtrCast<Entry>(entries_.deleteMember(&name));
  if (!removed) return nullptr;
  removed->entity()->parentIs(nullptr);
  changed(name);
  return removed->entity();
}

Ptr<Dir::Entry> Dir::entry(Name const& name) const {
  return static_cast<Entry*>(entries_.member(&name));
}

Ptr<Entity> Dir::entity(Name const& name) const {
  Ptr<Entry> const found = entry(name);
  return found ? found->entity() : nullptr;
}

// The raw pointer outlasts the temporary `Ptr` because the entry still holds the entity.
Entity* Dir::follow(std::string_view& path) { return entity(takeStep(path)).ptr(); }

void Dir::changed(Name const& name) {
  countChange();
  deliver(entryId, &name, nullptr);
}

}  // namespace Kiv
