#pragma once

#include <Kiv/log/In.h>

namespace Kiv::NboAttrLog {

/// The output of an attribute log. Writers ask `hasSufficientBuffer` and keep back what must wait,
/// so the buffer exceeds its limit by a few records at most.
class KIV_PUBLIC Out : public Connection::Out {
 public:
  using PayloadSection = NboAttrLog::PayloadSection;

  static constexpr std::size_t defaultLimit = std::size_t{224} * 1024;
  /// No record's body is longer. Only a name or a key can come near it.
  static constexpr std::size_t largestBody = std::size_t{16} * 1024 * 1024;

  /// `limit` is the number of waiting bytes from which writers must wait; at least 1.
  explicit Out(std::size_t limit = defaultLimit, String8 peerName = {});

  String8 const& peerName() const { return peerName_; }
  /// The input of the same connection; null if there is none.
  In* reverseLog() const { return reverseLog_.ptr(); }
  Demuxer* demuxer() const { return demuxFor(reverseLog()); }

  /// The size of a record that holds one piece of a string.
  static constexpr std::size_t maxMessageSize() { return 32768; }
  bool hasSufficientBuffer() const { return size() < limit_; }
  /// More than `maxMessageSize` whenever the buffer is sufficient.
  std::size_t freeBytes() const;
  /// Lowers the size above which a body is refused with an `AttrLogRecordException`.
  void bodyLimitIs(std::size_t bytes);
  /// Whether a body that the log refuses would be refused by any log, for ever: the limit stands
  /// at the largest body that a peer reads.
  bool refusesForGood() const { return bodyLimit_ == largestBody; }
  U64 recordCount() const { return recordCount_; }

  /// The bytes of the finished records.
  std::string_view pending() const {
    return Connection::Out::pending().substr(0, recordOpen_ ? unitStart_ : size());
  }

  /// Has the next record stand after a record of the link that marks it as state. The two go
  /// together or not at all: a record that is refused or left unfinished takes its mark with it.
  void nextIsStateIs() { marksNext_ = true; }
  /// The number that the next record of an entity will have.
  U64 nextRecordNumber() const { return recordCount_ + (marksNext_ ? 2U : 1U); }

  /// Starts a record. One that an exception left unfinished is dropped.
  void nextHeaderIs(MsgHeader const& header) {
    if (recordOpen_) dropUnfinished();
    recordOpen_ = true;
    unitStart_ = size();
    putStateMark();
    recordStart_ = size();
    // The body's length is filled in as the record closes.
    storeHeader(extend(MsgHeader::framedSize) + sizeof(U32), header);
  }
  /// Whether a record of `bytes` bytes in all begins with no more work than storing them: none is
  /// left unfinished, and the buffer has room.
  bool takesAtOnce(std::size_t bytes) const { return !recordOpen_ && room() >= bytes; }
  /// Writes a whole record whose body is one number of `width` bytes, 1, 2, 4 or 8, which stand at
  /// `number` in the host's order: what `nextHeaderIs`, `putNumber` and the closing token write,
  /// with the length known from the start. The header is written as it is given.
  void putNumberRecord(MsgHeader const& header, std::size_t width, void const* number) {
    putNumberRecordOf<false>(header, width, number);
  }
  /// Whether `putNumberRecordAtOnce` may write a record of a number of `width` bytes, where
  /// `takesAtOnce` has just let a record of the largest number begin: it is a number, the body
  /// limit lets it in, and no mark of state goes before it.
  bool takesNumberAtOnce(std::size_t width) const {
    return width && width <= bodyLimit_ && !marksNext_;
  }
  /// `putNumberRecord` where `takesNumberAtOnce` has just said so: the same bytes, with none of the
  /// tests that said so made again.
  void putNumberRecordAtOnce(MsgHeader const& header, std::size_t width, void const* number) {
    putNumberRecordOf<true>(header, width, number);
  }
  /// Opening a record that `nextHeaderIs` has begun does nothing; closing it fills in its length.
  void putToken(TransactToken token) {
    if (!recordOpen_) throwTokenOutsideRecord();
    if (token == TransactToken::open) return;
    recordOpen_ = false;
    std::size_t const bodySize = size() - recordStart_ - MsgHeader::framedSize;
    if (bodySize > bodyLimit_) refuseRecord(bodySize);
    store(at(recordStart_), static_cast<U32>(bodySize));
    recordCount_ += std::exchange(unitMarked_, false) ? 2U : 1U;
  }
  void currentPayloadSectionIs(PayloadSection section) { putNumber(static_cast<U8>(section)); }
  void putEntityId(EntityId id) { putNumber(id.value()); }
  /// Writes the record of the link that tells the peer how many of its records have arrived. Past
  /// the limit, such a record that is still the last one waiting takes the number instead: the
  /// peer learns no more from two.
  void putSeen(U64 records);
  void putTypeId(TypeId type);
  /// Writes the piece of `text` that starts at `position`, and advances `position`.
  void putPiece(std::string_view text, std::size_t& position);

