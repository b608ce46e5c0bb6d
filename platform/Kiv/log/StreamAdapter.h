#pragma once

#include <Kiv/core/Bytes.h>
#include <Kiv/core/ScopedValue.h>
#include <Kiv/core/SlotPool.h>
#include <Kiv/entity/Dir.h>
#include <Kiv/log/FlowOut.h>
#include <Kiv/log/Out.h>
#include <Kiv/value/ValueOps.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace Kiv {

/// A local change of a read-only mirror cannot be sent to its source.
struct KIV_PUBLIC ReadOnlyException : Exception {
  using Exception::Exception;
};

namespace MsgChannel::Constrainer {

/// Given to an adapter as its owner, tells what that adapter and its children have received.
class KIV_PUBLIC KivEntry : public PtrInterface {
 public:
  EntryMode mode() const { return mode_; }
  void modeIs(EntryMode mode) { mode_ = mode; }

 private:
  EntryMode mode_ = EntryMode::local;
};

}  // namespace MsgChannel::Constrainer

namespace NboAttrLog {
class FlowIn;
}  // namespace NboAttrLog

/// Equality, where a value that is never equal to itself, such as a NaN, is the same as another
/// such. Where the type's bytes alone tell a value from every other, the two are the same exactly
/// when their bytes are, and those are compared. The echo's test of a record asks it of every
/// change, and takes no frame for it.
[[gnu::always_inline]] inline bool isSame(ValueOps const& type, void const* held,
                                          void const* asked) {
  if (type.distinctDefault) return sameBytes(held, asked, type.size);
  return type.equal(held, asked) || (!type.equal(held, held) && !type.equal(asked, asked));
}

/// Streams one entity on one log: writes its changes as records and applies the peer's. This class
/// decides whether and when; a subclass knows the attributes.
///
/// It is its own notifiee: it stands at the head of its entity's list, before every observer that
/// is not a stream adapter, and hears each change without a go-between.
class KIV_PUBLIC StreamAdapter : public PtrInterface::NotifieeConst {
 public:
  /// The notifiee that the entity's list holds for the adapter, which is the adapter itself.
  using KivNboAttrLogSaAdapter_ = StreamAdapter;
  using In = NboAttrLog::In;
  using Out = NboAttrLog::Out;
  using DeserializationOptions = U32;

  enum Flag : U32 {
    /// The entity is a root of the link.
    root = 0x1,
    /// The entity is a read-only mirror.
    writesNeedPermission = 0x4,
    peerIsReadOnly = 0x8,
    /// A record of the peer is being applied.
    active = 0x10,
    /// The child is in doubt: a transaction is open, or the link is made anew, and the peer has
    /// not yet sent the child again. Its adapter writes nothing meanwhile.
    unconfirmed = 0x20,
    /// The adapter does not keep its entity alive.
    weak = 0x40,
    noWriting = 0x100,
    /// The publisher took the entity out of its parent here, which a host or another link may
    /// outlive. It is never handed on to a child's adapter.
    takenAwayByPeer = 0x400,
    /// This end published the entity, and has the last word when changes cross.
    authoritative = 0x200,
    syncPropagation = 0x2000,
    /// Set exactly while the adapter has no FlowOut.
    noFlowOut = 0x100000,
    /// Set exactly while nothing is partly received, so that a change need not ask.
    noFlowIn = 0x200000,
    inScheduledFlowOut = 0x400000,
    /// The entity waits for the peer to send it again, and this end's host has announced it
    /// meanwhile: should the peer's pass leave it out, it stays, as a child that this end made.
    announcedAwaiting = 0x1000000,
    /// Attaching the adapter again writes no creation record.
    creationKnown = 0x2000000,
    outputEnabled = outputEnabledFlag,
    /// Every change waits for the scheduled flow-out.
    alwaysDefer = 0x8000000,
  };

  enum AttrTransactionType : U32 { transactionOpen, transactionAbort, transactionClose };
  enum SyncMode : U32 { syncModeNone, syncModeSynced, syncModeResyncing };

  /// While it lives, the applying mutator's own announcement of one attribute, or of one entry of
  /// it, is the peer's change and is not written back. Any other change is this end's own, for an
  /// observer made it: one announced inside another notifiee's callback, one of another attribute
  /// or key, and one after which the entity does not hold what the record asked for.
  class KIV_PUBLIC IsActiveAnchor : NoCopy {
   public:
    /// What the adapter's writer makes of the echo: something of its own, such as binding the
    /// child that the record brings, or nothing but leave it unwritten.
    enum class Echo : bool { used, unused };

