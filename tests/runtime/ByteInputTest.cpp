/*
 * Checks that a reader over raw bytes decodes numbers in network order, leaves its position alone
 * when it peeks, and throws when too few bytes remain. The two peek tests share one constant
 * input, and each case builds its own reader, so no case depends on where another stopped. The
 * header test reads a whole record header, then tries every shorter prefix of it.
 */
#include <Kiv/log/In.h>
#include <gmock/gmock.h>

namespace Testing {
namespace {

using Kiv::AttrLogFormatException;
using Kiv::U64;

// Two numbers in network order, and a byte after them.
constexpr char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x11\x12\x13\x14\x15\x16\x17\x18\x99";
// Leaves out the literal's terminating zero, so 17 bytes remain. With it, a peek at position 10
// would fit.
constexpr std::string_view input(bytes, sizeof bytes - 1);

TEST(ByteInput, PeeksANumberAheadAndStaysWhereItIs) {
  struct Case {
    std::size_t position;
    std::size_t offset;
    U64 expected;
  };
  // The case {1, 8} covers bytes 9 to 16 and so ends exactly at the input's end.
  Case const cases[] = {
      {0, 0, 0x0102030405060708}, {0, 8, 0x1112131415161718}, {1, 0, 0x0203040506070811},
      {1, 8, 0x1213141516171899}, {9, 0, 0x1213141516171899},
  };
  for (Case const& each : cases) {
    Kiv::NboAttrLog::In in(input);
    in.positionIs(each.position);
    EXPECT_EQ(in.peekU64(each.offset), each.expected) << each.position << "+" << each.offset;
    EXPECT_EQ(in.position(), each.position);
    EXPECT_EQ(in.nextU8(), static_cast<unsigned char>(input[each.position]));
  }
}

TEST(ByteInput, RefusesToPeekPastTheEndAndStaysWhereItIs) {
  struct Case {
    std::size_t position;
    std::size_t offset;
  };
  // In the last case position plus offset wraps round to 0, so a bounds check on the plain sum
  // would accept it.
  Case const cases[] = {{10, 0}, {2, 8}, {0, 10}, {0, 17}, {0, 18}, {17, 0}, {1, ~std::size_t{0}}};
  for (Case const& each : cases) {
    Kiv::NboAttrLog::In in(input);
    in.positionIs(each.position);
    EXPECT_THROW(in.peekU64(each.offset), AttrLogFormatException)
        << each.position << "+" << each.offset;
    EXPECT_EQ(in.position(), each.position);
  }
}

TEST(ByteInput, ReadsARecordHeaderFieldByFieldInNetworkOrder) {
  // Entity id, attribute id (a deletion's, negative), variable size, size, creation tag, trailer.
  constexpr char header[] =
      "\x00\x00\x00\x00\x00\x01\x02\x08"
      "\xff\xff\xff\xfe"
      "\x01"
      "\x00\x00\x01\x00"
      "\x00\x00\x00\x97"
      "\x00"
      "\x42";
  // The size is given because the header starts with zero bytes, at which a view made from the
  // pointer alone would end.
  std::string_view const bytes(header, sizeof header - 1);
  Kiv::NboAttrLog::In in(bytes);
  Kiv::NboAttrLog::MsgHeader const read = in.nextHeader();
  EXPECT_EQ(read.entityId, Kiv::EntityId(0x10208));
  EXPECT_EQ(read.attributeId, -2);
  EXPECT_TRUE(read.variableSize);
  EXPECT_EQ(read.valueSize, 256U);
  EXPECT_EQ(read.creationTag, Kiv::NboAttrLog::MsgHeader::createsChild);
  EXPECT_EQ(read.trailer, 0);
  // The byte after the 22 of the header comes next, so the header took neither more nor less.
  EXPECT_EQ(in.nextU8(), 0x42);

  for (std::size_t size = 0; size < bytes.size() - 1; ++size) {
    Kiv::NboAttrLog::In cut(bytes.substr(0, size));
    EXPECT_THROW(cut.nextHeader(), AttrLogFormatException) << size;
  }
}

}  // namespace
}  // namespace Testing
