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
  /// The attributes, the base's among them, that change and are no constructor argument, in the
  /// order of the table: what a new adapter sends of its entity after the creation record.
  std::span<Attribute const* const> sentAfterCreation() const { return sentAfterCreation_; }
  /// Those of them that hold a single child.
  std::span<Attribute const* const> singleChildren() const { return singleChildren_; }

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
  std::vector<Attribute const*> sentAfterCreation_;
  std::vector<Attribute const*> singleChildren_;
};

}  // namespace Qos::Pattern
