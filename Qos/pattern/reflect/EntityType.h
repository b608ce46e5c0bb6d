#pragma once

#include <Kiv/type/KivType.h>
#include <Qos/pattern/entity/EntityDescription.h>

#include <span>
#include <vector>

namespace Qos::Pattern {

/// The type object of an entity.
class KIV_PUBLIC EntityType : public Kiv::KivType {
 public:
  explicit EntityType(EntityDescription const& table);

  EntityDescription const& table() const { return table_; }
  /// How to tell that an attribute holds what a new entity holds, from the entity's bytes alone.
  struct NewHolding {
    Attribute const* attr;
    /// The attribute's bit in a creation record's mask (`Attribute::initialBit`), never 0.
    U64 bit;
    /// Where an entity keeps it.
    U16 offset;
    /// The bytes to compare; 0 for a single child, which a new entity holds none of, and for a
    /// string, which it holds empty.
    U16 size;
    /// What a new entity holds there; null for a single child.
    void const* bytes;

    /// Whether `entity`, of the type, holds what a new one holds there.
    bool heldBy(Kiv::Entity const& entity) const {
      char const* const at = reinterpret_cast<char const*>(&entity) + offset;
      if (size != 0) return Kiv::sameBytes(at, bytes, size);
      if (attr->kind == Kind::text) return Kiv::valueAt<Kiv::String8>(at).empty();
      return !Kiv::valueAt<Ptr<Kiv::Entity>>(at);
    }
  };

  /// The attributes, the base's among them, that a creation record can name as holding what a new
  /// entity holds (`Attribute::namesInitial`), but for those beyond the reach of its mask. They are
  /// found once, for a new entity's adapter asks on each creation.
  std::span<NewHolding const> comparableWithNew() const { return comparableWithNew_; }
  /// The attributes, the base's among them, that change and are no constructor argument, in the
  /// order of the table: what a new adapter sends of its entity after the creation record.
  std::span<Attribute const* const> sentAfterCreation() const { return sentAfterCreation_; }

  using KivType::genericIf;
  Ptr<Kiv::GenericIf> genericIf_(PtrInterface* object, bool isConst) const override;
  Ptr<Kiv::GenericIf> genericIf(Kiv::String8 const& text, bool isConst) const override;
  /// Only for a type with a factory.
  Ptr<Kiv::GenericIf> genericIf(Kiv::GenericIf const* arguments, bool) const override;

  /// Only for a type that a directory can create.
  Ptr<Kiv::Entity> newEntity(Kiv::Name const& name, Kiv::Dir* dir) const override;
  /// Refuses a number that is no enumerator.
  Ptr<Kiv::Entity> newEntity(Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet, U32,
                             PtrInterface*) const override;

  void childAttrLogIs(Ptr<Kiv::KivAttr const> const& attr, Ptr<PtrInterface> const& child,
                      Ptr<Kiv::NboAttrLog::Out> const& out) const override;

 private:
  EntityDescription const& table_;
  std::vector<NewHolding> comparableWithNew_;
  std::vector<Attribute const*> sentAfterCreation_;
};

}  // namespace Qos::Pattern
