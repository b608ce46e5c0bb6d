#pragma once

#include <Qos/pattern/entity/EntityDescription.h>

#include <initializer_list>

namespace Qos::Pattern {

/// Base of the model's entities, and the behaviour of their members. For an attribute `foo`:
///
/// - Every accessor `foo` counts one access, whatever it finds; a const one counts none in a type
///   that sets `countsConstReads: false`.
/// - `fooIs` of a value that is already stored does nothing. Otherwise it stores, counts one change
///   and notifies `onFoo`. So does `fooDel` of something that is there.
/// - `fooIs` of a child that is there hands it the settable arguments and counts one change, but
///   notifies nothing. If another argument differs, a single child is replaced and a keyed one is
///   refused with a `Kiv::NameInUseException`.
/// - `newFoo` is only the creation step of `fooIs`. It neither counts nor notifies, so observers
///   and mirrors do not learn of it.
/// - A mutator that would store a structure with a field that its type refuses, such as a number
///   that names no enumerator, raises that type's range error first and changes nothing. It does
///   so for values, keys and arguments alike. An enumeration on its own is stored as it is.
/// - A removed child is detached, and lives on while anybody holds it.
class KIV_PUBLIC Entity : public Kiv::Entity {
 public:
  Kiv::KivType* fwkType() const override { return kivTable().constructor.type(); }
  Kiv::String8 attributeString(AttributeId id) const override;
  bool kivHasAttrLogInterface() const override { return true; }

  virtual EntityDescription const& kivTable() const = 0;

  /// While `parent` announces that a new single child of its attribute `id` has replaced another,
  /// on this thread, the child that it replaced; null otherwise. A change that waits to be sent
  /// can tell from it whether the place held a child that the peer knows.
  static Kiv::Entity const* replacedChild(Kiv::Entity const& parent, AttributeId id);
  /// While `parent` takes away a child of its attribute `id`, on this thread, from the moment that
  /// the child hears that it has left until the parent has told of it, that child; null otherwise.
  /// An observer of the child may put another in its place meanwhile, which a link then hears of
  /// before the removal.
  static Kiv::Entity const* leavingChild(Kiv::Entity const& parent, AttributeId id);
  /// Whether `parent` is announcing the entry of its attribute `id` under `key` right now, on this
  /// thread, as `fooNotify` does: an observer hears of the entry, which has not changed.
  static bool isAnnouncing(Kiv::Entity const& parent, AttributeId id, void const* key);

  /// An entity takes a slot of a pool for its size, with room for its first stream adapter before
  /// it, which costs no heap header.
  static void* operator new(std::size_t size);
  /// Gives the block back, unless the entity's adapter still stands in its room.
  static void operator delete(void* block, std::size_t size) noexcept;

  /// Tells the observers that the last reference has gone. When it has, and nothing has kept the
  /// entity as they heard it, dismantles the entity while it stands whole: an observer that takes a
  /// reference to it as it hears a child go keeps it alive, without the children, and the
  /// destructor then has nothing to take away. A host that calls it changes nothing of the entity.
  void zeroReferencesIs(bool on) override;

 protected:
  using Addresses = std::initializer_list<void const*>;

  explicit Entity(Kiv::Name name = {}) : Kiv::Entity(std::move(name)) {}

  /// The text of the key under which a collection holds it, for a child that its parent named
  /// later.
  Kiv::Name laterName() const override;

  // ---- What may be stored

  /// A structure is stored only if each of its fields holds what the field's type accepts, since
  /// every reader refuses it otherwise. A number or an enumeration on its own is kept as it is.
  static void checkStored(Kiv::ValueOps const& type, void const* value) {
    if (type.isStructure) type.check(value);
  }

  template <class T>
  static void checkStored(T const& value) {
    if constexpr (Kiv::StructureClass<T>) value.checkFields();
  }

  /// For the constructor of `type`: refuses the arguments that it was given as a mutator would.
  void checkArguments(EntityDescription const& type) const;

  // ---- Scalars

  template <class T>
  T& read(T& field) const {
    countAccess();
    return field;
  }

  /// `attr` is the scalar's row in the table of the type that declares it, and `call` does what
  /// its callback does.
  template <class T, class Call>
  void write(Attribute const& attr, T& field, T const& value, Call call) {
    prefetchRoom();
    if (field == value) return;
    checkStored(value);
    field = value;
    countChange();
    if (hasNotifiees()) deliverValue(attr.id, attr.callback, call);
  }

