/*
 * Supplies what handles share: attribute lookup through `type()`, refusals for operations that a
 * derived handle does not take over, and iterator steps that forward to the cursor. The base
 * versions of `attributeOp` and the two iterator makers always throw. The iterator steps treat a
 * null cursor as the end.
 */
#include <Kiv/reflect/GenericIf.h>

namespace Kiv {

using Iterator = GenericIf::AttributeIteratorConst;

AttributeId GenericIf::attributeId(String8 name) const {
  Ptr<KivAttr const> const attr = type()->attr(name);
  if (!attr) throwUnknownAttrException(type()->name() + " has no attribute " + name);
  return attr->id();
}

String8 GenericIf::attributeString(AttributeId id) const {
  Ptr<KivAttr const> const attr = type()->attrWithId(id);
  return attr ? attr->name() : Name();
}

Ptr<GenericIf> GenericIf::cloneOf(void const* value, bool isConst, void*& copy) const {
  return type()->genericIfWithCopy(value, isConst, copy);
}

// Constness is checked first: on a const handle `set` (128) raises a `ConstException`, while `get`
// (0) goes on to the `UnknownAttrException`.
Ptr<GenericIf> GenericIf::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const&,
                                      Ptr<GenericIf> const&) {
  refuseChangeIfConst(op);
  throwUnknownAttrException(type()->name());
}

// An empty name means that the type lacks the id; a known attribute that gets here cannot be
// iterated, which is a different exception.
Iterator GenericIf::attributeIteratorConst(AttributeId id) const {
  String8 const name = attributeString(id);
  if (name.empty()) throwUnknownAttrException(type()->name());
  throwBadIndexAttrException(name);
}

// The qualified call skips overrides, so a handle that overrides only the unkeyed form refuses a
// key instead of starting at the first entry.
Iterator GenericIf::attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const&) const {
  return GenericIf::attributeIteratorConst(id);
}

bool GenericIf::attributeIterator_nonNull(Iterator const& it) const {
  return it.cursor && !it.cursor->atEnd();
}

// The object is const if either this handle or the iterator's own is.
Ptr<GenericIf> GenericIf::attributeIterator_iterObj(Iterator const& it) const {
  return attributeIterator_nonNull(it) ? it.cursor->object(isConst_ || it.handle->isConst())
                                       : nullptr;
}

Ptr<GenericIf> GenericIf::attributeIterator_iterKey(Iterator const& it) const {
  return attributeIterator_nonNull(it) ? it.cursor->key() : nullptr;
}

// The cursor is shared, so this moves every copy of the iterator too, although `it` is const.
Ptr<GenericIf> GenericIf::attributeIterator_iterInc(Iterator const& it) const {
  if (attributeIterator_nonNull(it)) it.cursor->advance();
  return nullptr;
}

Iterator GenericIf::attributeIterator_iterClone(Iterator const& it) const {
  return {it.handle, it.attributeId, it.cursor ? it.cursor->clone() : nullptr};
}

// Other copies keep the cursor; this iterator now counts as at its end.
void GenericIf::attributeIterator_iterDel(Iterator& it) const { it.cursor = nullptr; }

void GenericIf::throwConstException(String8 const& text) { throw ConstException(text); }
void GenericIf::throwTypeException(String8 const& name) { throw TypeException(name); }
void GenericIf::throwUnknownArgException(String8 const& name) { throw UnknownArgException(name); }
void GenericIf::throwUnknownAttrException(String8 const& name) { throw UnknownAttrException(name); }

void GenericIf::throwBadIndexAttrException(String8 const& name) {
  throw BadIndexAttrException(name);
}

void GenericIf::throwOpNotSupportedException(String8 const& name, int code, bool) {
  throw OpNotSupportedException(name, code);
}

}  // namespace Kiv
