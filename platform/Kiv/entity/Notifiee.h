#pragma once

#include <Kiv/collection/ChainRaw.h>
#include <Kiv/core/Ptr.h>

namespace Kiv {

class Entity;
class SnapshotIterator;

/// The flag word of a notifiee. `StreamAdapter::Flag` names the bits that a stream adapter uses.
class Kiv_BitSet {
 public:
  /// The bits that one notifiee may hand on to another; the others are its own.
  static constexpr U32 notificationBitMask() { return 0xFA8FFFFF; }

  constexpr Kiv_BitSet(U32 bits = 0) : bits_(bits) {}

  constexpr U32 bits() const { return bits_; }
  constexpr bool hasAny(U32 mask) const { return bits_ & mask; }
  constexpr void bitsIs(U32 mask, bool on) { bits_ = on ? bits_ | mask : bits_ & ~mask; }

  /// Takes over the notification bits of `other`.
  constexpr void notificationFlagsIs(Kiv_BitSet other) {
    bits_ = (bits_ & ~notificationBitMask()) | (other.bits_ & notificationBitMask());
  }

  constexpr bool operator==(Kiv_BitSet const&) const = default;

 private:
  U32 bits_;
};

/// Observes one entity, its notifier. It hears changes while it is both bound and registered.
///
/// It keeps its notifier alive unless it is weak. A weak one that outlives its notifier hears the
/// destructor's removals and is then unbound. The notifier holds no reference to it, and it may be
/// destroyed at any time, even by a callback; but one that no `Ptr` owns must not destroy itself
/// and then throw.
class KIV_PUBLIC PtrInterface::NotifieeConst : public PtrInterface {
 public:
  using Kiv_BitSet = Kiv::Kiv_BitSet;

  /// The flag with which relays and stream adapters start.
  static constexpr U32 outputEnabledFlag = 0x04000000;

  NotifieeConst() = default;
  ~NotifieeConst() override {
    if (wasInSnapshotUnheld_ || notifier_) leave();
  }

  /// Null while it is unbound. Takes no reference.
  Entity* rawNotifier() const { return notifier_; }
  /// Binds to an entity of a type that it observes. Anything else counts as null and unbinds: an
  /// entity of another type, or an object that is no entity. Either way the notifiee stays
  /// registered or not as it was; the notifier that it has already changes nothing.
  virtual void notifierIs(Ptr<PtrInterface const> const& notifier);
  /// The notifier's name, or "".
  virtual String8 name() const;

  bool isRegisteredNotifiee() const { return registered_; }
  virtual void isRegisteredNotifieeIs(bool registered) const;

  bool isWeakReference() const { return weak_; }
  void isWeakReferenceIs(bool weak);

  /// Switching off deregisters; switching on registers again what was registered before.
  void hasNotificationActiveIs(bool on) override;
  /// Enters or leaves the zombie state, in which the notifiee is marked for deletion.
  virtual void kivDoZombieReactors(bool zombie);

  Kiv_BitSet kiv_bitSet() const { return flags_; }
  void kiv_bitSetIs(Kiv_BitSet flags) { flags_ = flags; }

  /// The object for which this one listens, or null.
  virtual NotifieeConst* kivRawReactor() const;
  Ptr<NotifieeConst> kivReactor() const { return kivRawReactor(); }
  virtual bool isStreamAdapter() const;

  /// How a notifiee without a callback for each attribute hears a change. `key` points to the key
  /// of a collection's entry and is otherwise null. By default it calls `onAttribute`.
  virtual void onChange(AttributeId id, void const* key);
  virtual void onAttribute(AttributeId id);
  /// The notifier's last reference has gone. A notifiee may keep it alive from here by taking a
  /// reference; those registered after it then hear this only when the last reference goes after
  /// all, unless they are links' adapters, which all hear it each time.
  virtual void onZeroReferences();
  /// When it hears that: those that may keep the notifier hear it first, those that need to know
  /// whether one kept it next, and all others last.
  enum class LastReferenceRound { mayKeep, asksIfKept, last };
  virtual LastReferenceRound lastReferenceRound() const { return LastReferenceRound::last; }
  /// A callback for `id` has thrown; `std::current_exception` tells what. By default the exception
  /// is dropped. One that leaves this member leaves the mutator.
  virtual void onNotificationException(AttributeId id);

 protected:
  /// Whether this class observes entities of that type.
  virtual bool observes(Entity const& entity) const;
  /// As `notifierIs`, for an entity that is known to fit.
  void bind(Entity* entity);
  /// For a stream adapter's constructor, while it is unbound and unregistered: binds it to an
  /// entity that is known to fit and registers it, weak if asked, as `isWeakReferenceIs`,
  /// `isRegisteredNotifieeIs(true)` and `bind` would one after the other.
  void bindNewStreamAdapter(Entity& entity, bool weak);
  /// Enters or leaves the zombie state as one that stops hearing while it is a zombie, and
  /// registers again as it was when it comes back; for a subclass's `kivDoZombieReactors`.
  void silentZombieIs(bool zombie);
  /// The notifier is being destroyed and has just unbound this notifiee.
  virtual void onUnbound();
  /// For a subclass that has the callbacks of its notifier's type, in place of `onChange`.
  void hasCallbacksIs(bool has) { hasCallbacks_ = has; }
  /// For a subclass without callbacks whose `onChange` of a value, such as a scalar's, runs none of
  /// an observer's code, so that neither it nor its notifier can go meanwhile: the mutator of one
  /// value then tells it without keeping the two alive, as `Entity::deliverValue` says.
  void toldOfValuesUnheldIs(bool unheld) { toldOfValuesUnheld_ = unheld; }
  /// For a stream adapter whose `receive` asks for the hold of each record itself, before anything
  /// that may run an observer's code, as `StreamAdapter::BasicApplying` says.
  void holdsRecordsLateIs(bool late) { holdsRecordsLate_ = late; }
  bool holdsRecordsLate() const { return holdsRecordsLate_; }

  // A change reads the flags, the link, the notifier and the bits that follow, next to the
  // reference count: the flags fill the count's word, and the bits leave room for a subclass's
  // first small field, so that a stream adapter ends where its entity begins, in few lines.
  Kiv_BitSet flags_;

 private:
  friend class Kiv::Entity;
  friend class Kiv::SnapshotIterator;
  friend class ChainRaw<NotifieeConst>;

  /// Remembers, while notification is off, whether the notifiee was registered.
  static constexpr U32 wasRegisteredFlag = 0x00080000;

  void link() const;
  void unlink() const;
  /// For the destructor of one that is bound or was in a snapshot.
  void leave();

  /// The next of the notifier's notifiees.
  NotifieeConst* nextInChain_ = nullptr;
  Entity* notifier_ = nullptr;
  mutable bool registered_ : 1 = false;
  bool weak_ : 1 = false;
  bool hasCallbacks_ : 1 = false;
  bool toldOfValuesUnheld_ : 1 = false;
  bool holdsRecordsLate_ : 1 = false;
  /// A snapshot cannot hold a notifiee that no reference owns, so that one must leave it.
  bool wasInSnapshotUnheld_ : 1 = false;
};

}  // namespace Kiv