    IsActiveAnchor(StreamAdapter& adapter, AttributeId id, ValueOps const* keyOps = nullptr,
                   void const* key = nullptr)
        : IsActiveAnchor(adapter, id, Echo::used, nullptr, nullptr, adapter.has(active), false) {
      keyOps_ = keyOps;
      key_ = key;
      adapter.flagIs(active, true);
    }
    /// `holdsAsked()` tells whether the entity holds what the record asked for. It must outlive
    /// the anchor.
    template <class Test>
    IsActiveAnchor(StreamAdapter& adapter, AttributeId id, ValueOps const* keyOps, void const* key,
                   Test const& holdsAsked, Echo echo = Echo::used)
        : IsActiveAnchor(adapter, id, keyOps, key) {
      awaited_.asked = &holdsAsked;
      holdsAsked_ = [](void const* test) { return (*static_cast<Test const*>(test))(); };
      echo_ = echo;
    }
    /// For an attribute that holds one value, without a key, at `held`: the entity holds what the
    /// record asked for while that value is the same as the one at `asked`, which must outlive the
    /// anchor. The test is made here, with no call.
    ///
    /// Only the applying of a record makes one, inside the `BasicApplying` that made the adapter
    /// active for it, as the assertion states: the flag stands as the anchor would set it, and is
    /// set again as it goes, whether or not the echo has cleared it meanwhile.
    IsActiveAnchor(StreamAdapter& adapter, AttributeId id, ValueOps const& type, void const* held,
                   void const* asked, Echo echo)
        : IsActiveAnchor(adapter, id, echo, &type, held, true,
                         echo == Echo::unused && type.distinctDefault) {
      assert(adapter.has(active));
      awaited_.asked = asked;
      // Where the echo needs no more than this test, the entity takes it itself, unless another
      // notifiee stands beside the adapter: the adapter is then not told of it. The echo that it
      // awaits is the anchor's own id, depth, value held and value asked for, which stand there
      // already.
      if (echo == Echo::unused && type.distinctDefault) {
        awaited_.awaiting = &adapter;
        awaited_.flagMask = active | syncPropagation;
        awaited_.flags = active;
        awaited_.size = type.size;
      }
    }
    ~IsActiveAnchor() {
      Entity::awaitedEcho_ = outerAwaited_;
      innermost_ = outer_;
      adapter_.flagIs(active, wasActive_);
    }

    /// Whether the change has not been heard yet.
    bool waiting() const { return adapter_.has(active); }
    /// Whether the change has not been heard, and the entity, still bound, does not hold what the
    /// record asked for: a host's mutator kept what it held, or stored something else unannounced.
    bool heldOtherwise() const {
      if (!waiting() || !adapter_.rawNotifier()) return false;
      if (type_) return !isSame(*type_, awaited_.held, awaited_.asked);
      return holdsAsked_ && !holdsAsked_(awaited_.asked);
    }
    /// Whether a change of `id` and `key`, announced now, is the record's echo.
    bool expects(AttributeId id, void const* key) const {
      if (id != awaited_.id) return false;
      // A value has no key. Its test has no effect, so it goes first: a change that fails it costs
      // no call.
      if (type_) return isSame(*type_, awaited_.held, awaited_.asked) && toldByMutator();
      if (key_ && key && !keyOps_->equal(key_, key)) return false;
      return toldByMutator() && (!holdsAsked_ || holdsAsked_(awaited_.asked));
    }
    /// The innermost anchor of `adapter` on this thread, or null.
    static IsActiveAnchor const* of(StreamAdapter const& adapter);

   private:
    friend class StreamAdapter;

    /// Leaves the flag to the constructor that delegates to it, which tells whether it was set,
    /// and the key and the test to the one that has no type. With `entityTakesEcho` the anchor's
    /// echo stands innermost for the entity; otherwise none does.
    IsActiveAnchor(StreamAdapter& adapter, AttributeId id, Echo echo, ValueOps const* type,
                   void const* held, bool wasActive, bool entityTakesEcho)
        : adapter_(adapter),
          outer_(std::exchange(innermost_, this)),
          outerAwaited_(std::exchange(Entity::awaitedEcho_, entityTakesEcho ? &awaited_ : nullptr)),
          wasActive_(wasActive),
          echo_(echo),
          type_(type) {
      awaited_.id = id;
      awaited_.depth = callbacksUnderWay();
      awaited_.held = held;
      awaited_.asked = nullptr;
    }

    /// The mutator tells its adapter first, from the callback that it starts itself; an observer's
    /// change comes from inside a callback of its own.
    bool toldByMutator() const { return callbacksUnderWay() <= awaited_.depth + 1; }

    /// Anchors nest on the stack of their thread, so one chain holds those of every adapter, and
    /// an adapter needs no room for one.
    [[gnu::tls_model(
        "initial-exec")]] static constinit thread_local IsActiveAnchor const* innermost_;

    StreamAdapter& adapter_;
    ValueOps const* keyOps_ = nullptr;
    void const* key_ = nullptr;
    IsActiveAnchor const* outer_;
    /// What stood as the echo that an entity takes itself.
    Entity::AwaitedEcho const* outerAwaited_;
    /// The anchor's attribute id, as `id`; the callbacks under way when the record began to be
    /// applied, as `depth`; the test, or with a type, the value asked for, as `asked`; and the
    /// value held, as `held`, which is null for an anchor without a type. Where the entity takes
    /// the echo itself, the rest is filled in too, and the entity reads the fields that the anchor
    /// keeps.
    Entity::AwaitedEcho awaited_;
    bool wasActive_;
    Echo echo_ = Echo::used;
    bool (*holdsAsked_)(void const* test) = nullptr;
    /// The type of the value at `awaited_.held`, for an anchor that tests it; otherwise null.
    ValueOps const* type_ = nullptr;
  };

  /// Gives a flag a value until the scope ends.
  class FlagAnchor : NoCopy {
   public:
    FlagAnchor(StreamAdapter& adapter, Flag flag, bool on)
        : adapter_(adapter), flag_(flag), was_(adapter.has(flag)) {
      adapter.flagIs(flag, on);
    }
    ~FlagAnchor() { adapter_.flagIs(flag_, was_); }

   private:
    StreamAdapter& adapter_;
    Flag flag_;
    bool was_;
  };

  static constexpr U32 inheritedFlagsMask() { return 0xFFFFC3CF; }
  static SyncMode SyncModeInstance(U32 number);

  ~StreamAdapter() override;

