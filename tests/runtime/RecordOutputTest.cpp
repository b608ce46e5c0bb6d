/*
 * Feeds numbers to an Out, decodes its pending bytes and compares them with records built by hand.
 * A record is made either whole, by putNumberRecord, or in steps: nextHeaderIs, putNumber, then
 * the close token, which completes it. Number serves both sides: header() and held go in, and
 * record() is what must come out. The tests cover the body limit, refusals, and what becomes of a
 * record that is still unfinished when bytes are consumed or another record arrives.
 */
#include <Kiv/log/Out.h>
#include <gmock/gmock.h>

#include <cstring>

#include "support/Records.h"

namespace Testing {
namespace {

using Kiv::U64;
using Kiv::NboAttrLog::MsgHeader;
using Kiv::NboAttrLog::Out;

constexpr U64 entity = Kiv::EntityId::own(7).value();
constexpr int attribute = 300;

/// A number as the host holds it, for a record whose body is the number in network order. The
/// header of a nominal number's record says that its size is variable, and gives none.
struct Number {
  // In bytes: held carries the number in its first `width` bytes, in the host's order, and zeros
  // behind them.
  int width;
  U64 value;
  bool nominal;
  // Aligned for the widest number, and so for the narrower ones too.
  alignas(U64) char held[sizeof(U64)];

