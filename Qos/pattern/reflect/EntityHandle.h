#pragma once

#include <Kiv/reflect/GenericIfEntity.h>
#include <Qos/pattern/entity/Entity.h>

namespace Qos::Pattern {

/// The handle of a model entity. It changes the entity only through its mutators.
///
/// | kind            | get | count, version, contains | set              | del |
/// |-----------------|-----|--------------------------|------------------|-----|
/// | scalar          | yes |                          | unless constant  |     |
/// | single child    | yes |                          | an argument list | yes |
/// | array, map      | key | yes                      | key and value    | key |
/// | keyed children  | key | yes                      | an argument list | key |
///
/// A function is called by a get whose value is an empty argument list.
class KIV_PUBLIC EntityHandle : public Kiv::GenericIfEntity {
 public:
  /// The handle that the last get of a scalar gave, with what it was made for: the type's
  /// operations and the address of its copy, which stays where it is while the handle lives.
  struct LastValue {
    Ptr<GenericIf> handle;
    Kiv::ValueOps const* ops = nullptr;
    void* address = nullptr;
  };

  Kiv::KivType* type() const override { return table_.constructor.type(); }

  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override;
  AttributeIteratorConst attributeIteratorConst(AttributeId id) const override;
  AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                   Ptr<GenericIf const> const& key) const override;

  void onChange(AttributeId id, void const* key) override;
  void handleNotification(Kiv::ActivityConfig* activity) override;

 protected:
  EntityHandle(EntityDescription const& table, Kiv::Entity* entity, bool isConst);

  /// The key of a collection's latest change; the default before the first.
  template <class K>
  K lastKey(AttributeId id) const {
    Pending const* const pending = pendingOf(id);
    return pending ? Kiv::valueAt<K>(pending->lastKey.address()) : K();
  }
  /// How many changes of a collection wait to be reported, up to 255.
  U8 pendingCount(AttributeId id) const;

 private:
  /// The unreported changes of one collection.
  struct Pending : Kiv::PtrInterface {
    AttributeId id = 0;
    U8 count = 0;
    Kiv::AnyValue lastKey;
    Ptr<Pending> next;
  };

  Entity& target() const { return static_cast<Entity&>(entity()); }
  /// `attributeOp` for an id that is no attribute of the table: the key's, or those of every
  /// entity.
  [[gnu::noinline]] Ptr<GenericIf> attributeOpOfNone(AttributeOp const& op,
                                                     Ptr<GenericIf const> const& index,
                                                     Ptr<GenericIf> const& value);
  Pending* pendingOf(AttributeId id) const;
  void onEntryChange(Attribute const& attr, void const* key);
  void reportPending(Attribute const& attr, bool whole);
  AttributeIteratorConst iterate(Attribute const& attr, void const* key) const;

  EntityDescription const& table_;
  Ptr<Pending> pending_;
  LastValue lastValue_;
};

}  // namespace Qos::Pattern