  /// An adapter takes a slot of the pool of its size, with room before it for what a change does
  /// not read (`Cold`), and has no heap header, unless it stands in the room that its entity's
  /// block holds for it, where its cold part may lie at the block's end. So an adapter is made only
  /// by its class's `operator new` or by `AdapterRoom::make`, and as the first base of its object:
  /// one made in any other way raises an internal exception from the constructor, before it touches
  /// a byte outside the object.
  static void* operator new(std::size_t size);
  /// For a constructor that throws.
  static void operator delete(void* block, std::size_t size) noexcept;
  /// Gives back the slot or the room, which only the adapter knows: `size` is the dynamic type's.
  static void operator delete(StreamAdapter* adapter, std::destroying_delete_t,
                              std::size_t size) noexcept;

  bool has(U32 anyOfFlags) const { return flags_.hasAny(anyOfFlags); }
  /// Sets or clears flags. `noFlowOut` and `noFlowIn` follow what they tell of alone, so they are
  /// left as they are.
  void flagIs(U32 flags, bool on) { flags_.bitsIs(flags & ~U32{noFlowOut | noFlowIn}, on); }
  /// Puts the adapter in doubt, where it writes nothing, or lifts the doubt: what this end changed
  /// meanwhile, and was parked, may go.
  void unconfirmedIs(bool doubted) {
    flagIs(unconfirmed, doubted);
    if (!doubted && !has(noFlowOut)) wakeFlowOut();
  }
  /// Whether the entity was held before the link and waits for the peer to send it again: what
  /// the peer holds of it is not known yet.
  bool awaitsPeer() const { return has(unconfirmed) && !entityId_.namesEntity(); }
  /// Whether it still awaits the peer, and this end's host has announced it meanwhile.
  bool announcedWhileAwaited() const { return awaitsPeer() && has(announcedAwaiting); }
  /// The flags of a child's adapter, which is always weak.
  Kiv_BitSet childFlags() const;

  /// The type whose attributes the subclass knows.
  virtual KivType* streamedType() const = 0;
  Entity* kivNotifierEntity() const { return rawNotifier(); }
  PtrInterface* owner() const { return cold().owner; }
  /// These two are null once the adapter has left its log.
  Out* nboAttrLogOut() const { return out_.ptr(); }
  NboAttrLog::Demuxer* streamDemuxer() const { return out_ ? out_->demuxer() : nullptr; }

  // ---- Life on a log

  EntityId entityId() const { return entityId_; }
  bool hasUnifiedEntityId() const { return entityId_.unified(); }
  /// Takes an id from the log, unless it has one. May raise `EntityIdUnavailableException`.
  void kivOnInit();
  /// Takes the id that the peer chose, in place of any adapter that had it.
  void doEntityIdIs(EntityId id);
  /// Moves to another log, or to none, and has the whole entity sent there.
  virtual void doRemountSelf(Ptr<Out> const& out);

  // ---- Output

  /// Has everything sent that a creation record does not carry.
  void doThis();
  /// The same for a child just announced. A subclass may write some of it at once.
  virtual void sendState();
  /// Has everything sent again, the settable arguments too: the peer holds under the adapter's id
  /// what another entity's adapter wrote. By default, as `doThis`.
  virtual void sendAllAgain() { doThis(); }
  /// Both ends know the entity as its parent's child.
  bool announced() const { return cold().announced; }
  /// False once the peer has let go of the entity and of what this end sent of it: its creation
  /// then goes again with its state, as the first did.
  void announcedIs(bool known) { cold().announced = known; }
  /// A reference that this end wrote has named the entity on the log.
  bool namedHere() const { return cold().namedHere; }
  /// Has one attribute sent again, if the adapter may write.
  void resend(AttributeId id);
  /// While one stands, the records that the adapter writes of the attribute are marked on the log
  /// as what its entity holds, and no change of it: its state as it was made, or sent again.
  class SendingState : NoCopy {
   public:
    SendingState(StreamAdapter const& adapter, AttributeId attribute, bool marks = true)
        : adapter_(std::exchange(sendingStateOf_, marks ? &adapter : nullptr)),
          attribute_(std::exchange(sendingStateAttribute_, attribute)) {}
    ~SendingState() {
      sendingStateOf_ = adapter_;
      sendingStateAttribute_ = attribute_;
    }

   private:
    StreamAdapter const* adapter_;
    AttributeId attribute_;
  };
  /// Writes the slot of the references `id` again, if it names an entity that the peer no longer
  /// holds, and, given `within`, that entity or one under it; where this end mirrors the entity, as
  /// its change. Nothing, unless a subclass knows the slots.
  virtual void writeReferenceToTheGone(AttributeId /*id*/, U8 /*slot*/,
                                       Entity const* /*within*/ = nullptr) {}
  /// Whether this end has put `child` where it stands in the entity, and that change waits to be
  /// written. None does, unless a subclass knows better.
  virtual bool holdsChangeOf(Entity const& /*child*/) const { return false; }
  /// Whether a reference may name the entity. None may, unless a subclass knows better.
  virtual bool mayBeNamed() const { return false; }
  /// Writes the record from which the peer builds the entity without a parent, then `doThis`.
  void doSerializeOrphan();
  /// Writes the children, or leaves them pending. False if the last collection has to wait.
  virtual bool kivInstantiateSerialize() = 0;

