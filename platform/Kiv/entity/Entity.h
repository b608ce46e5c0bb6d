#pragma once

#include <Kiv/core/Bytes.h>
#include <Kiv/entity/Notifiee.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace Kiv {

class KivAttr;
class StreamAdapter;
namespace NboAttrLog {
class Out;
}

/// A counted object with a name, a parent and observers. A tree of entities belongs to one thread
/// at a time.
class KIV_PUBLIC Entity : public PtrInterface {
 public:
  class NotifieeConst;
  using KivNboAttrLogSa = StreamAdapter;

  static KivType* _fwkType();
  KivType* fwkType() const override;

  virtual Name const& name() const;
  /// A placeholder for a name that the entity works out from its other state, with `laterName`,
  /// when it is first asked. It is no entity's name.
  static Name const& namedLater();

  /// Null while it is detached. A child does not keep its parent alive.
  Ptr<Entity const> parent() const { return parent_; }
  Ptr<Entity> parent() { return parent_; }
  /// For the parent's use. Observers hear `onParent`; nothing is counted.
  void parentIs(Entity* parent);
  /// The same for a parent that does not hold it: the link is cleared when that parent goes.
  void looseParentIs(Entity& parent);
  /// The parent's attribute that holds it, or held it last; 0 if none ever did.
  AttributeId parentAttrId() const { return parentAttrId_; }
  void parentAttrIdIs(AttributeId id) {
    // It is stored in 16 bits, which leave room for the state of the entity's adapter room.
    if (id != static_cast<std::int16_t>(id)) [[unlikely]]
      throwRangeException("an attribute id beyond 16 bits");
    parentAttrId_ = static_cast<std::int16_t>(id);
  }
  Ptr<KivAttr const> parentAttr() const;

  /// The path from the top of its tree, such as "/qos/config/intfConfig/'Ethernet1'". In each step
  /// '/' is written as %2F and '%' as %25.
  String8 fullName() const;
  /// The entity at a path below this one, or null.
  Ptr<Entity> lookup(std::string_view path);

  /// Changes made through mutators, and reads made through accessors. Both wrap.
  U32 changeCount() const { return changeCount_; }
  U32 accessCount() const { return accessCount_; }
  void countAccess() const { ++accessCount_; }

  /// The attribute's name; empty for an id that the type does not have.
  virtual String8 attributeString(AttributeId id) const;

  /// The number of registered notifiees.
  U32 notifieeCount() const;
  /// Delivers `onZeroReferences`.
  void zeroReferencesIs(bool) override;

