#pragma once

#include <Kiv/reflect/List.h>
#include <Kiv/reflect/ValueHandle.h>
#include <Qos/pattern/value/ValueDescription.h>

namespace Qos::Pattern {

/// The operations of a handle on a bounded number or a structure: its fields, its constants, its
/// hash and the equality test.
class KIV_PUBLIC ValueOperations : public Kiv::GenericIfValue {
 public:
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value) override;

 protected:
  using GenericIfValue::GenericIfValue;

 private:
  Ptr<GenericIf> numberOp(Kiv::Field const& field, AttributeOp const& op, GenericIf const* index,
                          GenericIf const* value);
  Ptr<GenericIf> readOnlyOp(char const* name, Kiv::ValueOps const& type, void const* value,
                            AttributeOp const& op, GenericIf const* index) const;
};

template <class T>
using ValueHandle = Kiv::ValueHandle<T, ValueOperations>;

/// The type object of a bounded number or a structure.
class KIV_PUBLIC ValueType : public Kiv::ValueType {
 public:
  explicit ValueType(ValueDescription const& table);

  ValueDescription const& table() const { return table_; }

  using Kiv::ValueType::genericIf;
  /// An empty list gives the default value.
  Ptr<Kiv::GenericIf> genericIf(Kiv::GenericIf const* arguments, bool) const override;

 private:
  ValueDescription const& table_;
};

}  // namespace Qos::Pattern