  NboAttrLog::FlowOut* flowOut() const { return has(noFlowOut) ? nullptr : cold().flowOut.ptr(); }
  /// Whether the entity is still in a tree that this log streams. The root may stand in a
  /// directory, or in any other entity that the log does not carry.
  bool isUnderRoot() const;
  /// Whether a record that the peer sent on this log is being applied on this thread.
  bool appliesPeersRecord() const;
  /// Whether a change of this end's of the attribute waits to be sent, where this end mirrors the
  /// entity. A record of the peer's for the same crossed it, and gives way to it.
  virtual bool changeWaits(AttributeId /*id*/) const { return false; }
  /// Makes a FlowOut of the subclass's kind, with everything from `start` on pending.
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<Out> const& out, ConnectDesc const&, bool,
                                             AttributeId start) = 0;
  /// The FlowOut, which is made and scheduled, with nothing pending, if there is none.
  NboAttrLog::FlowOut& needFlowOut();
  /// Has the FlowOut, which is parked, tried in the next run.
  void wakeFlowOut();
  void flowOutDel();
  /// Sends what is pending from `start` on. Returns the id at which to resume, or 0 at the end.
  virtual AttributeId handleAttrFlowOut(AttributeId start) = 0;
  bool continueFlowOut() const { return out_ && out_->hasSufficientBuffer(); }
  void sendTransactionMarker(AttributeId id, AttrTransactionType type, U32 extra = 0);

  // ---- Input

  /// Applies the body of one record. With a null `in` it is the peer's write-update, and is read
  /// from the log; a record in an explicit input is answered with this end's state instead.
  void handleAttrDeserialization(AttributeId id, DeserializationOptions, U32 bodySize,
                                 Ptr<In> const& in);
  virtual void handleAttrTransaction(AttributeId id, AttrTransactionType type, U32 extra);
  /// Raises the internal exception "write-update from readonly proxy: ..." unless the peer may
  /// change the attribute.
  void admitWriteUpdate(AttributeId id);
  /// The same for a record of the peer's that is to be applied, which may not start while another
  /// is under way on this adapter: raises "entity reactor is already active" then.
  void admitRecord(AttributeId id) {
    // Mostly the adapter is idle, and the peer may write every attribute.
    if (has(active | peerIsReadOnly)) [[unlikely]]
      admitRecordInFull(id);
  }
  /// True while a record for that attribute is being applied.
  bool handlingFlowInFor(AttributeId id) const { return flowInId_ == id; }
  /// Whether the peer has yet to see this end's latest record of the attribute, so that a record of
  /// the peer's for it crossed that one.
  bool crosses(AttributeId id) const {
    return (unseenAttributes_ & attributeBit(id)) && lastRecordUnseen();
  }
  /// Whether the peer has seen every record that this adapter has written.
  bool seenInFull() const { return !lastRecordUnseen(); }
  /// If the peer changed the attribute before it had seen this end's latest record of it, the two
  /// have crossed; the authoritative end then sends its state again.
  void settleCrossing(AttributeId id);
  /// The same, where only an authoritative end has anything to settle.
  void settleCrossingIfAuthoritative(AttributeId id) {
    if (has(authoritative)) settleCrossing(id);
  }
  /// Null while nothing is partly received.
  NboAttrLog::FlowIn* flowIn() const { return has(noFlowIn) ? nullptr : cold().flowIn; }
  /// Whether another entity of the type was built with the same constant arguments as this one's
  /// entity, so that `doAdoptArguments` would take it.
  virtual bool hasConstantsOf(Entity const& other) const = 0;
  /// Applies the settable constructor arguments of another entity of the type, as the peer's
  /// changes. False, with nothing changed, if a constant argument differs.
  virtual bool doAdoptArguments(Entity const& other) = 0;
  /// Where this end mirrors a tree that it held before the link, gives each entity under the root
  /// an adapter that waits for the peer to send the entity again (`awaitChild`).
  virtual void awaitTree() {}

  SyncMode syncMode() const { return cold().syncMode; }
  virtual void syncModeIs(SyncMode mode);

  /// A subclass may let a read-only mirror write, or hear a read-only peer. By default, never.
  virtual bool convertedToWritable(bool);
  virtual bool readOnlyRemoteOk(AttributeId id);
  /// `attr` may be null.
  [[noreturn]] void doThrowReadOnly(KivAttr const* attr) const;

  bool isStreamAdapter() const override;
  void kivDoZombieReactors(bool zombie) override;
  /// Leaves the log with its entity, and stops listening.
  void onZeroReferences() override;
  LastReferenceRound lastReferenceRound() const override;
  /// A refused write is counted on the log. Any other failure has lost a change, and ends the log.
  void onNotificationException(AttributeId id) override;

 protected:
  /// Whether the adapter's records of the attribute are marked as state just now: they tell what
  /// the entity holds, and no change of this end's.
  bool sendsStateOf(AttributeId id) const {
    return sendingStateOf_ == this && sendingStateAttribute_ == attributeOf(id);
  }
  /// What a writer is to do about a change: nothing; bind what the peer sent, for it is the echo;
  /// write it; or mark it, to be written once the entity is out of doubt.
  enum class Gate { closed, echo, open, later };

  class ApplyingHold;

  /// One record, for the subclass to read.
  struct Incoming {
    /// A constructor of its own stores the fields and nothing else, where the list that
    /// initialises an aggregate would clear its padding first.
    Incoming(AttributeId attribute, In& input, U32 size, bool applied, bool ofState = false,
             ApplyingHold const* applying = nullptr)
        : id(attribute),
          in(input),
          bodySize(size),
          apply(applied),
          state(ofState),
          applying_(applying) {}

    /// Has the anchor that applies the record keep the adapter and its entity alive from here on,
    /// if it does not already: see `BasicApplying`.
    void hold() const;

    AttributeId id;
    In& in;
    U32 bodySize;
    /// False if it is to be answered instead.
    bool apply;
    /// The peer marked it as what the entity holds, sent again or as it was made, and no change.
    bool state;
    /// The adapter has sent again what crossed the record, if anything did, and no more of the
    /// attribute need go.
    mutable bool settled = false;

   private:
    ApplyingHold const* applying_;
  };

  /// What every anchor of a record holds: the adapter and its entity, mostly.
  class ApplyingHold {
   public:
    /// Takes the references of an anchor that was made to hold late, once.
    void holdNow() const {
      if (held_ != late) return;
      // Mostly both counts are plain and held, and one test covers them.
      held_ = referencesIncBothIfPlain(adapter_, entity_) ? both : holdEach(adapter_, entity_);
    }

   protected:
    /// `late`: nothing yet, and the subclass's `receive` asks for the hold with `Incoming::hold`.
    enum Held : U8 {
      none = 0,
      selfHeld = 1,
      entityHeld = 2,
      both = selfHeld | entityHeld,
      late = 4
    };

    ApplyingHold(StreamAdapter& adapter, Entity const& entity)
        : adapter_(adapter), entity_(entity) {}
    /// Takes a reference to each that is held, as a `KeepAlive` does.
    [[gnu::noinline]] static Held holdEach(StreamAdapter const& adapter, Entity const& entity) {
      return static_cast<Held>((adapter.referencesIncIfHeld() ? selfHeld : none) |
                               (entity.referencesIncIfHeld() ? entityHeld : none));
    }
    /// Drops what `holdEach` took, or the two references where that test failed on the way out.
    [[gnu::noinline]] static void letGo(StreamAdapter const& adapter, Entity const& entity,
                                        Held held) {
      if (held & entityHeld) entity.referencesDec();
      if (held & selfHeld) adapter.referencesDec();
    }

    StreamAdapter& adapter_;
    Entity const& entity_;
    mutable Held held_ = both;
  };

  /// While it lives, a record of the peer's about one attribute is applied: the adapter is active,
  /// and neither it nor its entity can go. With `apply` false the record is only read, to be
  /// answered: nothing changes but that, and the message-channel entry's mode.
  ///
  /// An anchor that is `admitted` applies a record, with `apply` true, that `admitRecord` has just
  /// let in: the adapter was not active, and is not once the anchor has gone.
  ///
  /// One that holds `late` takes no reference until the record's `Incoming::hold` asks for them,
  /// which the adapter's `receive` does before anything that may run an observer's code, and may
  /// leave undone for a record that runs none: nothing can let the two go then.
  template <bool admitted>
  class BasicApplying : public ApplyingHold, NoCopy {
   public:
    BasicApplying(StreamAdapter& adapter, AttributeId attribute, bool apply, bool holdsLate = false)
        : ApplyingHold(adapter, *adapter.rawNotifier()),
          flowingIn_(adapter.flowInId_),
          wasActive_(wasActive(adapter)) {
      // Mostly both counts are plain and held, and one test covers them.
      if (holdsLate) {
        held_ = late;
      } else if (!referencesIncBothIfPlain(adapter, entity_)) [[unlikely]] {
        held_ = holdEach(adapter, entity_);
      }
      adapter.flagIs(active, apply || wasActive_);
      if (apply) adapter.flowInId_ = flowInFor(attribute);
    }
    /// The attribute flowing in and the flag go back first, then the entity is let go, then the
    /// adapter, as keep-alives of the two declared in that order would.
    ~BasicApplying() {
      adapter_.flowInId_ = flowingIn_;
      adapter_.flagIs(active, wasActive_);
      if (held_ != late && (held_ != both || !referencesDecBothIfPlain(entity_, adapter_)))
          [[unlikely]]
        letGo(adapter_, entity_, held_);
    }

   private:
    using WasActive = std::conditional_t<admitted, std::false_type, bool>;

    static WasActive wasActive(StreamAdapter const& adapter) {
      if constexpr (admitted) {
        return {};
      } else {
        return adapter.has(active);
      }
    }

    std::int16_t const flowingIn_;
    [[no_unique_address]] WasActive const wasActive_;
  };
  using Applying = BasicApplying<false>;

  /// Whether the adapter is the only notifiee of its entity, registered or not: no observer hears
  /// the entity's changes. The adapter is bound.
  bool hearsItsEntityAlone() const {
    Entity const& entity = *rawNotifier();
    return entity.notifiees_.front() == this && !entity.notifiees_.next(*this);
  }
  /// Stores a value of `size` bytes at `field`, a scalar's storage in the adapter's entity, and
  /// counts the change, unless the field holds those bytes already: what a mutator that cannot be
  /// overridden does with a value whose bytes tell it from every other, where the adapter hears
  /// the entity alone and would take its announcement as the record's echo.
  void storeHeardAlone(void* field, void const* value, std::size_t size) {
    if (sameBytes(field, value, size)) return;
    std::memcpy(field, value, size);
    rawNotifier()->countChange();
  }

  /// `description` is whatever the subclass keeps to know the attributes; null if it needs none.
  StreamAdapter(Kiv_BitSet bits, Entity* entity, Ptr<Out> const& out, PtrInterface* owner,
                void const* description = nullptr);

  void const* description() const { return description_; }

  bool observes(Entity const& entity) const override;

  /// Consumes an echo. Raises the read-only error where the change ought to be written but may not.
  Gate gateFor(AttributeId id, void const* key, KivAttr const* attr) {
    // Mostly the adapter neither propagates nor applies a record, and may write.
    return opensAtOnce() ? Gate::open : gateInFull(id, key, attr);
  }
  /// Whether `gateFor` is open without consuming or raising anything.
  bool opensAtOnce() const { return writesFreely(syncPropagation | active); }
  /// Whether the adapter writes at all just now; raises the read-only error likewise. An entity in
  /// doubt writes nothing until the peer has sent it again.
  bool mayWrite(KivAttr const* attr) { return writesFreely(0) || mayWriteInFull(attr); }
  /// While a record is being applied: whether the change is its echo.
  bool isEcho(AttributeId id, void const* key) const;
  /// Consumes the echo of a record whose writer makes nothing of it, as `gateFor` would, but
  /// before the subclass has looked up the attribute: true if the change is that echo. False
  /// leaves everything to `gateFor`, which may test the anchor again. Where the adapter is its
  /// entity's single notifiee, the entity has mostly taken the echo by the same test already, and
  /// not told it.
  bool tookUnusedEcho(AttributeId id, void const* key) {
    // Mostly the record's anchor stands innermost; any other case is `gateFor`'s.
    IsActiveAnchor const* const anchor = IsActiveAnchor::innermost_;
    if ((flags_.bits() & (active | syncPropagation)) != active || !anchor ||
        &anchor->adapter_ != this || anchor->echo_ != IsActiveAnchor::Echo::unused ||
        !anchor->expects(id, key)) {
      return false;
    }
    flagIs(active, false);
    return true;
  }
  /// Whether it has a log to write to, and writing is neither stopped nor disabled.
  bool canWrite() const { return writesUnless(0); }
  /// Whether a change is to be written now. Otherwise it is to be marked on the FlowOut. Only a
  /// writer that the gate let through asks, so the adapter has a log.
  bool prepareImmediateTransmission(AttributeId id) const {
    // An observer's answer to a record follows that record's end.
    if (handlingFlowInFor(id)) return false;
    // Mostly the log has room, and the scheduled flow-out, which asks for room itself, is not
    // under way: the room is asked about first.
    return (out_->hasSufficientBuffer() && !has(alwaysDefer)) || has(inScheduledFlowOut);
  }

  /// Starts a record of this entity, fills in its id, and opens the body.
  Out& beginRecord(NboAttrLog::MsgHeader&& header);
  void endRecord() { out_->putToken(Out::TransactToken::close); }
  /// Writes a record of this entity whose body is one value of `type`, as a scalar's is.
  void writeValueRecord(AttributeId id, ValueOps const& type, void const* value);
  /// Writes the constructor arguments, for the orphan record.
  virtual void writeArguments(Out& out) = 0;
  /// The creation record of this child has been written; has the rest of it sent, the first time.
  void childAnnounced(StreamAdapter& child);
  /// Gives a child that the peer created its adapter, with the id that stands next in the input.
  void bindChild(Entity& child);
  /// Gives the child an adapter on this log that waits, unconfirmed and with no id, until the peer
  /// sends the child again and `bindChild` binds it.
  void awaitChild(Entity& child);

  /// Reads one record. False if its id is none of the type's.
  virtual bool receive(Incoming& record) = 0;
  /// Takes a piece of a string of `attribute`. True, with the string in `whole`, once it is
  /// complete. The end of a string whose beginning never reached this adapter is dropped; an
  /// authoritative one then sends the attribute again, for the peer holds the string.
  bool receivePiece(Incoming const& record, String8& whole, char const* attribute);
  /// Tells the owner, if it is a message channel's entry.
  void channelModeIs(EntryMode mode) const;
  /// Where this end mirrors the entity writably: notes that the record just written is this end's
  /// own change of attribute `id`, or of its entry or slot under `key` of type `keyType`.
  void noteOwnChange(AttributeId id, ValueOps const* keyType, void const* key) {
    if (mirrorsWritably()) noteOwnChangeInFull(id, keyType, key);
  }
  /// Where this end mirrors the entity writably: whether its latest change so noted is one that
  /// the source had yet to see as it wrote its latest record. The source's record of the same is
  /// then the older of the two: the source applies that change after it, and answers it.
  bool ownChangeUnseen(AttributeId id, ValueOps const* keyType = nullptr,
                       void const* key = nullptr) const {
    return mirrorsWritably() && ownChangeUnseenInFull(id, keyType, key);
  }

 private:
  bool mirrorsWritably() const { return !has(authoritative | writesNeedPermission); }
  void noteOwnChangeInFull(AttributeId id, ValueOps const* keyType, void const* key);
  bool ownChangeUnseenInFull(AttributeId id, ValueOps const* keyType, void const* key) const;
  [[noreturn]] static void throwAlreadyActive();
  /// `admitRecord` of a record for an adapter that is active or whose peer is read-only.
  [[gnu::noinline]] void admitRecordInFull(AttributeId id);
  friend class NboAttrLog::Demuxer;

  /// Notes, as a record for attribute `id` begins, which of the adapter's records the peer may not
  /// have seen; first marks it as state, where a `SendingState` asks for that.
  void noteRecord(AttributeId id, bool ofEntity = true);
  /// The adapter whose records are marked as state; null while none is.
  [[gnu::tls_model(
      "initial-exec")]] static constinit thread_local StreamAdapter const* sendingStateOf_;
  [[gnu::tls_model(
      "initial-exec")]] static constinit thread_local AttributeId sendingStateAttribute_;
  /// The bit of `unseenAttributes_` that stands for the attribute.
  static U32 attributeBit(AttributeId id) { return 1U << static_cast<U32>(attributeOf(id)) % 32; }
  /// Whether the peer has yet to see the adapter's latest record.
  bool lastRecordUnseen() const;
  /// The part of `noteRecord` that follows the acknowledgement.
  void noteUnseen(NboAttrLog::Demuxer const& demuxer, AttributeId id);
  /// `writeValueRecord` where the log must first acknowledge what it has received, drop an
  /// unfinished record or make room.
  [[gnu::noinline]] void writeValueRecordInFull(AttributeId id, ValueOps const& type,
                                                void const* value);
  /// `writeValueRecord` where nothing need be done first, but the value is no number that the log
  /// takes at once.
  [[gnu::noinline]] void writeValueRecordInTurn(AttributeId id, ValueOps const& type,
                                                void const* value);

  /// `canWrite`, where the adapter has none of the flags `unless` either.
  bool writesUnless(U32 unless) const {
    return (flags_.bits() & (noWriting | outputEnabled | unless)) == outputEnabled && out_ &&
           rawNotifier();
  }
  /// Whether it can write, and neither needs permission nor is in doubt, nor has any of the flags
  /// `unless`: `mayWrite` is true then, and raises nothing.
  bool writesFreely(U32 unless) const {
    return writesUnless(writesNeedPermission | unconfirmed | unless);
  }
  Gate gateInFull(AttributeId id, void const* key, KivAttr const* attr);
  bool mayWriteInFull(KivAttr const* attr);

  void receiveSyncMode(In& in);
  NboAttrLog::FlowIn& needFlowIn();
  void dropFlowInIfIdle();
  void flowInDel();
  /// Forgets the log, which has let go of the adapter.
  void leftLog();

  // What one record reads or writes follows the notifiee's own fields, the two small ones in the
  // room that those leave: an applied record reads up to the type's description, a written one up
  // to the number of the latest record. Nothing else of the adapter's is read by a change on a
  // quiet link, so the adapter ends there, and its entity, where it has a room, follows at once.
  /// Where the cold part lies, in units of `SlotPool::alignment` bytes from the adapter's start:
  /// `coldFirst`, just before it, or after it at the end of its entity's block.
  std::int8_t coldPlace_ = coldFirst;
  /// The attribute flowing in, as `flowInFor` holds it.
  std::int16_t flowInId_ = 0;
  /// A bit for each attribute, modulo 32, that has a record which the peer may not have seen.
  U32 unseenAttributes_ = 0;
  EntityId entityId_;
  Ptr<Out> out_;
  void const* description_;
  /// The log's number of this adapter's latest record.
  U64 lastRecord_ = 0;

  /// How `flowInId_` holds the attribute `id`: as itself, or, for an id that the field cannot hold,
  /// as one that no attribute has, which nothing that flows out matches.
  static std::int16_t flowInFor(AttributeId id) {
    constexpr AttributeId none = std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(
        id > none && id <= std::numeric_limits<std::int16_t>::max() ? id : none);
  }

  /// What a change on a quiet link never reads lies in the block that holds the adapter: before it
  /// in a slot of its own, and in its entity's block before it or at the block's end. The FlowOut
  /// is asked for through `noFlowOut`.
  struct Cold {
    explicit Cold(PtrInterface* by) : owner(by) {}

    Ptr<NboAttrLog::FlowOut> flowOut;
    NboAttrLog::FlowIn* flowIn = nullptr;
    PtrInterface* owner;
    SyncMode syncMode = syncModeNone;
    /// Both ends know the entity as its parent's child.
    bool announced = false;
    /// A reference to the entity has been on the log.
    bool referenced = false;
    /// One of them was this end's.
    bool namedHere = false;
    /// The adapter stands in its entity's `AdapterRoom`.
    bool inRoom = false;
  };
  /// The room that `Cold` takes before the adapter, which stays aligned as a slot is.
  static constexpr std::size_t coldBytes = SlotPool::slotFor(sizeof(Cold));
  static_assert(alignof(Cold) <= SlotPool::alignment, "the cold part is aligned as a slot is");

  /// The `coldPlace_` of a cold part that stands just before the adapter.
  static constexpr std::int8_t coldFirst =
      static_cast<std::int8_t>(-static_cast<int>(coldBytes / SlotPool::alignment));
  static_assert(coldBytes % SlotPool::alignment == 0 &&
                -coldFirst * SlotPool::alignment == coldBytes);
  /// Where the cold part of the adapter at `adapter` lies, or is to be made, for `coldPlace_`.
  static char* coldAt(void* adapter, std::int8_t coldPlace = coldFirst) {
    return static_cast<char*>(adapter) +
           std::ptrdiff_t{coldPlace} * static_cast<std::ptrdiff_t>(SlotPool::alignment);
  }
  Cold& cold() { return *std::launder(reinterpret_cast<Cold*>(coldAt(this, coldPlace_))); }
  Cold const& cold() const { return const_cast<StreamAdapter*>(this)->cold(); }
  /// Where the adapter that is being made stands, as `operator new` or `AdapterRoom::make` made
  /// room for it with its cold part; null once its constructor has taken it.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local void* madeWithCold_;
  /// Its `coldPlace_`, until its constructor has taken it.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local std::int8_t madeColdPlace_;

  friend struct AdapterRoom;
};

