#include <Kiv/log/In.h>
#include <gmock/gmock.h>

namespace Testing {
namespace {

using Kiv::AttrLogFormatException;
using Kiv::U64;

// Two numbers in network order, and a byte after them.
constexpr char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x11\x12\x13\x14\x15\x16\x17\x18\x99";
constexpr std::string_view input(bytes, sizeof bytes - 1);

TEST(ByteInput, PeeksANumberAheadAndStaysWhereItIs) {
  struct Case {
    std::size_t position;
    std::size_t offset;
    U64 expected;
  };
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
  Case const cases[] = {{10, 0}, {2, 8}, {0, 10}, {0, 17}, {0, 18}, {17, 0}, {1, ~std::size_t{0}}};
  for (Case const& each : cases) {
    Kiv::NboAttrLog::In in(input);
    in.positionIs(each.position);
    EXPECT_THROW(in.peekU64(each.offset), AttrLogFormatException)
        << each.position << "+" << each.offset;
    EXPECT_EQ(in.position(), each.position);
  }
}

}  // namespace
}  // namespace Testing
