#pragma once

// The table of an entity type. The generator fills one in for each; the engine reads it.

#include <Kiv/collection/DynArray.h>
#include <Kiv/entity/Entity.h>
#include <Qos/pattern/value/TypeDescription.h>

#include <bit>

namespace Kiv {
class GenericIf;
}

namespace Qos::Pattern {

class Adapter;
class Entity;

/// The addresses of a call's arguments, in order.
using Arguments = void const* const*;

/// One argument of an entity's constructor.
struct Argument {
  char const* name;
  /// Of the attribute that it fills.
  AttributeId id;
  Kiv::ValueOps const* ops;
  /// Where an entity keeps it. Counts no access.
  void const* (*address)(Kiv::Entity const& entity);
  /// Calls its setter; null for the name and for a constant.
  void (*set)(Kiv::Entity& entity, void const* value) = nullptr;

  bool isName() const { return id == Kiv::RuntimeId::name; }
  /// Reads it as its accessor would.
  void const* read(Kiv::Entity const& entity) const {
    if (!isName()) entity.countAccess();
    return address(entity);
  }
};

/// What a parent must know of its child's type, which may be a platform's.
struct Constructor {
  static constexpr std::size_t mostArguments = 8;

  Kiv::KivType* (*type)();
  std::span<Argument const> arguments;
};

/// The constructor arguments that a caller gives: a view of the constructor's, which skips those
/// that the caller leaves out.
class ArgumentList {
 public:
  class Iterator {
   public:
    Iterator(Argument const* at, Argument const* end, unsigned omitted)
        : at_(at), end_(end), omitted_(omitted) {
      if (omitted_) skipOmitted();
    }

    Argument const* operator*() const { return at_; }
    Iterator& operator++() {
      ++at_;
      omitted_ >>= 1;
      if (omitted_) skipOmitted();
      return *this;
    }
    bool operator==(Iterator const& other) const { return at_ == other.at_; }

   private:
    void skipOmitted() {
      for (; at_ != end_ && (omitted_ & 1); omitted_ >>= 1) ++at_;
    }

    Argument const* at_;
    Argument const* end_;
    /// Bit 0 stands for `at_`.
    unsigned omitted_;
  };

  /// All of them but those whose bit is set in `omitted`.
  explicit ArgumentList(Constructor const& constructor, U8 omitted = 0)
      : first_(constructor.arguments.data()),
        end_(first_ + constructor.arguments.size()),
        omitted_(omitted & ((1U << constructor.arguments.size()) - 1)) {}

  std::size_t size() const {
    return static_cast<std::size_t>(end_ - first_) - static_cast<unsigned>(std::popcount(omitted_));
  }
  Argument const& operator[](std::size_t position) const {
    if (!omitted_) return first_[position];
    Iterator at = begin();
    while (position-- > 0) ++at;
    return **at;
  }
  Iterator begin() const { return {first_, end_, omitted_}; }
  Iterator end() const { return {end_, end_, 0}; }

 private:
  Argument const* first_;
  Argument const* end_;
  unsigned omitted_;
};

enum class Kind : U8 {
  // These never change.
  constant,
  typeConstant,
  function,
  // These hold one thing.
  argument,
  scalar,
  /// A scalar that is streamed in pieces.
  text,
  child,
  // These have a key.
  array,
  references,
  map,
  children,
};

struct Attribute {
  AttributeId id;
  char const* name;
  Kind kind;
  /// Its bit in a FlowOut.
  U8 bit = 0;
  /// Where an entity keeps it.
  U16 offset = 0;
  /// The type of its value, or of each of its values.
  Kiv::ValueOps const* value = nullptr;
  void const* constantValue = nullptr;
  /// What a new entity holds, if the model gives it; otherwise the type's default.
  void const* initial = nullptr;
  /// Whether a number from the log is held to its range.
  bool checkedOnLog = true;
  bool runsOnDestruction = false;

  // ---- With a key

  Kiv::ValueOps const* key = nullptr;
  /// The child's attribute or the value's field that is the key; null if neither is.
  char const* keyName = nullptr;
  /// What a reflective operation calls a missing key.
  char const* indexName = nullptr;
  bool ordered = false;
  /// Whether the log refuses a key that is no enumerator.
  bool strictKey = false;
  /// Whether a map's adapter counts an access for each changed entry that it looks up to write,
  /// at once or later; otherwise it counts one only for those that it writes later.
  bool countsLookup = false;
  /// The number of an array's slots.
  U8 slots = 0;
  /// The address of a slot's value; for references, the entity or null.
  void const* (*slot)(void const* array, U8 index) = nullptr;
  Kiv::MapEntryGeneric* (*newEntry)(void const* key, void const* value) = nullptr;
  /// For a map keyed by a field: the key within a value.
  void (*keyOfValue)(void* key, void const* value) = nullptr;

  // ---- With entities

  Constructor const* child = nullptr;
  /// A bit for each of the child's constructor arguments that the parent supplies.
  U8 omitted = 0;
  /// The key's place among the others.
  U8 keyPosition = 0;
  /// Whether a transaction marks the child itself, and not its adapter.
  bool marksChild = false;
  /// Whether a handle may create the child from its key alone, as well as from an argument list.
  bool keyAlone = false;
  /// How often a transaction marker on a single child reads it from the parent, or each pass of a
  /// marker over children under a key or a map's entries reads them. With 0: a single child once,
  /// and once more when there is one; a collection twice a pass, as the pass begins and as it ends.
  U8 transactionReads = 0;
  Kiv::Entity* (*construct)(Entity& parent, Arguments arguments) = nullptr;
  /// Hands a new child what it takes from its parent through a setter; mostly null.
  void (*feed)(Entity& parent, Kiv::Entity& child) = nullptr;

