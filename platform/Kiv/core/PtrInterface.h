#pragma once

#include <Kiv/core/Types.h>

namespace Kiv {

class KivType;

/// The reference count of a counted object. A new object has no reference.
class KIV_PUBLIC VFPtrInterface : public NoCopy {
 public:
  /// While set, counts change atomically. Set it before a second thread shares a reference or a
  /// string.
  static bool enableThreadSafePointers;

  U32 references() const { return word() & countMask; }

  [[gnu::always_inline]] void referencesInc() const {
    U32 const old = word();
    if (!(old & leakedBit)) addReference(old);
  }

  /// Takes a reference if the object has one already and is not immortal, and says whether it did.
  /// It reads the count once.
  [[gnu::always_inline]] bool referencesIncIfHeld() const {
    U32 const old = word();
    if (!(old & countMask) || (old & leakedBit)) return false;
    addReference(old);
    return true;
  }

  /// Destroys the object when its last reference goes.
  [[gnu::always_inline]] void referencesDec() const {
    U32 old = word();
    if (old & leakedBit) return;
    if (enableThreadSafePointers) [[unlikely]] {
      old = __atomic_fetch_sub(&word_, 1, __ATOMIC_ACQ_REL);
    } else {
      word_ = old - 1;
    }
    if ((old & countMask) == 1) [[unlikely]] {
      lastReferenceGone();
    }
  }

  /// For a caller that keeps two objects alive across a callback, as a `KeepAlive` of each would,
  /// and does so itself where plain stores do: counts are not atomic, and each object has a
  /// reference and is not immortal. There it takes a reference to each and says true; elsewhere it
  /// takes none and says false.
  [[gnu::always_inline]] static bool referencesIncBothIfPlain(VFPtrInterface const& first,
                                                              VFPtrInterface const& second) {
    U32 const one = first.word();
    U32 const other = second.word();
    if (enableThreadSafePointers || !(one & countMask) || (one & leakedBit) ||
        !(other & countMask) || (other & leakedBit)) [[unlikely]]
      return false;
    first.word_ = one + 1;
    second.word_ = other + 1;
    return true;
  }

  /// Drops those two references, `first` first, as two `referencesDec` would, where plain stores do
  /// it: counts are not atomic, and neither object is immortal or holds its last reference. Says
  /// false, dropping neither, elsewhere.
  [[gnu::always_inline]] static bool referencesDecBothIfPlain(VFPtrInterface const& first,
                                                              VFPtrInterface const& second) {
    U32 const one = first.word();
    U32 const other = second.word();
    if (enableThreadSafePointers || (one & countMask) <= 1 || (one & leakedBit) ||
        (other & countMask) <= 1 || (other & leakedBit)) [[unlikely]]
      return false;
    first.word_ = one - 1;
    second.word_ = other - 1;
    return true;
  }

  /// Makes the object immortal. Its count then stands still, so any thread may refer to it.
  void referencesLeak() const;

  /// Hears that the last reference has gone, just before the destructor. From here on, taking and
  /// dropping a reference does not destroy the object a second time. A caller may call it too, as
  /// a notice, which `lastReferenceGoing` tells apart.
  virtual void zeroReferencesIs(bool) {}
  /// Whether the object hears `zeroReferencesIs` because its last reference has gone, and not
  /// because a caller asked.
  bool lastReferenceGoing() const { return lastGoing_ == this; }

 protected:
  static constexpr U32 countMask = 0x1FFFFFFF;
  static constexpr U32 notificationActiveBit = 0x20000000;
  static constexpr U32 leakedBit = 0x40000000;
  static constexpr U32 markedForDeletionBit = 0x80000000;

  VFPtrInterface() = default;
  virtual ~VFPtrInterface();

  U32 word() const { return __atomic_load_n(&word_, __ATOMIC_RELAXED); }
  /// Adds a reference to a count that was `old` when it was read.
  [[gnu::always_inline]] void addReference(U32 old) const {
    if (enableThreadSafePointers) [[unlikely]] {
      __atomic_fetch_add(&word_, 1, __ATOMIC_RELAXED);
    } else {
      word_ = old + 1;
    }
  }
  void bitIs(U32 bit, bool on) const;

  /// The last reference has gone. The object holds one to itself, so that no callback's reference
  /// is the last, and hears it in `zeroReferencesIs`; it is destroyed unless that has kept it. A
  /// class that hears nothing may destroy itself at once, still holding that reference.
  virtual void lastReferenceGone() const;

 private:
  /// The innermost object on this thread whose last reference is going.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local VFPtrInterface const* lastGoing_;

  mutable U32 word_ = notificationActiveBit;
};

/// Base of every counted object.
class KIV_PUBLIC PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;

  static KivType* _fwkType();
  virtual KivType* fwkType() const;

  bool hasNotificationActive() const { return word() & notificationActiveBit; }
  virtual void hasNotificationActiveIs(bool on);

  /// A mark kept beside the count. It frees nothing by itself.
  bool kivMarkedForDeletion() const { return word() & markedForDeletionBit; }
  void kivMarkedForDeletionIs(bool marked) const {
    if (marked != kivMarkedForDeletion()) bitIs(markedForDeletionBit, marked);
  }
};

/// Keeps an object alive across a callback. An object that no reference owns (one on the stack,
/// say) is left alone.
class KeepAlive : NoCopy {
 public:
  [[gnu::always_inline]] explicit KeepAlive(VFPtrInterface const& object)
      : held_(object.referencesIncIfHeld() ? &object : nullptr) {}
  [[gnu::always_inline]] ~KeepAlive() {
    if (held_) held_->referencesDec();
  }

 private:
  VFPtrInterface const* held_;
};

}  // namespace Kiv
