// Whether and when a stream adapter writes.

#include <Kiv/log/Demuxer.h>
#include <Kiv/type/KivType.h>
#include <Kiv/value/ValueOps.h>

namespace Kiv {

using NboAttrLog::MsgHeader;

StreamAdapter::Gate StreamAdapter::gateInFull(AttributeId id, void const* key,
                                              KivAttr const* attr) {
  if (has(syncPropagation)) return Gate::closed;
  if (has(active) && isEcho(id, key)) {
    flagIs(active, false);
    return out_ ? Gate::echo : Gate::closed;
  }
  if (mayWrite(attr)) return Gate::open;
  return canWrite() && has(unconfirmed) ? Gate::later : Gate::closed;
}

bool StreamAdapter::isEcho(AttributeId id, void const* key) const {
  IsActiveAnchor const* const anchor = IsActiveAnchor::of(*this);
  return anchor ? anchor->expects(id, key) : flowInId_ == 0;
}

bool StreamAdapter::mayWriteInFull(KivAttr const* attr) {
  if (!canWrite()) return false;
  if (has(writesNeedPermission) && !convertedToWritable(false)) doThrowReadOnly(attr);
  return !has(unconfirmed);
}

bool StreamAdapter::convertedToWritable(bool) { return false; }

void StreamAdapter::doThrowReadOnly(KivAttr const* attr) const {
  throw ReadOnlyException(format("attribute %s of %s is read-only",
                                 attr ? attr->name().c_str() : "<unknown>",
                                 rawNotifier() ? rawNotifier()->fullName().c_str() : ""));
}

void StreamAdapter::wakeFlowOut() {
  NboAttrLog::FlowOut* const pending = flowOut();
  NboAttrLog::Demuxer* const demuxer = pending ? streamDemuxer() : nullptr;
  if (demuxer) demuxer->scheduler().wake(*pending);
}

NboAttrLog::FlowOut& StreamAdapter::needFlowOut() {
  Ptr<NboAttrLog::FlowOut>& flowOut = cold().flowOut;
  if (flowOut) {
    // What is noted now may go, though what was parked there waits.
    wakeFlowOut();
    return *flowOut;
  }
  flowOut = flowOutIs(out_, {}, false, NboAttrLog::FlowOut::noStart);
  flags_.bitsIs(noFlowOut, false);
  if (streamDemuxer()) streamDemuxer()->scheduler().add(*flowOut);
  return *flowOut;
}

void StreamAdapter::flowOutDel() {
  Ptr<NboAttrLog::FlowOut>& flowOut = cold().flowOut;
  if (flowOut) NboAttrLog::FlowOutScheduler::remove(*flowOut);
  flowOut = nullptr;
  flags_.bitsIs(noFlowOut, true);
}

void StreamAdapter::doThis() {
  if (out_ && !has(writesNeedPermission)) needFlowOut().markFrom(0);
}

void StreamAdapter::resend(AttributeId id) {
  if (out_ && !has(writesNeedPermission)) needFlowOut().mark(id);
}

[[gnu::tls_model(
    "initial-exec")]] constinit thread_local StreamAdapter const* StreamAdapter::sendingStateOf_ =
    nullptr;
[[gnu::tls_model(
    "initial-exec")]] constinit thread_local AttributeId StreamAdapter::sendingStateAttribute_ = 0;

inline void StreamAdapter::noteRecord(AttributeId id, bool ofEntity) {
  // A record is written only where there is a log. "Seen" goes first, and the mark of state then
  // stands right before the record.
  NboAttrLog::Demuxer* const demuxer = out_->demuxer();
  if (demuxer) demuxer->acknowledge();
  bool const state = ofEntity && sendsStateOf(id);
  if (state) [[unlikely]]
    out_->nextIsStateIs();
  if (!demuxer) return;
  noteUnseen(*demuxer, id);
  // A writable mirror's own change, which the source is to answer where it crosses a record of the
  // source's: the source's record is then the older of the two.
  if (ofEntity && !state) noteOwnChange(attributeOf(id), nullptr, nullptr);
}

void StreamAdapter::noteOwnChangeInFull(AttributeId id, ValueOps const* keyType, void const* key) {
  if (NboAttrLog::Demuxer* const demuxer = streamDemuxer()) {
    demuxer->changedHere(*this, id, keyType, key);
  }
}

bool StreamAdapter::ownChangeUnseenInFull(AttributeId id, ValueOps const* keyType,
                                          void const* key) const {
  NboAttrLog::Demuxer const* const demuxer = streamDemuxer();
  return demuxer && demuxer->changedUnseen(entityId_, id, keyType, key);
}

inline void StreamAdapter::noteUnseen(NboAttrLog::Demuxer const& demuxer, AttributeId id) {
  if (lastRecord_ <= demuxer.seenByPeer()) unseenAttributes_ = 0;
  lastRecord_ = out_->nextRecordNumber();
  unseenAttributes_ |= attributeBit(id);
}

StreamAdapter::Out& StreamAdapter::beginRecord(MsgHeader&& header) {
  bool const ofEntity = header.entityId != EntityId::control();
  noteRecord(header.attributeId, ofEntity);
  if (ofEntity) header.entityId = entityId_;
  // The record is open as it begins: no token need open it.
  out_->nextHeaderIs(header);
  return *out_;
}

namespace {

/// The header of a record whose body is one value of `type`. Only a value of a built-in type has a
/// fixed size.
MsgHeader valueHeader(EntityId entity, AttributeId id, ValueOps const& type) {
  return {.entityId = entity,
          .attributeId = id,
          .variableSize = !type.builtinSize,
          .valueSize = type.builtinSize};
}

/// The largest record that `writeValueRecord` writes at once: a number has up to 8 bytes.
constexpr std::size_t largestNumberRecord = MsgHeader::framedSize + sizeof(U64);

/// Writes a record whose body is one value of `type`. Where the stream form is the value's bytes as
/// a number, as for a built-in type or a nominal number, the record is written whole.
void putValueRecord(NboAttrLog::Out& out, MsgHeader const& header, ValueOps const& type,
                    void const* value) {
  if (type.numberSize) return out.putNumberRecord(header, type.numberSize, value);
  out.nextHeaderIs(header);
  type.write(out, value);
  out.putToken(NboAttrLog::Out::TransactToken::close);
}

}  // namespace

void StreamAdapter::writeValueRecord(AttributeId id, ValueOps const& type, void const* value) {
  Out& out = *out_;
  NboAttrLog::Demuxer const* const demuxer = out.demuxer();
  // Mostly the source writes, with nothing of the mirror's to acknowledge, and the buffer has room
  // for the header and a number: nothing is called on the way but the writer of a value that is no
  // number.
  if ((demuxer && (!has(authoritative) || demuxer->owesAcknowledgement())) ||
      !out.takesAtOnce(largestNumberRecord)) [[unlikely]]
    return writeValueRecordInFull(id, type, value);
  // A value that is no number, or one that the log does not take as it stands, goes out of line,
  // so that a number's record is written with no register saved for a call.
  if (!out.takesNumberAtOnce(type.numberSize)) [[unlikely]]
    return writeValueRecordInTurn(id, type, value);
  if (demuxer) noteUnseen(*demuxer, id);
  out.putNumberRecordAtOnce(valueHeader(entityId_, id, type), type.numberSize, value);
}

void StreamAdapter::writeValueRecordInTurn(AttributeId id, ValueOps const& type,
                                           void const* value) {
  if (NboAttrLog::Demuxer const* const demuxer = out_->demuxer()) noteUnseen(*demuxer, id);
  putValueRecord(*out_, valueHeader(entityId_, id, type), type, value);
}

void StreamAdapter::writeValueRecordInFull(AttributeId id, ValueOps const& type,
                                           void const* value) {
  noteRecord(id);
  putValueRecord(*out_, valueHeader(entityId_, id, type), type, value);
}

bool StreamAdapter::lastRecordUnseen() const {
  NboAttrLog::Demuxer const* const demuxer = streamDemuxer();
  return demuxer && lastRecord_ > demuxer->seenByPeer();
}

void StreamAdapter::settleCrossing(AttributeId id) {
  if (has(authoritative) && crosses(id)) resend(id);
}

void StreamAdapter::sendTransactionMarker(AttributeId id, AttrTransactionType type, U32 extra) {
  if (!out_) return;
  if (type == transactionAbort) {
    if (NboAttrLog::Demuxer* const demuxer = streamDemuxer())
      demuxer->halfSentIs(entityId_, id, false);
  }
  Out& out = beginRecord({.attributeId = RuntimeId::transaction});
  unseenAttributes_ |= attributeBit(id);
  out.putNumber(static_cast<U32>(id));
  out.putNumber(U32{type});
  out.putNumber(extra);
  endRecord();
}

void StreamAdapter::doSerializeOrphan() {
  if (!out_ || !rawNotifier()) return;
  Out& out = beginRecord({.entityId = EntityId::control(), .attributeId = RuntimeId::orphan});
  unseenAttributes_ = ~0U;
  out.currentPayloadSectionIs(Out::PayloadSection::types);
  for (KivType const* type = streamedType(); type != Entity::_fwkType(); type = type->baseType()) {
    out.putTypeId({type->fullName().view()});
  }
  out.currentPayloadSectionIs(Out::PayloadSection::arguments);
  writeArguments(out);
  out.currentPayloadSectionIs(Out::PayloadSection::entityId);
  out.putEntityId(entityId_);
  endRecord();
  doThis();
}

void StreamAdapter::sendState() { doThis(); }

void StreamAdapter::childAnnounced(StreamAdapter& child) {
  // The record carried the child's settable arguments.
  child.lastRecord_ = lastRecord_;
  child.unseenAttributes_ = ~0U;
  // A child that this end has made in a tree that the peer publishes.
  NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  if (demuxer && !has(authoritative) && child.entityId_.isOwn()) {
    demuxer->madeHere(child.entityId_, lastRecord_, child.rawNotifier());
  }
  if (!std::exchange(child.cold().announced, true)) child.sendState();
  // The peer may have built a new entity for it, to which no reference points yet. A mirror sends
  // again only the slots that name the child or one under it: any other that it sent again would
  // stand over a later change of the source's.
  if (child.cold().referenced && demuxer) {
    demuxer->resendOwnReferences(true, child.kivNotifierEntity());
  }
}

}  // namespace Kiv