  /// As the base's, but safe while a record is unfinished.
  void consume(std::size_t count) {
    count = std::min(count, pending().size());
    if (recordOpen_) {
      recordStart_ -= count;
      unitStart_ -= count;
    }
    if (dropSent(count) && !refilling()) shrink();
  }

 private:
  friend class Demuxer;

  template <class Number>
  static char* store(char* at, Number number) {
    number = networkOrder(number);
    __builtin_memcpy(at, &number, sizeof number);
    return at + sizeof number;
  }
  template <bool atOnce>
  void putNumberRecordOf(MsgHeader const& header, std::size_t width, void const* number) {
    switch (width) {
      case 1: return putRecordOf<U8, atOnce>(header, number);
      case 2: return putRecordOf<U16, atOnce>(header, number);
      case 4: return putRecordOf<U32, atOnce>(header, number);
      default: return putRecordOf<U64, atOnce>(header, number);
    }
  }
  /// `putNumberRecord` of a number of this type, or `putNumberRecordAtOnce`.
  template <class Number, bool atOnce>
  void putRecordOf(MsgHeader const& header, void const* number) {
    if constexpr (!atOnce) {
      if (recordOpen_) {
        dropUnfinished();
        recordOpen_ = false;
      }
      if (sizeof(Number) > bodyLimit_) [[unlikely]] {
        unitStart_ = recordStart_ = size();
        marksNext_ = false;
        refuseRecord(sizeof(Number));
      }
      if (marksNext_) [[unlikely]] {
        putStateMark();
        if (std::exchange(unitMarked_, false)) ++recordCount_;
      }
    }
    Number value;
    __builtin_memcpy(&value, number, sizeof value);
    std::size_t const bytes = MsgHeader::framedSize + sizeof value;
    char* const at = atOnce ? extendInRoom(bytes) : extend(bytes);
    store(at, static_cast<U32>(sizeof value));
    store(storeHeader(at + sizeof(U32), header), value);
    ++recordCount_;
  }
  /// Writes the mark that `nextIsStateIs` asked for, if it did.
  void putStateMark();
  /// Drops the record that is open, with its mark.
  void dropUnfinished() {
    truncate(unitStart_);
    unitMarked_ = false;
  }
  /// Writes the header but for the body's length, and returns where the body begins.
  static char* storeHeader(char* at, MsgHeader const& header) {
    at = store(at, header.entityId.value());
    at = store(at, static_cast<U32>(header.attributeId));
    at = store(at, U8{header.variableSize});
    at = store(at, header.valueSize);
    at = store(at, header.creationTag);
    return store(at, header.trailer);
  }
  /// Whether walks are waiting for room, so that each drain is followed by another burst.
  bool refilling() const;
  [[noreturn]] static void throwTokenOutsideRecord();
  /// Drops the record whose body is too long, and raises an `AttrLogRecordException`.
  [[noreturn]] void refuseRecord(std::size_t bodySize);

  std::size_t limit_;
  std::size_t bodyLimit_ = largestBody;
  String8 peerName_;
  Ptr<In> reverseLog_;
  bool recordOpen_ = false;
  /// A mark is asked for the next record; the open record has one before it.
  bool marksNext_ = false;
  bool unitMarked_ = false;
  std::size_t recordStart_ = 0;
  /// Where the open record begins, with its mark if it has one.
  std::size_t unitStart_ = 0;
  U64 recordCount_ = 0;
  /// The `recordCount_` that the latest "seen" left.
  U64 seenAt_ = ~U64{0};
};

inline Ptr<Out> const& operator<<(Ptr<Out> const& out, Out::TransactToken token) {
  out->putToken(token);
  return out;
}

inline Ptr<Out> const& operator<<(Ptr<Out> const& out, EntityId id) {
  out->putEntityId(id);
  return out;
}

inline Ptr<Out> const& operator<<(Ptr<Out> const& out, TypeId type) {
  out->putTypeId(type);
  return out;
}

}  // namespace Kiv::NboAttrLog