inline void StreamAdapter::Incoming::hold() const {
  if (applying_) applying_->holdNow();
}

/// An entity's block with room for one stream adapter, which stands just before the entity. A
/// change reads the entity and then its adapter, and a record of the peer's the adapter and then
/// its entity: side by side, the second mostly lies on a line that the first brought in, or next to
/// one. The first adapter of the entity takes the room, and one made while it stands there, on
/// another log, takes a slot.
///
/// The adapter's cold part stands before it, unless the block starts a cache line: then it goes to
/// the block's end, so that the adapter starts the line. Blocks whose size is an odd number of half
/// lines start lines and half lines in turn, and in both the adapter starts a line: what a change
/// reads of it and of its entity's first fields then lies on two lines, not three.
///
/// Either may go first, on any thread where references are shared, and the one that goes last gives
/// the block back. The entity's `room_` tells which: one atomic exchange on it by each of the two
/// decides. An entity that goes while its adapter stands leaves its size in its first word. While
/// no adapter stands in the room, the room's last word tells where the cold part goes, which the
/// adapter keeps while it stands there.
///
/// Only an entity that stands at the start of its block, as its class's `operator new` made it, has
/// a room: not one that a host placed in memory of its own, nor one within a host's object that
/// has another base first. Their adapters take slots.
struct KIV_PUBLIC AdapterRoom {
  /// The adapter's own bytes, which end where the entity begins.
  static constexpr std::size_t adapterBytes = SlotPool::slotFor(sizeof(StreamAdapter));
  static_assert(adapterBytes == Entity::roomAdapterBytes, "an entity knows where its room begins");
  /// The room: the adapter and its cold part.
  static constexpr std::size_t bytes = StreamAdapter::coldBytes + adapterBytes;
  /// Of a cache line.
  static constexpr std::size_t line = 64;

