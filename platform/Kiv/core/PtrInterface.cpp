/*
 * Carries out the rarer steps of reference counting: making an object immortal, switching flag
 * bits, and destroying an object after telling it that its last reference went.
 */
#include <Kiv/core/PtrInterface.h>

#include <utility>

namespace Kiv {

constinit bool VFPtrInterface::enableThreadSafePointers = false;

VFPtrInterface::~VFPtrInterface() = default;

void VFPtrInterface::referencesLeak() const {
  referencesInc();
  bitIs(leakedBit, true);
}

void VFPtrInterface::bitIs(U32 bit, bool on) const {
  if (!enableThreadSafePointers) {
    word_ = on ? word_ | bit : word_ & ~bit;
  } else if (on) {
    // The count shares `word_`, so a plain store here could undo another thread's change to it.
    __atomic_fetch_or(&word_, bit, __ATOMIC_RELAXED);
  } else {
    __atomic_fetch_and(&word_, ~bit, __ATOMIC_RELAXED);
  }
}

constinit thread_local VFPtrInterface const* VFPtrInterface::lastGoing_ = nullptr;

void VFPtrInterface::lastReferenceGone() const {
  // Raises the count from 0 to 1, so a callback that takes and drops a reference goes 1, 2, 1 and
  // does not start this again.
  referencesInc();
  VFPtrInterface const* const outer = std::exchange(lastGoing_, this);
  try {
    const_cast<VFPtrInterface*>(this)->zeroReferencesIs(true);
  } catch (...) {
    // References are dropped by destructors, which have nobody to report to.
  }
  lastGoing_ = outer;
  if (references() == 1) {
    delete this;
  } else {
    referencesDec();  // A callback has kept it.
  }
}

void PtrInterface::hasNotificationActiveIs(bool on) { bitIs(notificationActiveBit, on); }

}  // namespace Kiv
