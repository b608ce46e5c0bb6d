#include <Kiv/reflect/ValueHandle.h>

namespace Kiv {

void* GenericIfValue::voidPtrIs(Ptr<KivType const> const& wanted) const {
  if (wanted != type_) throwTypeException(type_->name());
  return address_;
}

String8 GenericIfValue::strRep() const { return strepAt(ops_, address_); }

Ptr<GenericIf> GenericIfValue::clone() { return type()->genericIf(address_, isConst()); }

Ptr<GenericIf> GenericIfValue::fieldOp(Field const& field, void* value, AttributeOp const& op,
                                       GenericIf const* index, GenericIf const* operand) const {
  if (index) throwBadIndexAttrException(field.name);
  if (op.opId == AttributeOp::get) return field.ops->type()->genericIf(field.in(value), isConst());
  if (op.opId != AttributeOp::set || !field.isSettable) {
    throwOpNotSupportedException(field.name, op.opId);
  }
  field.ops->assign(field.in(value), unwrap(operand, field.ops->type(), field.name));
  return nullptr;
}

AttributeId GenericIfEnum::attributeId(String8 name) const {
  if (name != "value") throwUnknownAttrException(name);
  return valueId;
}

String8 GenericIfEnum::attributeString(AttributeId id) const {
  return id == valueId ? "value" : "";
}

Ptr<GenericIf> GenericIfEnum::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const&,
                                          Ptr<GenericIf> const&) {
  if (op.attributeId != valueId) throwUnknownAttrException(type()->name());
  return type()->genericIf(address_, false);
}

Ptr<GenericIf> ValueType::genericIf(void const* value, bool isConst) const {
  return makeHandle_(value, isConst);
}

Ptr<GenericIf> ValueType::genericIf(String8 const& text, bool isConst) const {
  AnyValue value(ops_);
  Text::Iterator it = text.begin();
  ops_.parse(value.address(), it, text.end());
  Text::needEnd(text, it);
  return makeHandle_(value.address(), isConst);
}

}  // namespace Kiv