  /// A block for an entity of `size` bytes with the room, which is free once the entity is made at
  /// the returned address.
  static void* takeWithEntity(std::size_t size);
  /// The bytes of the block of an entity of `size` bytes: a whole number of 16.
  static constexpr std::size_t blockFor(std::size_t size) { return (bytes + size + 15) / 16 * 16; }
  /// Where the adapter in an entity's room stands, once one does; for a prefetch, any entity will
  /// do.
  static char* adapterIn(Entity& entity) {
    return static_cast<char*>(static_cast<void*>(&entity)) - adapterBytes;
  }
  /// Asks the memory for an entity's first two lines and for the line where its room's adapter
  /// starts, ahead of a walk that reads the entity and makes its adapter there. Asking costs no
  /// more for an entity without a room. They are asked for reading: on a first walk, asking to
  /// write them, or asking for a third line too, made the walk slower.
  static void prefetch(Entity const* entity) {
    if (!entity) return;
    char const* const at = static_cast<char const*>(static_cast<void const*>(entity));
    __builtin_prefetch(at - adapterBytes);
    __builtin_prefetch(at);
    __builtin_prefetch(at + line);
  }
  /// For the block of an entity that `takeWithEntity` gave with `size`, once the entity has been
  /// destroyed or its making has failed: gives the block back unless an adapter stands in the room.
  static void giveEntity(void* entity, std::size_t size) noexcept;
  /// Where the cold part of an adapter that stands in its entity's room lies.
  static void const* coldPartOf(StreamAdapter const& adapter) {
    return StreamAdapter::coldAt(const_cast<StreamAdapter*>(&adapter), adapter.coldPlace_);
  }