  /// Counts an access, not a change, and wraps.
  template <class T, class Call>
  T increment(Attribute const& attr, T& field, T delta, Call call) {
    T const value = field = read(field) + delta;
    if (delta && hasNotifiees()) deliverValue(attr.id, attr.callback, call);
    return value;
  }

  /// Delivers the attribute's callback, with the key if it has one, for an entry that has not
  /// changed.
  void announce(AttributeId id, void const* key = nullptr);

  // ---- Arrays

  template <class Array, class K, class V>
  void writeSlot(AttributeId id, Array& array, K key, V const& value) {
    if (array[key] == value) return;
    checkStored(value);
    array.exchange(key, value);
    entryChanged(id, &key);
  }

  template <class Array, class K>
  auto clearSlot(AttributeId id, Array& array, K key) {
    auto old = array.exchange(key, {});
    if (old != decltype(old)()) entryChanged(id, &key);
    return old;
  }

  // ---- Maps of values

  /// The entry, or null. Counts an access.
  Kiv::PtrInterface* lookUp(AttributeId id, void const* key) const;
  /// The same, counting nothing.
  Kiv::PtrInterface* member(AttributeId id, void const* key) const;
  void writeEntry(AttributeId id, void const* key, void const* value);
  Ptr<Kiv::PtrInterface> newEntry(AttributeId id, void const* key, void const* value);
  /// The removed entry, or null. A null key finds none.
  Ptr<Kiv::PtrInterface> removeEntry(AttributeId id, void const* key);

  // ---- Children

  Ptr<Kiv::Entity> writeChild(AttributeId id, Addresses arguments);
  Ptr<Kiv::Entity> newChild(AttributeId id, Addresses arguments);
  /// The removed child, or null. A single child has a null key.
  Ptr<Kiv::Entity> removeChild(AttributeId id, void const* key = nullptr);

  /// Calls `remove` with an iterator on each entry. Observers may change the collection meanwhile.
  template <class Collection, class Remove>
  void removeEach(Collection& collection, Remove remove) {
    Kiv::KeepAlive const self(*this);
    for (auto it = collection.begin(); it; ++it) remove(it);
  }

  /// For the destructor of `type`: runs its functions, then removes its children, which observers
  /// hear. Does nothing where the last reference has dismantled the entity already.
  void dismantle(EntityDescription const& type) noexcept;

 private:
  Attribute const& attribute(AttributeId id) const { return *kivTable().find(id); }
  void entryChanged(AttributeId id, void const* key);
  Ptr<Kiv::PtrInterface> insertEntry(Attribute const& attr, void const* key, void const* value);
  // A new child's constructor checks its arguments, as every generated one does and a hand-written
  // child type must; a present child is handed none of them unchecked.
  Ptr<Kiv::Entity> writeSingleChild(Attribute const& attr, Arguments arguments);
  Ptr<Kiv::Entity> writeKeyedChild(Attribute const& attr, Arguments arguments);
  static void checkChildArguments(Attribute const& attr, Arguments arguments);
  Ptr<Kiv::Entity> insertChild(Attribute const& attr, Arguments arguments);
  /// The steps of `insertChild` before and after the child goes into its map.
  Ptr<Kiv::Entity> constructChild(Attribute const& attr, Arguments arguments);
  void adoptChild(Attribute const& attr, Kiv::Entity& child, Kiv::PtrInterface* displaced);
  Ptr<Kiv::Entity> takeChild(Attribute const& attr, void const* key);
  Ptr<Kiv::Entity> takeAnyChild(EntityDescription const& type);
  void announceChild(Attribute const& attr, Kiv::Entity const& child);

  void appendStepsTo(Kiv::Entity const& child, std::string& path) const override;
  Kiv::Entity* follow(std::string_view& path) override;
  Ptr<Kiv::StreamAdapter> newAdapter(Kiv::Kiv_BitSet bits, U32 depth,
                                     Ptr<Kiv::NboAttrLog::Out> const& out,
                                     Kiv::PtrInterface* owner) override;
};

/// Base of the observers that have a callback for each attribute.
class KIV_PUBLIC Notifiee : public Kiv::Entity::NotifieeConst {
 protected:
  Notifiee() { hasCallbacksIs(true); }

  /// Must be false for every entity whose callbacks the class lacks, which `notifierIs` then
  /// takes as null.
  bool observes(Kiv::Entity const& entity) const override = 0;
};

}  // namespace Qos::Pattern