  MsgHeader header() const {
    return {.entityId = Kiv::EntityId(entity),
            .attributeId = attribute,
            .variableSize = nominal,
            .valueSize = nominal ? 0 : static_cast<Kiv::U32>(width)};
  }
  Record record() const {
    // The body takes `width` bytes of the value: 0xA1B2 with width 2 becomes A1 B2, whatever order
    // the host uses.
    Body const body = Body().with(value, width);
    return nominal ? Record{entity, attribute, body} : fixedRecord(entity, attribute, body);
  }
};

template <class N>
Number numberOf(N value, bool nominal = false) {
  Number number{sizeof value, value, nominal, {}};
  std::memcpy(number.held, &value, sizeof value);
  return number;
}

// The bytes within a number all differ, so a swapped or lost byte shows up. The leading bit is
// set, so a sign wrongly extended would show too.
Number const numbers[] = {numberOf(Kiv::U8{0xA1}),
                          numberOf(Kiv::U16{0xA1B2}),
                          numberOf(Kiv::U32{0xA1B2C3D4}),
                          numberOf(U64{0xA1B2C3D4E5F60718}),
                          numberOf(Kiv::U8{0xC5}, true),
                          numberOf(Kiv::U16{0xC5D6}, true),
                          numberOf(Kiv::U32{0xC5D6E7F8}, true)};
Number const small = numberOf(Kiv::U8{3});

TEST(RecordOutput, WritesANumberRecordWholeAfterFinishedRecordsAndInPlaceOfAnUnfinishedOne) {
  Number const earlier = numberOf(Kiv::U32{5});
  for (Number const& number : numbers) {
    for (bool const unfinished : {false, true}) {
      Out out;
      out.nextHeaderIs(earlier.header());
      out.putNumber(Kiv::U32{5});
      out.putToken(Out::TransactToken::close);
      if (unfinished) {
        // This record is never closed: its header and two bytes must vanish when the next record
        // is put, and it must not be counted.
        out.nextHeaderIs({.entityId = Kiv::EntityId(entity), .attributeId = 2});
        out.putNumber(Kiv::U16{9});
      }
      out.putNumberRecord(number.header(), number.width, number.held);
      EXPECT_EQ(decodeRecords(out.pending()), (Records{earlier.record(), number.record()}))
          << number.width << (number.nominal ? " nominal" : "")
          << (unfinished ? " after an unfinished record" : "");
      EXPECT_EQ(out.recordCount(), 2U);
    }
  }
}

TEST(RecordOutput, RefusesANumberRecordLongerThanTheBodyLimitAndWritesNothingOfIt) {
  for (Number const& number : numbers) {
    Out out;
    out.putNumberRecord(small.header(), small.width, small.held);
    // One byte short of the number, so 0 for a U8. A nominal number's header gives size 0, so the
    // refusal has to rest on the width that is passed beside it.
    out.bodyLimitIs(static_cast<std::size_t>(number.width) - 1);
    EXPECT_THROW(out.putNumberRecord(number.header(), number.width, number.held),
                 Kiv::AttrLogRecordException)
        << number.width;
    EXPECT_EQ(decodeRecords(out.pending()), (Records{small.record()})) << number.width;
    EXPECT_EQ(out.recordCount(), 1U);
    // With the limit back, the same number is accepted: a refusal leaves the output usable and the
    // earlier record in place.
    out.bodyLimitIs(Out::largestBody);
    out.putNumberRecord(number.header(), number.width, number.held);
    EXPECT_EQ(decodeRecords(out.pending()), (Records{small.record(), number.record()}));
  }
}

TEST(RecordOutput, KeepsAnUnfinishedRecordAndItsStateMarkOutOfThePendingBytes) {
  // The mark of state goes with its record or not at all, so neither is pending until it closes.
  Record const mark{1, Kiv::RuntimeId::state};
  Record const marked{entity, attribute, Body().u16(9)};
  Out out;
  out.putNumberRecord(small.header(), small.width, small.held);
  out.nextIsStateIs();
  out.nextHeaderIs({.entityId = Kiv::EntityId(entity), .attributeId = attribute});
  out.putNumber(Kiv::U16{9});
  EXPECT_EQ(decodeRecords(out.pending()), (Records{small.record()}));
  // Takes away all that is pending while the record is still open; closing it must then yield the
  // mark and the record alone.
  out.consume(out.pending().size());
  out.putToken(Out::TransactToken::close);
  EXPECT_EQ(decodeRecords(out.pending()), (Records{mark, marked}));
  // The mark counts as a record of its own, and consumed records stay counted: small, mark,
  // marked.
  EXPECT_EQ(out.recordCount(), 3U);
}

TEST(RecordOutput, DropsAllOfARefusedRecordThatWasUnfinishedAsThePendingBytesWereSent) {
  for (bool const marked : {false, true}) {
    Out out;
    out.putNumberRecord(small.header(), small.width, small.held);
    if (marked) out.nextIsStateIs();
    out.nextHeaderIs({.entityId = Kiv::EntityId(entity), .attributeId = attribute});
    out.putNumber(Kiv::U32{9});
    out.consume(out.pending().size());
    // The four bytes went in under the larger limit, so it is the close that finds the body too
    // long and throws.
    out.bodyLimitIs(2);
    EXPECT_THROW(out.putToken(Out::TransactToken::close), Kiv::AttrLogRecordException);
    EXPECT_EQ(out.pending(), "") << marked;
    out.bodyLimitIs(Out::largestBody);
    // A state mark left over from the refused record would appear in front of this one.
    out.putNumberRecord(small.header(), small.width, small.held);
    EXPECT_EQ(decodeRecords(out.pending()), (Records{small.record()})) << marked;
    EXPECT_EQ(out.recordCount(), 2U) << marked;
  }
}

TEST(RecordOutput, TakesARecordWhoseBodyIsAsLongAsTheLimitAndRefusesOneByteMore) {
  for (std::size_t const limit : {3U, 4U}) {
    Out out;
    out.bodyLimitIs(limit);
    out.nextHeaderIs({.entityId = Kiv::EntityId(entity), .attributeId = attribute});
    out.putNumber(Kiv::U32{9});
    // A U32 has four bytes: limit 3 refuses it at the close, limit 4 takes it.
    if (limit < sizeof(Kiv::U32)) {
      EXPECT_THROW(out.putToken(Out::TransactToken::close), Kiv::AttrLogRecordException);
      EXPECT_EQ(out.pending(), "");
    } else {
      out.putToken(Out::TransactToken::close);
      EXPECT_EQ(decodeRecords(out.pending()), (Records{{entity, attribute, Body().u32(9)}}));
    }
  }
}

}  // namespace
}  // namespace Testing
