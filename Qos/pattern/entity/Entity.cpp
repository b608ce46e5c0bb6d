// Notification, maps of values, and paths.

#include <Kiv/core/ScopedValue.h>
#include <Kiv/core/SlotPool.h>
#include <Kiv/log/StreamAdapter.h>
#include <Kiv/type/KivType.h>
#include <Qos/pattern/entity/Storage.h>

namespace Qos::Pattern {

// An id that the type's table does not list is left to the base class.
Kiv::String8 Entity::attributeString(AttributeId id) const {
  Attribute const* const attr = kivTable().find(id);
  return attr ? attr->name : Kiv::Entity::attributeString(id);
}

Ptr<Kiv::StreamAdapter> Entity::newAdapter(Kiv::Kiv_BitSet bits, U32 depth,
                                           Ptr<Kiv::NboAttrLog::Out> const& out,
                                           Kiv::PtrInterface* owner) {
  return kivTable().makeAdapter(bits, *this, depth, out, owner);
}

namespace {

/// The announcement that is being delivered on this thread.
struct Announcing {
  Kiv::Entity const* parent;
  AttributeId id;
  void const* key;
};
// Points into the stack frame of the running announce, so it is null or stale-free only because
// that call restores the previous value on leaving.
constinit thread_local Announcing const* announcing = nullptr;

}  // namespace

// An observer may announce something else meanwhile. The scoped value then puts this announcement
// back once the inner one returns or throws.
void Entity::announce(AttributeId id, void const* key) {
  Announcing const now{this, id, key};
  Kiv::ScopedValue<Announcing const*> const delivering(announcing, &now);
  deliver(id, key, attribute(id).callback);
}

// Sees the innermost announcement only. Keys are compared by address, not by value, so an equal
// key that is stored elsewhere does not match.
bool Entity::isAnnouncing(Kiv::Entity const& parent, AttributeId id, void const* key) {
  return announcing && announcing->parent == &parent && announcing->id == id &&
         announcing->key == key;
}

void* Entity::operator new(std::size_t size) { return Kiv::AdapterRoom::takeWithEntity(size); }

void Entity::operator delete(void* block, std::size_t size) noexcept {
  Kiv::AdapterRoom::giveEntity(block, size);
}

void Entity::checkArguments(EntityDescription const& type) const {
  for (Argument const& argument : type.constructor.arguments) {
    // Only a structure is checked, so no other argument is looked for. That leaves out the name,
    // which needs no check, and one named later is not worked out yet.
    Kiv::ValueOps const& ops = *argument.ops;
    if (ops.isStructure && !argument.isName()) ops.check(argument.address(*this));
  }
}

// Gives an empty name for a type whose table has no key.
Kiv::Name Entity::laterName() const {
  Argument const* const key = kivTable().key;
  return key ? Kiv::Name(strepAt(*key->ops, key->address(*this))) : Kiv::Name();
}

void Entity::entryChanged(AttributeId id, void const* key) {
  countChange();
  deliver(id, key, attribute(id).callback);
}

// ---- Maps of values

Kiv::PtrInterface* Entity::lookUp(AttributeId id, void const* key) const {
  countAccess();
  return member(id, key);
}

// The id must be that of a map in this type's table, as the lookup of the attribute is
// dereferenced without a test.
Kiv::PtrInterface* Entity::member(AttributeId id, void const* key) const {
  return mapOf(*this, attribute(id)).member(key);
}

// A present entry is changed in place, so whoever holds it sees the new value. Writing 5 over 5
// returns before anything is counted or announced; writing 6 is checked first, so that a refused
// value leaves the 5 standing.
void Entity::writeEntry(AttributeId id, void const* key, void const* value) {
  Attribute const& attr = attribute(id);
  if (Kiv::PtrInterface* const entry = mapOf(*this, attr).member(key)) {
    if (attr.value->equal(valueIn(entry), value)) return;
    checkStored(*attr.value, value);
    attr.value->assign(valueIn(entry), value);
  } else {
    insertEntry(attr, key, value);
  }
  entryChanged(id, key);
}

Ptr<Kiv::PtrInterface> Entity::newEntry(AttributeId id, void const* key, void const* value) {
  return insertEntry(attribute(id), key, value);
}

Ptr<Kiv::PtrInterface> Entity::insertEntry(Attribute const& attr, void const* key,
                                           void const* value) {
  checkStored(*attr.key, key);
  checkStored(*attr.value, value);
  Ptr<Kiv::MapEntryGeneric> const entry = attr.newEntry(key, value);
  // The map is handed the address of the key inside the entry, which lives as long as the entry
  // does, and not the caller's key, which may be gone after the call.
  mapOf(*this, attr).newMemberG({entry, entry->keyAddress()});
  return entry;
}

Ptr<Kiv::PtrInterface> Entity::removeEntry(AttributeId id, void const* key) {
  // The local reference holds the entry until the observers have been told, so a key that lies
  // inside the entry can still be read by them.
  Ptr<Kiv::PtrInterface> entry = key ? mapOf(*this, attribute(id)).deleteMember(key) : nullptr;
  if (entry) entryChanged(id, key);
  return entry;
}

// ---- Paths. A child's steps are its attribute's name and, if it has one, its key.

namespace {

bool isName(Kiv::ValueOps const& key) { return key.type() == Kiv::Name::_fwkType(); }

/// False if `step` is not the text of a key.
bool parseKey(Kiv::ValueOps const& ops, void* key, Kiv::String8 const& step) {
  if (isName(ops)) {
    Kiv::valueAt<Kiv::Name>(key) = step;
    return true;
  }
  try {
    Kiv::Expect const expect(Kiv::ExceptionId::range);
    Kiv::Text::Iterator it = step.begin();
    ops.parse(key, it, step.end());
    // The key must use up the whole step: for a number, 12 is accepted, but 12x is not, as text is
    // left over.
    return it == step.end();
  } catch (Kiv::RangeException const&) {
    return false;
  }
}

}  // namespace

// Writes what follow reads back. A child under key 7 of a keyed attribute foo gives the steps foo
// and 7; a single child has no key and gives foo alone.
void Entity::appendStepsTo(Kiv::Entity const& child, std::string& path) const {
  Attribute const* const attr = kivTable().find(child.parentAttrId());
  if (!attr || !attr->ownsChildren()) return Kiv::Entity::appendStepsTo(child, path);
  appendStep(path, attr->name);
  if (void const* const key = keyOf(*attr, child)) {
    appendStep(path,
               (isName(*attr->key) ? Kiv::String8(child.name()) : strepAt(*attr->key, key)).view());
  }
}

// Takes the steps of one child off the front of the path and leaves the rest for the child found.
// The key's step is used up even if it does not parse or no child is held under it.
Kiv::Entity* Entity::follow(std::string_view& path) {
  std::string const name = takeStep(path);
  for (Attribute const& attr : kivTable()) {
    if (!attr.ownsChildren() || name != attr.name) continue;
    if (!attr.isKeyed()) return childOf(*this, attr, nullptr);
    Kiv::AnyValue key(*attr.key);
    return parseKey(*attr.key, key.address(), takeStep(path)) ? childOf(*this, attr, key.address())
                                                              : nullptr;
  }
  return nullptr;
}

}  // namespace Qos::Pattern
