#include <Kiv/log/Demuxer.h>
#include <Kiv/log/Out.h>

#include <algorithm>
#include <utility>

namespace Kiv::NboAttrLog {

Out::Out(std::size_t limit, String8 peerName)
    : limit_(std::max<std::size_t>(limit, 1)), peerName_(std::move(peerName)) {}

std::size_t Out::freeBytes() const {
  // A limit as large as a size can be stands for none.
  std::size_t const capacity = limit_ + std::min(maxMessageSize(), ~std::size_t{0} - limit_);
  return capacity - std::min(capacity, size());
}

void Out::bodyLimitIs(std::size_t bytes) {
  std::size_t const before = std::exchange(bodyLimit_, std::min(bytes, largestBody));
  // What the lower limit refused may go now.
  if (bodyLimit_ > before) {
    if (Demuxer* const demuxer = this->demuxer()) demuxer->scheduler().wakeParked();
  }
}

bool Out::refilling() const {
  Demuxer const* const demuxer = this->demuxer();
  return demuxer && demuxer->scheduler().hasReady();
}

void Out::throwTokenOutsideRecord() {
  throwInternalException("transaction token outside a record");
}

void Out::putStateMark() {
  if (!std::exchange(marksNext_, false)) return;
  char* const at = extend(MsgHeader::framedSize);
  store(at, U32{0});
  storeHeader(at + sizeof(U32), {.entityId = EntityId::control(), .attributeId = RuntimeId::state});
  unitMarked_ = true;
}

void Out::refuseRecord(std::size_t bodySize) {
  dropUnfinished();
  throw AttrLogRecordException(format("a record of %zu bytes is too long", bodySize));
}

void Out::putSeen(U64 records) {
  // Past the limit, as where the peer writes on and reads nothing, such records would pile up one
  // after another: the last one, still waiting, takes the number instead.
  constexpr std::size_t bytes = MsgHeader::framedSize + sizeof records;
  if (!hasSufficientBuffer() && seenAt_ == recordCount_ && !recordOpen_ && size() >= bytes) {
    store(at(size() - sizeof records), records);
    return;
  }
  nextHeaderIs({.entityId = EntityId::control(), .attributeId = RuntimeId::seen});
  putNumber(records);
  putToken(TransactToken::close);
  seenAt_ = recordCount_;
}

void Out::putTypeId(TypeId type) {
  putNumber(TypeId::tag);
  putString(type.fullName);
}

void Out::putPiece(std::string_view text, std::size_t& position) {
  if (text.empty()) return;
  constexpr std::size_t longest = maxMessageSize() - MsgHeader::framedSize - sizeof Piece::last;
  std::string_view const piece = text.substr(position, longest);
  U8 const first = position == 0 ? Piece::first : 0;
  position += piece.size();
  putNumber<U8>(first | (position == text.size() ? Piece::last : 0));
  putBytes(piece);
}

}  // namespace Kiv::NboAttrLog