  // ---- The generated members. Going through them reaches a subclass's overrides.

  /// `fooIs`, or the function. The arguments of an array or a map are the key and the value.
  Ptr<Kiv::Entity> (*set)(Entity& entity, Arguments arguments) = nullptr;
  /// `fooIs` of the value at `value`, for a scalar or an argument that changes: what `set` does,
  /// with no list of arguments to unpack and no entity to return.
  void (*setValue)(Entity& entity, void const* value) = nullptr;
  /// `fooDel`.
  Ptr<Kiv::Entity> (*remove)(Entity& entity, void const* key) = nullptr;
  /// `fooDelAll` of children.
  void (*removeAll)(Entity& entity) = nullptr;
  /// `fooNotify`; null unless it is virtual.
  void (*notify)(Entity& entity, void const* key) = nullptr;
  /// A notifiee's `onFoo`.
  void (*callback)(Kiv::PtrInterface::NotifieeConst& notifiee, void const* key) = nullptr;
  /// A stream adapter's `onFoo`.
  void (*flowOut)(Adapter& adapter, void const* key) = nullptr;
  /// A stream adapter's `kivFooAttr`.
  Kiv::KivAttr const* const* descriptor = nullptr;

  bool changes() const { return kind >= Kind::argument; }
  /// Whether a FlowOut sends it on its own: it changes, and is no constructor argument, which
  /// travels in its entity's creation record.
  bool flowsOut() const { return kind > Kind::argument; }
  bool isKeyed() const { return kind >= Kind::array; }
  bool isArray() const { return kind == Kind::array || kind == Kind::references; }
  /// Whether it keeps its entries in a `Kiv::MapGeneric`.
  bool isMap() const { return kind >= Kind::map; }
  bool ownsChildren() const { return kind == Kind::child || kind == Kind::children; }
  /// Whether `held`, a value of a scalar or a string, is what a new entity holds, as far as the
  /// value's bytes can tell: a double is new as 0, though not as -0, which equals it, and a string
  /// that the model gives a default never is.
  bool isNew(void const* held) const {
    switch (kind) {
      case Kind::scalar:
        return value->defaultBytes &&
               Kiv::sameBytes(held, initial ? initial : value->defaultBytes, value->size);
      case Kind::text: return !initial && Kiv::valueAt<Kiv::String8>(held).empty();
      default: return false;
    }
  }
  ArgumentList childArguments() const { return ArgumentList(*child, omitted); }
};

/// Where a stream adapter's class keeps the runtime's descriptor of an attribute.
struct KeptDescriptor {
  char const* name;
  Kiv::KivAttr const** slot;
};

struct EntityDescription {
  /// Walks the base's attributes, then the type's own.
  class Iterator {
   public:
    Iterator(EntityDescription const& type, Attribute const* at) : type_(&type), at_(at) {}

    Attribute const& operator*() const { return *at_; }
    Iterator& operator++() {
      bool const leavesBase = type_->base && at_ == &type_->base->attributes.back();
      at_ = leavesBase ? type_->attributes.data() : at_ + 1;
      done_ = !leavesBase && at_ == type_->attributes.data() + type_->attributes.size();
      return *this;
    }
    bool operator==(std::nullptr_t) const { return done_; }

   private:
    EntityDescription const* type_;
    Attribute const* at_;
    bool done_ = false;
  };

  TypeDescription type;
  /// Has no base itself.
  EntityDescription const* base = nullptr;
  U32 size;
  AttributeId firstId;
  /// Its own, in the order of their ids, which have no gap. There is at least one.
  std::span<Attribute const> attributes;
  Constructor constructor;
  /// The argument under which a collection of its unit holds it; null if none does.
  Argument const* key = nullptr;
  bool hasFactory = false;
  bool inDirectory = false;
  bool hasVirtualMutators = false;
  /// Whether a host's class may override a mutator of this type's attributes or of its base's.
  bool mutatorsMayBeOverridden = false;
  /// Whether an attribute of references may name an entity of this type.
  bool namedByReferences = false;
  std::span<KeptDescriptor const> keptDescriptors = {};

  Kiv::Entity* (*construct)(Arguments arguments);
  Kiv::GenericIf* (*makeHandle)(Kiv::PtrInterface* object, bool isConst);
  Kiv::StreamAdapter* (*makeAdapter)(Kiv::Kiv_BitSet bits, Entity& entity, U32 depth,
                                     Ptr<Kiv::NboAttrLog::Out> const& out,
                                     Kiv::PtrInterface* owner);
  void (*forcePointerAccess)();

  Iterator begin() const { return {*this, (base ? base : this)->attributes.data()}; }
  std::nullptr_t end() const { return nullptr; }

  /// Null if the id is neither the type's nor its base's.
  Attribute const* find(AttributeId id) const {
    auto const index = static_cast<U32>(id) - static_cast<U32>(firstId);
    if (index < attributes.size()) {
      Attribute const* const found = &attributes[index];
      // A row of a table that has one is never null, which spares the caller its test.
      if (!found) __builtin_unreachable();
      return found;
    }
    return base ? base->find(id) : nullptr;
  }
};

}  // namespace Qos::Pattern