  /// Whether it can be streamed.
  virtual bool kivHasAttrLogInterface() const;
  /// Its adapter on that log, or null. For a null log, an adapter that has none or that a peer
  /// knows.
  Ptr<KivNboAttrLogSa> kivNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const;
  /// Another of its adapters that a peer knows and that has the owner of `adapter`, or null.
  Ptr<KivNboAttrLogSa> kivNboAttrLogSaForMsgChannel(Ptr<KivNboAttrLogSa> const& adapter) const;
  /// Attaches an adapter to the log, or gives the one there the new bits. The entity does not hold
  /// it; the log does, once the adapter has an entity id.
  ValidPtr<KivNboAttrLogSa> kivNboAttrLogSaIs(Kiv_BitSet bits, U32 depth,
                                              Ptr<NboAttrLog::Out> const& out, PtrInterface* owner);
  /// The same for a caller that has just looked for the adapter on `out`, which is not null:
  /// `present` is what `adapterOn(*out)` found.
  ValidPtr<KivNboAttrLogSa> kivNboAttrLogSaIs(Kiv_BitSet bits, U32 depth,
                                              Ptr<NboAttrLog::Out> const& out, PtrInterface* owner,
                                              KivNboAttrLogSa* present);
  /// Takes its adapter off that log and returns it; null if there is none.
  Ptr<KivNboAttrLogSa> kivNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out);
  /// As `kivNboAttrLogSa` for a log that exists, without taking references.
  KivNboAttrLogSa* adapterOn(NboAttrLog::Out const& out) const;
  /// Its adapter, other than `besides`, on a log where this end mirrors it and may write; null if
  /// there is none.
  KivNboAttrLogSa* writableMirrorAdapter(KivNboAttrLogSa const& besides) const;
  /// Its adapter on a log that has mounted it as the root of a mirror and stands; null if there
  /// is none.
  KivNboAttrLogSa* mirrorRootAdapter() const;

 protected:
  /// Calls one attribute's callback on a notifiee that has the callbacks of this type.
  using Callback = void (*)(PtrInterface::NotifieeConst& notifiee, void const* key);

  explicit Entity(Name name = {}) : room_(roomOnMaking(this)), name_(std::move(name)) {}
  ~Entity() override;

  void countChange() { ++changeCount_; }
  /// The bytes of a stream adapter that stands in the room before an entity, as `AdapterRoom` has
  /// them.
  static constexpr std::size_t roomAdapterBytes = sizeof(void*) == 8 ? 72 : 56;
  /// Asks for the cache line on which the adapter in the entity's room begins, if it has one: a
  /// change reads it once it has read the entity, and the two loads then overlap. Asking costs no
  /// more where there is none.
  void prefetchRoom() const {
    __builtin_prefetch(reinterpret_cast<char const*>(this) - roomAdapterBytes, 1);
  }
  bool hasNotifiees() const {
    PtrInterface::NotifieeConst const* const first = notifiees_.front();
    return first && first->registered_;
  }

  /// Tells the notifiees that are registered now of a change: stream adapters first, then the
  /// others in the order of their registration. A callback's exception goes to its own notifiee.
  ///
  /// The usual case is told here, within the mutator: a single notifiee, such as a stream adapter,
  /// with counts that plain stores keep, of a type that has callbacks. Every other goes to
  /// `deliverElsewhere`, which tells it in just the same way.
  [[gnu::always_inline]] void deliver(AttributeId id, void const* key, Callback callback) {
    if (!callback) [[unlikely]]
      return deliverElsewhere(id, key, callback);
    deliver(id, key, callback,
            [callback, key](PtrInterface::NotifieeConst& notifiee) { callback(notifiee, key); });
  }
  /// The same, where the caller knows the callback: `call(notifiee)` does what `callback` does,
  /// without a call through a pointer.
  template <class Call>
  [[gnu::always_inline]] void deliver(AttributeId id, void const* key, Callback callback,
                                      Call call) {
    deliverTo(id, key, callback, call, false);
  }
  /// `deliver` of a change of one value, without a key, that a mutator has just stored. A single
  /// notifiee that is told of values unheld (`toldOfValuesUnheldIs`), such as a stream adapter,
  /// runs no observer's code as it hears it, and nothing can let it or the entity go meanwhile: it
  /// is told without the references that keep the two alive across a callback. Only an exception
  /// that it hands to `onNotificationException` takes them.
  template <class Call>
  [[gnu::always_inline]] void deliverValue(AttributeId id, Callback callback, Call call) {
    deliverTo(id, nullptr, callback, call, true);
  }

 private:
  /// `deliver`, and with `ofValue` `deliverValue`.
  template <class Call>
  [[gnu::always_inline]] void deliverTo(AttributeId id, void const* key, Callback callback,
                                        Call call, bool ofValue) {
    PtrInterface::NotifieeConst* const only = notifiees_.front();
    if (!only || !only->registered_ || notifiees_.next(*only)) [[unlikely]]
      return deliverElsewhere(id, key, callback);
    if (tookAwaitedEcho(*only, id)) return;
    if (ofValue && only->toldOfValuesUnheld_) {
      try {
        CallbackUnderWay const underWay;
        only->onChange(id, nullptr);
      } catch (...) {
        caughtUnheld(*only, id);
      }
      return;
    }
    if (!referencesIncBothIfPlain(*this, *only)) [[unlikely]]
      return deliverElsewhere(id, key, callback);
    try {
      CallbackUnderWay const underWay;
      if (only->hasCallbacks_) {
        call(*only);
      } else {
        only->onChange(id, key);
      }
    } catch (...) {
      return caught(*only, id);
    }
    // The notifiee is let go first, as `deliverElsewhere` lets go of it.
    if (!referencesDecBothIfPlain(*only, *this)) [[unlikely]]
      letGo(*only);
  }

 protected:
  /// The name of an entity that was given `namedLater()`; none by default. It must not change.
  virtual Name laterName() const;

  /// The steps of a path that lead from this entity to its child.
  virtual void appendStepsTo(Entity const& child, std::string& path) const;
  /// Takes such steps off the front of `path`, and returns the child; null if there is none.
  virtual Entity* follow(std::string_view& path);
  static void appendStep(std::string& path, std::string_view step);
  static std::string takeStep(std::string_view& path);

  /// Makes the type's stream adapter; null if it cannot be streamed.
  virtual Ptr<KivNboAttrLogSa> newAdapter(Kiv_BitSet bits, U32 depth,
                                          Ptr<NboAttrLog::Out> const& out, PtrInterface* owner);

 private:
  friend class PtrInterface::NotifieeConst;
  friend class StreamAdapter;

  /// A change that a notifiee awaits as the echo of its own doing, and is not told of. While it
  /// stands innermost on the thread, an announcement of attribute `id` to `awaiting` as its
  /// entity's single notifiee, from no callback deeper than `depth`, while the notifiee's flags
  /// hold `flags` under `flagMask`, and after which the entity holds at `held` the `size` bytes at
  /// `asked`, clears `flags` and tells nothing. A stream adapter awaits the echo of a value that it
  /// applies so; told of it, it would have taken it by the same test, and done no more.
  struct AwaitedEcho {
    PtrInterface::NotifieeConst const* awaiting;
    AttributeId id;
    U32 depth;
    U32 flagMask;
    U32 flags;
    void const* held;
    void const* asked;
    std::size_t size;
  };
  /// The innermost, or null. Whoever sets it puts back what it found.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local AwaitedEcho const* awaitedEcho_;
  /// Whether the change of `id` that is about to be told to `only`, the entity's single notifiee,
  /// is the echo that it awaits; if it is, takes it.
  [[gnu::always_inline]] static bool tookAwaitedEcho(PtrInterface::NotifieeConst& only,
                                                     AttributeId id) {
    AwaitedEcho const* const echo = awaitedEcho_;
    if (!echo || echo->awaiting != &only) return false;
    if (echo->id != id || callbacksUnderWay() > echo->depth ||
        (only.flags_.bits() & echo->flagMask) != echo->flags ||
        !sameBytes(echo->held, echo->asked, echo->size)) {
      return false;
    }
    only.flags_.bitsIs(echo->flags, false);
    return true;
  }

  template <class Call>
  void deliverEach(AttributeId id, Call call);
  /// `kivNboAttrLogSaIs` once the adapter on `out` has been looked for.
  [[gnu::always_inline]] inline Ptr<KivNboAttrLogSa> adapterIs(Kiv_BitSet bits, U32 depth,
                                                               Ptr<NboAttrLog::Out> const& out,
                                                               PtrInterface* owner,
                                                               KivNboAttrLogSa* present);
  /// Tells one notifiee of a change, through its type's callback if it has them.
  static auto changeOf(AttributeId id, void const* key, Callback callback);
  /// `deliver` for more than one notifiee.
  void deliverToAll(AttributeId id, void const* key, Callback callback);
  /// `deliver` for all but its usual case.
  void deliverElsewhere(AttributeId id, void const* key, Callback callback);
  /// For `deliver`, once the callback to its single notifiee has thrown: hands the exception to the
  /// notifiee and then lets go of the two, as `letGo` does.
  void caught(PtrInterface::NotifieeConst& only, AttributeId id);
  /// The same for `deliverValue`, which took no references: takes them, as `deliver` would have,
  /// for the notifiee's handling of the exception, which may let either go.
  void caughtUnheld(PtrInterface::NotifieeConst& only, AttributeId id);
  /// Drops the references that `deliver` took to the single notifiee and to this entity, in that
  /// order, where that is more than a plain store.
  void letGo(PtrInterface::NotifieeConst& only) const;
  template <class Test>
  KivNboAttrLogSa* findAdapter(Test test) const;

  std::int16_t parentAttrId_ = 0;
  /// What stands in the room of the entity's block, which only `AdapterRoom` reads and writes.
  std::atomic<U8> room_;

 protected:
  /// Set where a derived class has taken the entity apart as its last reference went, and nothing
  /// kept it: it is destroyed next, and its destructors have nothing more to take apart.
  bool takenApart_ = false;

 private:
  // A change reads or writes the two counts and the list of those that listen, as it does the
  // reference count before them: side by side, they lie on one cache line more often.
  U32 changeCount_ = 0;
  mutable U32 accessCount_ = 0;
  /// Those that listen come first, and then those that are bound but do not listen, which are known
  /// so that they can be unbound when the entity goes.
  ChainRaw<PtrInterface::NotifieeConst> notifiees_;
  /// Settled by the first reader if it is `namedLater()`.
  mutable Name name_;
  Entity* parent_ = nullptr;

  friend struct AdapterRoom;
  /// The entity that an `AdapterRoom` block is being made for on this thread, until it is made.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local void const* madeWithRoom_;
  /// The entity destroyed last on this thread, for the `operator delete` that follows.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Entity* destroyed_;
  /// The entity that a notifiee kept alive as `onZeroReferences` is delivered, until that ends.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Entity const* keptAtZero_;
  /// Whether, as `onZeroReferences` is delivered, a notifiee before the one that hears it now has
  /// kept the entity alive: it hears again once the last reference goes after all.
  bool keptAsItsLastReferenceWent() const { return keptAtZero_ == this; }
  /// Whether the entity is the one made at the start of such a block: 1, a free room, if it is,
  /// and 0, none, for a base of a host's class that stands further in, or an entity that the host
  /// placed itself.
  static U8 roomOnMaking(Entity const* made) {
    return std::exchange(madeWithRoom_, nullptr) == made ? 1 : 0;
  }
};

/// Observes any entity.
class KIV_PUBLIC Entity::NotifieeConst : public PtrInterface::NotifieeConst {
 public:
  Ptr<Entity const> notifier() const { return rawNotifier(); }

  /// The notifier was attached or detached.
  virtual void onParent();
  /// The notifier's attribute `version` has changed, if it has one.
  virtual void onVersion();
};

}  // namespace Kiv
