/*
 * Walks entities through their type descriptors, so that trees of any type can be listed and
 * compared without code for each. entriesOf() gives plain attributes and collections the same
 * form, on which subtreeOf() and difference() build. difference() and differenceOfEntries() call
 * each other down the tree and stop at the first mismatch.
 */
#include "support/Reflection.h"

namespace Testing {

using Kiv::Entity;
using Kiv::KivAttr;
using Kiv::Ptr;
namespace AttrFlag = Kiv::AttrFlag;

Handle handleOf(Ptr<Entity> const& entity, bool isConst) {
  return Kiv::KivType::genericIf(entity.ptr(), isConst);
}

Ptr<Entity> entityOf(Handle const& handle) {
  // The pointer is asked for as Entity's own type, because a static_cast from void* cannot adjust
  // it to a base class.
  return handle ? static_cast<Entity*>(handle->voidPtrIs(Entity::_fwkType())) : nullptr;
}

Handle apply(Handle const& target, char const* attribute, int code, Handle const& index,
             Handle const& value) {
  return target->attributeOp({target->attributeId(attribute), code}, index, value);
}

std::vector<Kiv::KivType*> modelTypes() {
  std::vector<Kiv::KivType*> types = Kiv::KivType::typeNodes();
  std::erase_if(types, [](auto* type) { return !type->fullName().view().starts_with("Qos::"); });
  return types;
}

std::vector<KivAttr const*> storedAttributes(Kiv::KivType const& type) {
  std::vector<KivAttr const*> stored;
  for (Ptr<KivAttr> const& each : type.attributeQ()) {
    if (each->flags().has(AttrFlag::stored)) stored.push_back(each.ptr());
  }
  return stored;
}

std::vector<Entry> entriesOf(Handle const& owner, KivAttr const& attribute) {
  // A plain attribute gives exactly one entry, even when its value is null; the null key marks it
  // as no collection.
  if (!attribute.keyType()) {
    return {{nullptr, owner->attributeOp({attribute.id(), Op::get}, nullptr, nullptr)}};
  }
  std::vector<Entry> entries;
  for (auto it = owner->attributeIteratorConst(attribute.id());
       owner->attributeIterator_nonNull(it); owner->attributeIterator_iterInc(it)) {
    entries.push_back({owner->attributeIterator_iterKey(it), owner->attributeIterator_iterObj(it)});
  }
  return entries;
}

std::vector<Ptr<Entity>> subtreeOf(Ptr<Entity> const& root) {
  std::vector<Ptr<Entity>> found{root};
  // Breadth first, over a list that grows during the loop: an index survives the reallocation, an
  // iterator would not. Nothing notices an entity met twice, so ownership must form a tree.
  for (std::size_t i = 0; i < found.size(); ++i) {
    Handle const handle = handleOf(found[i]);
    for (KivAttr const* attribute : storedAttributes(*handle->type())) {
      if (!attribute->flags().has(AttrFlag::ownsEntities)) continue;
      for (Entry const& entry : entriesOf(handle, *attribute)) {
        if (entry.value) found.push_back(entityOf(entry.value));
      }
    }
  }
  return found;
}

namespace {

std::string brief(Handle const& handle) {
  return handle ? std::string(handle->strRep().view().substr(0, 120)) : "none";
}

bool sameValue(Handle const& a, Handle const& b) {
  if (!a || !b) return !a && !b;
  // A long string is compared as it is, which is much faster than printing it.
  if (a->type() == Kiv::Builtin<Kiv::String8>::_fwkType()) {
    // Only the type of `a` was tested; `b` comes from the same attribute of an entity of the same
    // type.
    return Kiv::valueOf<Kiv::String8>(a) == Kiv::valueOf<Kiv::String8>(b);
  }
  if (a->type() == Kiv::Name::_fwkType()) {
    return Kiv::valueOf<Kiv::Name>(a) == Kiv::valueOf<Kiv::Name>(b);
  }
  // Other values that print alike count as equal.
  return a->strRep() == b->strRep();
}

std::string differenceOfEntries(Entry const& a, Entry const& b, Entity const& source,
                                Entity const& mirror) {
  // Entries are paired by position, so the same keys in another order show up as a key mismatch.
  if (!sameValue(a.key, b.key)) return ": the key " + brief(a.key) + " against " + brief(b.key);
  if (!a.value || !b.value || !a.value->type()->isEntity()) {
    return sameValue(a.value, b.value) ? "" : ": " + brief(a.value) + " against " + brief(b.value);
  }
  Ptr<Entity> const one = entityOf(a.value);
  Ptr<Entity> const other = entityOf(b.value);
  // Names are compared here and not in difference(), which is why the names of the two roots may
  // differ.
  if (one->name() != other->name()) return ": the names differ";
  // A reference to one of the source's children must be to the mirror's own child.
  if ((one->parent() == &source) != (other->parent() == &mirror)) return ": the parents differ";
  // This follows references as well as owned children, so stored references must not form a cycle.
  return difference(one, other);
}

}  // namespace

std::string difference(Ptr<Entity> const& source, Ptr<Entity> const& mirror) {
  // With equal types, one attribute list serves both sides.
  if (!mirror || mirror->fwkType() != source->fwkType()) return ": no mirror of that type";
  Handle const one = handleOf(source, true);
  Handle const other = handleOf(mirror, true);
  for (KivAttr const* attribute : storedAttributes(*one->type())) {
    std::vector<Entry> const a = entriesOf(one, *attribute);
    std::vector<Entry> const b = entriesOf(other, *attribute);
    auto const step = [&] { return "/" + std::string(attribute->name().view()); };
    if (a.size() != b.size()) {
      return step() + ": " + std::to_string(a.size()) + " entries against " +
             std::to_string(b.size());
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      std::string const found = differenceOfEntries(a[i], b[i], *source, *mirror);
      // The path grows from the inside out as the calls return: a child under key 7 of `rules`
      // whose `rate` differs gives "/rules[7]/rate: 3 against 4".
      if (!found.empty()) return step() + (a[i].key ? "[" + brief(a[i].key) + "]" : "") + found;
    }
  }
  return "";
}

}  // namespace Testing
