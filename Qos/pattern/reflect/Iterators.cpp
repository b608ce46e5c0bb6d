// The reflective iterators of EntityHandle.

#include <Qos/pattern/reflect/Element.h>
#include <Qos/pattern/reflect/EntityHandle.h>

namespace Qos::Pattern {
namespace {

using Kiv::GenericIf;

/// Keeps the entity alive, whatever becomes of the handle.
class CollectionCursor : public GenericIf::Cursor {
 protected:
  CollectionCursor(Entity const& entity, Attribute const& attr) : entity_(&entity), attr_(attr) {}

  Ptr<GenericIf> keyHandle(void const* key) const {
    return attr_.key->type()->genericIf(key, true);
  }

  Ptr<Entity const> entity_;
  Attribute const& attr_;
};

class MapCursor final : public CollectionCursor {
 public:
  MapCursor(Entity const& entity, Attribute const& attr, Kiv::MapGeneric::Cursor place)
      : CollectionCursor(entity, attr), place_(std::move(place)) {}

  bool atEnd() const override { return !place_; }
  void advance() override { place_.advance(); }
  Ptr<GenericIf> key() const override { return keyHandle(place_.keyAddress()); }
  Ptr<GenericIf> object(bool isConst) const override {
    return handleOnMember(attr_, place_.member(), isConst);
  }
  Ptr<Cursor> clone() const override { return new MapCursor(*entity_, attr_, place_); }

 private:
  Kiv::MapGeneric::Cursor place_;
};

/// Visits every slot of an array of values, and the filled ones of an array of references. On a
/// reference it holds the entity that the slot had when the cursor got there, as a map's cursor
/// holds its member.
class ArrayCursor final : public CollectionCursor {
 public:
  ArrayCursor(Entity const& entity, Attribute const& attr, U8 index)
      : CollectionCursor(entity, attr), index_(index) {
    holdSlot();
  }

  bool atEnd() const override { return index_ >= attr_.slots; }
  bool atEmptySlot() const { return !atEnd() && !slot(); }
  void advance() override {
    do ++index_;
    while (atEmptySlot());
    holdSlot();
  }
  Ptr<GenericIf> key() const override { return keyHandle(SlotKey(attr_, index_).address()); }
  Ptr<GenericIf> object(bool isConst) const override {
    if (attr_.kind == Kind::references) return Kiv::KivType::genericIf(held_.ptr(), true);
    return handleOnSlot(*entity_, attr_, SlotKey(attr_, index_).address(), isConst);
  }
  Ptr<Cursor> clone() const override {
    Ptr<ArrayCursor> const copy = new ArrayCursor(*entity_, attr_, index_);
    copy->held_ = held_;
    return copy;
  }

 private:
  void const* slot() const { return slotOf(*entity_, attr_, SlotKey(attr_, index_).address()); }
  void holdSlot() {
    if (attr_.kind != Kind::references) return;
    held_ = atEnd() ? nullptr : static_cast<Kiv::Entity*>(const_cast<void*>(slot()));
  }

  U8 index_;
  Ptr<Kiv::Entity> held_;
};

/// On the entry under `key`, or on the first if `key` is null.
Ptr<GenericIf::Cursor> makeCursor(Entity const& entity, Attribute const& attr, void const* key) {
  if (attr.isMap()) {
    Kiv::MapGeneric const& map = mapOf(entity, attr);
    return new MapCursor(entity, attr, {map, key ? map.findG(key) : map.findNextG(nullptr)});
  }
  Ptr<ArrayCursor> cursor = new ArrayCursor(entity, attr, key ? indexOf(key) : 0);
  if (!cursor->atEmptySlot()) return cursor;
  if (key) return new ArrayCursor(entity, attr, attr.slots);
  cursor->advance();
  return cursor;
}

}  // namespace

GenericIf::AttributeIteratorConst EntityHandle::attributeIteratorConst(AttributeId id) const {
  Attribute const* const attr = table_.find(id);
  if (!attr || !attr->isKeyed()) return GenericIf::attributeIteratorConst(id);
  return {this, id, makeCursor(target(), *attr, nullptr)};
}

GenericIf::AttributeIteratorConst EntityHandle::attributeIteratorKeyConst(
    AttributeId id, Ptr<GenericIf const> const& key) const {
  Attribute const* const attr = table_.find(id);
  if (!attr || !attr->isKeyed()) return GenericIf::attributeIteratorKeyConst(id, key);
  return {this, id,
          makeCursor(target(), *attr, unwrap(key.ptr(), attr->key->type(), attr->indexName))};
}

}  // namespace Qos::Pattern
