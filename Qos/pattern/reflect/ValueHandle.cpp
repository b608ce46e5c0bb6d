/*
 * Answers reflective operations on bounded numbers and structures, and builds such values from
 * argument lists. The description held by the type object steers both. An operation is matched
 * against the fields, then the constants, the hash and equality, and whatever is left goes to
 * GenericIf. A number is changed through a checked copy, a structure's field in place.
 */
#include <Qos/pattern/reflect/ArgumentReader.h>
#include <Qos/pattern/reflect/TypeObject.h>
#include <Qos/pattern/reflect/ValueHandle.h>

namespace Qos::Pattern {
namespace {

using Kiv::GenericIf;
using AttributeOp = GenericIf::AttributeOp;

/// A function of a value is read with an empty argument list in place of the index.
void checkCall(char const* name, AttributeOp const& op, GenericIf const* arguments) {
  if (op.opId != AttributeOp::get) GenericIf::throwOpNotSupportedException(name, op.opId);
  ArgumentReader(arguments).finish(name);
}

}  // namespace

Ptr<GenericIf> ValueOperations::attributeOp(AttributeOp const& op,
                                            Ptr<GenericIf const> const& index,
                                            Ptr<GenericIf> const& value) {
  refuseChangeIfConst(op);
  ValueDescription const& table = static_cast<ValueType const*>(type())->table();
  // Needs at least one field in the table. A number's constants and identity hash are read with
  // the operations of this first field.
  Kiv::ValueOps const& numberType = *table.structure.fields.front().ops;
  AttributeId const id = op.attributeId;

  if (Kiv::Field const* const field = table.structure.field(id)) {
    return table.isNumber ? numberOp(*field, op, index.ptr(), value.ptr())
                          : fieldOp(*field, address_, op, index.ptr(), value.ptr());
  }
  if (Constant const* const constant = table.constant(id)) {
    if (table.isNumber) {
      return readOnlyOp(constant->name, numberType, constant->value, op, index.ptr());
    }
    checkCall(constant->name, op, index.ptr());
    return type()->genericIf(constant->value, isConst());
  }
  if (table.hash != Hash::none && id == table.hashId()) {
    // An identity hash is the value itself, so its own storage is read as the number.
    if (table.hash == Hash::identity) {
      return readOnlyOp("hash", numberType, address_, op, index.ptr());
    }
    checkCall("hash", op, index.ptr());
    return result(ops_.hash(address_));
  }
  // Equality has no attribute of its own: it comes as id 0, with the other operand in `index`.
  if (table.hasEqualityOp && id == 0 && op.opId == AttributeOp::equals) {
    return result(ops_.equal(address_, unwrap(index.ptr(), type(), "kivOpArg")));
  }
  return GenericIf::attributeOp(op, index, value);
}

Ptr<GenericIf> ValueOperations::numberOp(Kiv::Field const& field, AttributeOp const& op,
                                         GenericIf const* index, GenericIf const* value) {
  // The operation works on a copy, so that a refused number is never held.
  Kiv::AnyValue copy(ops_, address_);
  Ptr<GenericIf> answer = fieldOp(field, copy.address(), op, index, value);
  // A plain read leaves the copy equal and skips both steps. After a change, check() comes before
  // assign(), so a throw leaves the held value as it was.
  if (!ops_.equal(copy.address(), address_)) {
    ops_.check(copy.address());
    ops_.assign(address_, copy.address());
  }
  return answer;
}

Ptr<GenericIf> ValueOperations::readOnlyOp(char const* name, Kiv::ValueOps const& type,
                                           void const* value, AttributeOp const& op,
                                           GenericIf const* index) const {
  // Presents the entire value as a single field, so that fieldOp serves constants and hashes too.
  Kiv::Field const whole{name, &type, 0, false, false};
  return fieldOp(whole, const_cast<void*>(value), op, index, nullptr);
}

ValueType::ValueType(ValueDescription const& table)
    : Kiv::ValueType(table.type.name, *table.ops, table.makeHandle,
                     table.base ? typeObject(*table.base) : nullptr),
      table_(table) {}

Ptr<GenericIf> ValueType::genericIf(GenericIf const* arguments, bool) const {
  ArgumentReader reader(arguments);
  Kiv::AnyValue value(ops());
  if (!reader.empty()) {
    for (Kiv::Field const& field : table_.structure.fields) {
      // Takes no argument and keeps its default: with three fields of which the second is skipped,
      // two arguments fill the first and third.
      if (!field.isArgument) continue;
      field.ops->assign(field.in(value.address()), reader.next(*field.ops, field.name));
    }
    reader.finish(table_.type.name);
    // Runs once every argument is in place, so the value is judged as a whole. The default value
    // from an empty list is not checked.
    ops().check(value.address());
  }
  return genericIf(value.address(), false);
}

}  // namespace Qos::Pattern
