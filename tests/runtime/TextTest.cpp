#include <Kiv/Kiv.h>
#include <gmock/gmock.h>

#include <limits>
#include <string_view>
#include <vector>

namespace Testing {
namespace {

using Kiv::RangeException;
using Kiv::strepToValue;
using Kiv::String8;
using Kiv::valueToStrep;

/// Parses from a block that ends with the text, so that the sanitizer sees a look beyond it.
template <class T>
T parseExactly(std::string_view text) {
  std::vector<char> const block(text.begin(), text.end());
  char const* it = block.data();
  return Kiv::sequenceToValue(it, block.data() + block.size(), static_cast<T*>(nullptr));
}

TEST(TextReaders, ReadEveryByteOfAStringBack) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  EXPECT_EQ(strepToValue<Kiv::Name>(valueToStrep(String8(bytes))).view(), bytes);
  EXPECT_EQ(valueToStrep(String8("a 'b'\\\n\xff")), R"('a \'b\'\\\x0a\xff')");
}

TEST(ScratchTexts, StartEmptyAndStaySeparateWhileOneIsLentInsideAnother) {
  String8 made;
  {
    Kiv::ScratchText const outer;
    EXPECT_EQ(*outer, "");
    outer->append(5000, 'a');
    {
      Kiv::ScratchText const inner;
      EXPECT_EQ(*inner, "");
      *inner = "inner";
      EXPECT_EQ(*outer, std::string(5000, 'a'));
    }
    made = *outer;
  }
  Kiv::ScratchText const again;
  EXPECT_EQ(*again, "");
  EXPECT_EQ(made.view(), std::string(5000, 'a'));
}

TEST(TextReaders, TakeAQuotedStringOrABareWordAndStopBehindIt) {
  struct Case {
    std::string_view text, token, rest;
  } const cases[] = {
      {" 'a b', c", "a b", ", c"},        {R"("it's")", "it's", ""},    {"''x", "", "x"},
      {"a-1/2.b_: 3", "a-1/2.b_", ": 3"}, {R"('\x41\"'')", "A\"", "'"},
  };
  for (auto const& [text, token, rest] : cases) {
    char const* it = text.data();
    char const* const end = text.data() + text.size();
    EXPECT_EQ(Kiv::Name(it, end).view(), token);
    EXPECT_EQ(std::string_view(it, end), rest);
  }
}

TEST(TextReaders, RefuseBrokenStringsWithoutLookingPastTheEnd) {
  for (char const* text : {"", " ", ",", "'", "'a", R"('a\)", R"('a\')", R"('\x)", R"('\x4)",
                           R"('\x4')", R"('\x-1')", R"('\q')", "'a\""}) {
    EXPECT_THROW(parseExactly<String8>(text), RangeException) << text;
  }
}

TEST(TextReaders, RefuseNumbersThatDoNotFit) {
  EXPECT_EQ(parseExactly<Kiv::U8>(" 255"), 255);
  EXPECT_EQ(parseExactly<Kiv::U64>("18446744073709551615"), ~0ULL);
  EXPECT_THROW(parseExactly<Kiv::U8>("256"), RangeException);
  EXPECT_THROW(parseExactly<Kiv::U32>("4294967296"), RangeException);
  EXPECT_THROW(parseExactly<double>("1e999"), RangeException);
  for (char const* text : {"18446744073709551616", "-1", "", "x"}) {
    EXPECT_THROW(parseExactly<Kiv::U64>(text), RangeException) << text;
  }
}

TEST(TextReaders, ReadDoublesBackExactly) {
  using Limits = std::numeric_limits<double>;
  for (double const number : {0.1, 1.0 / 3, Limits::lowest(), Limits::min(), Limits::infinity()}) {
    EXPECT_EQ(strepToValue<double>(valueToStrep(number)), number);
  }
}

TEST(TextReaders, ReadOnlyTrueAndFalseAsBool) {
  EXPECT_TRUE(strepToValue<bool>(valueToStrep(true)));
  EXPECT_FALSE(strepToValue<bool>(valueToStrep(false)));
  for (char const* text : {"", "1", "Truely"}) {
    EXPECT_THROW(parseExactly<bool>(text), RangeException) << text;
  }
}

// Peers must agree on it, because it orders their collections. These are MurmurHash3's own vectors.
TEST(StringHash, DependsOnTheBytesAlone) {
  EXPECT_EQ(String8().hash(), 0U);
  EXPECT_EQ(String8("hello").hash(), 0x248BFA47U);
  EXPECT_EQ(String8("The quick brown fox jumps over the lazy dog").hash(), 0x2E4FF723U);
  // However the string was made, and up to its last byte, a zero byte too.
  String8 built("hel");
  built += "lo";
  EXPECT_EQ(built.hash(), 0x248BFA47U);
  EXPECT_NE(String8(std::string_view("hello\0", 6)).hash(), 0x248BFA47U);
}

}  // namespace
}  // namespace Testing
