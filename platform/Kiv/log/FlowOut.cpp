#include <Kiv/core/ScopedValue.h>
#include <Kiv/core/SlotPool.h>
#include <Kiv/log/StreamAdapter.h>

namespace Kiv::NboAttrLog {

FlowOut::FlowOut(StreamAdapter& adapter) : adapter_(adapter) {}
FlowOut::~FlowOut() { FlowOutScheduler::remove(*this); }

void* FlowOut::operator new(std::size_t size) { return SlotPools::take(size); }

void FlowOut::operator delete(void* block, std::size_t size) noexcept {
  SlotPools::give(block, size);
}

void FlowOut::pendingAbortIs(AttributeId id) {
  pendingAbortDel(id);
  pendingAborts_.push_back(id);
}

void FlowOut::pendingAbortDel(AttributeId id) { std::erase(pendingAborts_, id); }

bool FlowOut::hasDirtyAttributes() const { return !pendingAborts_.empty(); }

void FlowOutScheduler::remove(FlowOut& flowOut) {
  if (flowOut.queue_) std::exchange(flowOut.queue_, nullptr)->remove(flowOut);
}

void FlowOutScheduler::clear() {
  for (ListRaw<FlowOut> const* queue : {&ready_, &parked_, &spawned_}) {
    while (!queue->empty()) remove(*queue->front());
  }
}

bool FlowOutScheduler::holdsNoRemoval() const {
  if (!ready_.empty() || !spawned_.empty()) return false;
  for (FlowOut const* each = parked_.front(); each; each = ListRaw<FlowOut>::next(*each)) {
    if (each->holdsRemoval()) return false;
  }
  return true;
}

void FlowOutScheduler::enqueue(FlowOut& flowOut, ListRaw<FlowOut>& queue) {
  remove(flowOut);
  queue.pushBack(flowOut);
  flowOut.queue_ = &queue;
}

void FlowOutScheduler::giveTurns(Out const& out) {
  if (!out.hasSufficientBuffer()) return;
  wakeParked();
  while (hasReady() && out.hasSufficientBuffer()) {
    giveTurn(*ready_.front(), out);
    while (FlowOut* const child = spawned_.back()) {
      remove(*child);
      ready_.pushFront(*child);
      child->queue_ = &ready_;
    }
  }
}

void FlowOutScheduler::giveTurn(FlowOut& flowOut, Out const& out) {
  Ptr<StreamAdapter> const adapter = &flowOut.adapter_;
  KeepAlive const held(flowOut);
  ScopedValue const inTurn(inTurn_, true);
  U64 const recordsBefore = out.recordCount();
  AttributeId const due = flowOut.resumeId_;
  AttributeId const start = flowOut.startsOver(due) ? 0 : due;

  flowOut.resumeId_ = adapter->handleAttrFlowOut(start);

  if (adapter->flowOut() != &flowOut) return;
  if (!flowOut.hasDirtyAttributes() || !adapter->rawNotifier()) return adapter->flowOutDel();
  // Marks can lie behind the resume id, so a turn that reached the end is followed by one from 0.
  // A turn that wrote nothing and stopped where it was due waits for the next run.
  bool const moved = out.recordCount() != recordsBefore || flowOut.resumeId_ != due;
  // One that found, where it was due, a walk that waits by itself has the next turn at once, which
  // begins before the walk.
  bool const goesBack = start != 0 && flowOut.startsOver(flowOut.resumeId_);
  enqueue(flowOut, (moved && !flowOut.isSuspended()) || goesBack ? ready_ : parked_);
}

}  // namespace Kiv::NboAttrLog
