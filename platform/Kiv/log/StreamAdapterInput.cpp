// Which records a stream adapter admits, and those that mean the same for every type.

#include <Kiv/log/Demuxer.h>
#include <Kiv/log/FlowIn.h>

namespace Kiv {

[[gnu::tls_model("initial-exec")]] constinit thread_local StreamAdapter::IsActiveAnchor const*
    StreamAdapter::IsActiveAnchor::innermost_ = nullptr;

StreamAdapter::IsActiveAnchor const* StreamAdapter::IsActiveAnchor::of(
    StreamAdapter const& adapter) {
  IsActiveAnchor const* anchor = innermost_;
  while (anchor && &anchor->adapter_ != &adapter) anchor = anchor->outer_;
  return anchor;
}

bool StreamAdapter::appliesPeersRecord() const {
  if (!out_) return false;
  for (IsActiveAnchor const* anchor = IsActiveAnchor::innermost_; anchor; anchor = anchor->outer_) {
    if (anchor->adapter_.out_ == out_) return true;
  }
  return false;
}

bool StreamAdapter::readOnlyRemoteOk(AttributeId) { return false; }

void StreamAdapter::admitWriteUpdate(AttributeId id) {
  if (!has(peerIsReadOnly) || readOnlyRemoteOk(id) || convertedToWritable(false)) return;
  throwInternalException("write-update from readonly proxy: " + rawNotifier()->fullName() +
                         " peerName: " + out_->peerName());
}

void StreamAdapter::throwAlreadyActive() {
  throwInternalException("entity reactor is already active");
}

void StreamAdapter::admitRecordInFull(AttributeId id) {
  if (has(active)) throwAlreadyActive();
  admitWriteUpdate(id);
}

void StreamAdapter::handleAttrDeserialization(AttributeId id, DeserializationOptions, U32 bodySize,
                                              Ptr<In> const& in) {
  if (!rawNotifier()) return;
  if (in) return NboAttrLog::Demuxer::deserialize<false>(*this, id, *in, bodySize);
  if (In* const log = out_ ? out_->reverseLog() : nullptr) {
    NboAttrLog::Demuxer::deserialize<true>(*this, id, *log, bodySize);
  }
}

void StreamAdapter::bindChild(Entity& child) {
  In* const in = out_->reverseLog();
  if (!in) return;
  EntityId const id = in->peekEntityId();
  // An id that another entity here has had names one that has left, or is leaving. The peer may
  // still hold what this end wrote of that one after the peer's record, so it takes the new one's
  // state, which this end has the last word on.
  bool wasAnother = false;
  if (NboAttrLog::Demuxer const* const demuxer = streamDemuxer(); demuxer && has(authoritative)) {
    StreamAdapter const* const holder = demuxer->reactor(id);
    wasAnother = holder ? holder->rawNotifier() != &child : demuxer->hasBound(id);
  }
  Ptr<StreamAdapter> const adapter = child.kivNboAttrLogSaIs(childFlags(), 1, out_, cold().owner);
  adapter->doEntityIdIs(id);
  adapter->flagIs(announcedAwaiting, false);
  adapter->unconfirmedIs(false);
  adapter->cold().announced = true;
  if (wasAnother) adapter->doThis();
}

void StreamAdapter::awaitChild(Entity& child) {
  NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  if (!demuxer) return;
  Ptr<StreamAdapter> const adapter = child.kivNboAttrLogSaIs(childFlags(), 1, out_, cold().owner);
  adapter->unconfirmedIs(true);
  demuxer->awaitId(adapter);
}

void StreamAdapter::channelModeIs(EntryMode mode) const {
  if (auto* const entry = dynamic_cast<MsgChannel::Constrainer::KivEntry*>(cold().owner)) {
    entry->modeIs(mode);
  }
}

// ---- Transactions and strings in pieces

NboAttrLog::FlowIn& StreamAdapter::needFlowIn() {
  NboAttrLog::FlowIn*& flowIn = cold().flowIn;
  if (!flowIn) {
    flowIn = new NboAttrLog::FlowIn;
    flags_.bitsIs(noFlowIn, false);
  }
  return *flowIn;
}

void StreamAdapter::dropFlowInIfIdle() {
  if (flowIn() && flowIn()->idle()) flowInDel();
}

void StreamAdapter::flowInDel() {
  delete std::exchange(cold().flowIn, nullptr);
  flags_.bitsIs(noFlowIn, true);
}

void StreamAdapter::handleAttrTransaction(AttributeId id, AttrTransactionType type, U32) {
  if (type == transactionOpen) {
    if (!has(syncPropagation)) needFlowIn().aidIs(id);
  } else if (NboAttrLog::FlowIn* const flowIn = this->flowIn()) {
    flowIn->end(id);
  }
  dropFlowInIfIdle();
}

bool StreamAdapter::receivePiece(Incoming const& record, String8& whole, char const* attribute) {
  std::string_view const body = record.in.nextBytes(record.bodySize);
  NboAttrLog::FlowIn& flowIn = needFlowIn();
  // The peer sent the beginning to an entity that this end took out of the tree meanwhile, and
  // then sent it again as its parent's child, which this end made anew under the id: the rest
  // comes here. The peer takes the string for its change, which this end has lost, as where two
  // changes crossed, and hears what stands here once it has ended.
  auto const place = static_cast<U8>(body.empty() ? 0 : body.front());
  bool const lost = (place & NboAttrLog::Piece::last) && !(place & NboAttrLog::Piece::first) &&
                    !flowIn.hasBegun(record.id);
  std::optional<String8> complete = flowIn.addPiece(record.id, body, attribute);
  dropFlowInIfIdle();
  if (lost && has(authoritative)) resend(attributeOf(record.id));
  if (complete) whole = std::move(*complete);
  return complete.has_value();
}

// ---- Sync mode

StreamAdapter::SyncMode StreamAdapter::SyncModeInstance(U32 number) {
  if (number > syncModeResyncing) throwRangeException("SyncMode");
  return static_cast<SyncMode>(number);
}

void StreamAdapter::syncModeIs(SyncMode mode) { cold().syncMode = mode; }

void StreamAdapter::receiveSyncMode(In& in) {
  SyncMode const mode = SyncModeInstance(in.nextU32());
  // An id means one entity on one log only, so no other log's adapter shares the mode.
  if (hasUnifiedEntityId()) {
    FlagAnchor const propagating(*this, syncPropagation, true);
    syncModeIs(mode);
  }
  channelModeIs(EntryMode::synced);

  Entity& entity = *rawNotifier();
  Ptr<Dir> const dir = dynamicPtrCast<Dir>(entity.parent());
  if (mode != syncModeSynced || !dir) return;
  Ptr<Dir::Entry> const entry = dir->entry(entity.name());
  if (entry && entry->entity() == &entity) entry->modeIs(EntryMode::synced);
}

}  // namespace Kiv
