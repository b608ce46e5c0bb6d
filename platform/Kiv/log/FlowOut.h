#pragma once

#include <Kiv/collection/ListRaw.h>
#include <Kiv/core/Ptr.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace Kiv {

class StreamAdapter;

/// Says on whose behalf a FlowOut runs. A log has one peer, so there is nothing to say.
struct ConnectDesc {};

namespace NboAttrLog {

class Out;

/// What one stream adapter still has to send. It exists only while there is something.
class KIV_PUBLIC FlowOut : public PtrInterface, public ListLink<FlowOut> {
 public:
  /// A start beyond every attribute, which marks nothing.
  static constexpr AttributeId noStart = 0x7FFFFFFF;

  enum DataBit : U8 {
    /// Collections skip their full walk.
    dirtyKeysOnly = 0x04,
    /// The log could not take a record. The flow-out stops, and is tried again later.
    suspended = 0x10,
  };

  explicit FlowOut(StreamAdapter& adapter);
  ~FlowOut() override;

  /// A FlowOut takes a slot of the pool of its size, as its adapter does: a new peer's walk makes
  /// one for each entity that has a collection. A subclass needs no more than
  /// `SlotPool::alignment`.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  /// The attribute whose turn it is, or the one that was deferred last.
  AttributeId attrId() const { return attrId_; }
  void attrIdIs(AttributeId id) { attrId_ = id; }

  U8 kivDataBits() const { return dataBits_; }
  void kivDataBitsIs(U8 bits) { dataBits_ = bits; }
  bool isSuspended() const { return dataBits_ & suspended; }
  void isSuspendedIs(bool on) {
    dataBits_ = static_cast<U8>(on ? dataBits_ | suspended : dataBits_ & ~suspended);
  }

  /// The attributes whose partly sent value the peer must be told to drop.
  std::vector<AttributeId> const& pendingAborts() const { return pendingAborts_; }
  void pendingAbortIs(AttributeId id);
  void pendingAbortDel(AttributeId id);

  virtual bool hasDirtyAttributes() const;
  /// Whether the removal of a child may be among what it still has to send. Where that is not
  /// known, it may.
  virtual bool holdsRemoval() const { return true; }
  /// Whether the next turn, due to resume at `resume`, begins at the first attribute instead,
  /// because one before it waits. Without this, a step that is marked again at every turn would
  /// keep what lies behind it waiting for good.
  virtual bool startsOver(AttributeId /*resume*/) const { return false; }
  /// Has one attribute sent anew, from its beginning.
  virtual void mark(AttributeId id) = 0;
  /// The same for every attribute from `start` on that a creation record does not carry.
  virtual void markFrom(AttributeId start) = 0;

 private:
  friend class FlowOutScheduler;

  StreamAdapter& adapter_;
  AttributeId attrId_ = 0;
  AttributeId resumeId_ = 0;
  U8 dataBits_ = 0;
  ListRaw<FlowOut>* queue_ = nullptr;
  std::vector<AttributeId> pendingAborts_;
};

/// Gives the FlowOuts of one log their turns, in rotation, while the log has room.
class KIV_PUBLIC FlowOutScheduler {
 public:
  void add(FlowOut& flowOut) { enqueue(flowOut, inTurn_ ? spawned_ : ready_); }
  static void remove(FlowOut& flowOut);
  void clear();

  /// Whether a FlowOut is having its turn.
  bool inTurn() const { return inTurn_; }
  /// Whether `run` has something to do, given room.
  bool hasReady() const { return !ready_.empty(); }
  /// Both lists are asked with one test: the output asks it after every change.
  bool idle() const {
    return (std::bit_cast<std::uintptr_t>(ready_.front()) |
            std::bit_cast<std::uintptr_t>(parked_.front())) == 0;
  }

  /// Whether every removal of a child that a FlowOut held has been written: nothing is ready, and
  /// nothing that is parked holds one. What waits for an id that may never come, such as a
  /// reference into a tree that the peer never publishes, holds back no removal.
  bool holdsNoRemoval() const;
  /// Has what is parked tried in the next run, and until then count as ready: what it waited for,
  /// an entity's id or a larger limit, may have come.
  void wakeParked() {
    while (FlowOut* const parked = parked_.front()) enqueue(*parked, ready_);
  }
  /// The same for one, on which a change has been noted since.
  void wake(FlowOut& flowOut) {
    if (flowOut.queue_ == &parked_) enqueue(flowOut, ready_);
  }
  /// Returns when the log is full or nothing more can be sent. What the log could not take for
  /// another reason is parked, and tried once in each later run.
  void run(Out const& out) {
    // Mostly nothing waits: every change is on the log already.
    if (!idle()) giveTurns(out);
  }

 private:
  static void enqueue(FlowOut& flowOut, ListRaw<FlowOut>& queue);
  void giveTurns(Out const& out);
  void giveTurn(FlowOut& flowOut, Out const& out);

  ListRaw<FlowOut> ready_;
  ListRaw<FlowOut> parked_;
  /// Those that were added during a turn, for the children that it announced. They come next: a
  /// tree is sent depth first, with few FlowOuts alive and each entity still in the cache.
  ListRaw<FlowOut> spawned_;
  bool inTurn_ = false;
};

}  // namespace NboAttrLog
}  // namespace Kiv