  /// Makes an adapter of the entity, in its room if it has one that is free, otherwise in a slot of
  /// its own.
  template <class Made, class... Arguments>
  static Made* make(Entity& entity, Arguments&&... arguments) {
    static_assert(sizeof(Made) <= adapterBytes, "an adapter fits the room that its entity holds");
    static_assert(alignof(Made) <= SlotPool::alignment, "a room is aligned as a slot is");
    Place const place = takeRoom(entity);
    if (!place.adapter) return new Made(std::forward<Arguments>(arguments)...);
    Made* made;
    try {
      StreamAdapter::madeWithCold_ = place.adapter;
      StreamAdapter::madeColdPlace_ = place.coldPlace;
      made = ::new (place.adapter) Made(std::forward<Arguments>(arguments)...);
    } catch (...) {
      vacate(place);
      throw;
    }
    made->cold().inRoom = true;
    return made;
  }

 private:
  friend class StreamAdapter;

  /// What `Entity::room_` holds.
  enum State : U8 { none = 0, free = 1, taken = 2, entityGone = 3 };

  /// Where an adapter stands in a room, and its `StreamAdapter::coldPlace_` there.
  struct Place {
    char* adapter = nullptr;
    std::int8_t coldPlace = StreamAdapter::coldFirst;
  };
  /// The `coldPlace_` of an adapter in the room of a block of `size` bytes at `start`.
  static std::int8_t coldPlaceIn(char const* start, std::size_t size);
  /// Where a block starts whose entity stands at `entity`, with the adapter's cold part where
  /// `coldPlace` puts it.
  static char* startOf(char* entity, std::int8_t coldPlace) { return entity - before(coldPlace); }
  /// The bytes of a block before its entity, with the adapter's cold part where `coldPlace` puts
  /// it.
  static std::size_t before(std::int8_t coldPlace) {
    return adapterBytes + (coldPlace < 0 ? StreamAdapter::coldBytes : 0);
  }
  /// What the room's last word tells, while no adapter stands there, and setting it.
  static std::int8_t coldPlaceOfFree(char* entity);
  static void coldPlaceOfFreeIs(char* entity, std::int8_t coldPlace);

  /// The entity's room, for an adapter to be made in; none if it has none, or one stands there.
  static Place takeRoom(Entity& entity) noexcept;
  /// For the room, which its adapter has left.
  static void vacate(Place place) noexcept;
  /// Where `Entity::room_` lies in an entity, and that state of the entity at `entity`.
  static std::size_t stateOffset();
  static std::atomic<U8>& stateAt(char* entity);
};

}  // namespace Kiv
