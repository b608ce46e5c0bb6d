/*
 * Checks how values are written as text and read back, how text scratch space is lent, and what
 * strings hash to. Round trips go through valueToStrep and strepToValue. Broken or oversized input
 * goes through parseExactly, which gives the parser a block with nothing readable promised behind
 * it. Errors are compared by their whole message where the wording matters, and otherwise by type.
 */
#include <Kiv/Kiv.h>
#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "support/Thrown.h"

namespace Testing {
namespace {

using Kiv::RangeException;
using Kiv::strepToValue;
using Kiv::String8;
using Kiv::valueToStrep;

/// Parses from a block that ends with the text, so that the sanitizer sees a look beyond it.
template <class T>
T parseExactly(std::string_view text) {
  // A literal has a zero byte behind it, which would hide a read one past the end; this copy has
  // none.
  std::vector<char> const block(text.begin(), text.end());
  char const* it = block.data();
  // The null pointer only names the type to read. Where `it` stops is not reported, so text left
  // unread goes unnoticed here.
  return Kiv::sequenceToValue(it, block.data() + block.size(), static_cast<T*>(nullptr));
}

TEST(TextReaders, ReadEveryByteOfAStringBack) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  EXPECT_EQ(strepToValue<Kiv::Name>(valueToStrep(String8(bytes))).view(), bytes);
  // Quotes and backslashes get a backslash, while the line feed and the byte 0xff become two
  // hexadecimal digits after \x.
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
    // The copy must outlive the scratch text, which still holds its 5000 letters when it is handed
    // back; the next one lent must be empty all the same.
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
  // In the last case the escapes give A and a double quote, the next quote closes the string, and
  // the final one is left as the rest.
  for (auto const& [text, token, rest] : cases) {
    char const* it = text.data();
    char const* const end = text.data() + text.size();
    EXPECT_EQ(Kiv::Name(it, end).view(), token);
    EXPECT_EQ(std::string_view(it, end), rest);
  }
}

TEST(TextReaders, RefuseBrokenStringsWithoutLookingPastTheEnd) {
  // Among these are an escaped closing quote, escapes cut short at the end, a sign where a
  // hexadecimal digit belongs, and a string closed by the other kind of quote.
  for (char const* text : {"", " ", ",", "'", "'a", R"('a\)", R"('a\')", R"('\x)", R"('\x4)",
                           R"('\x4')", R"('\x-1')", R"('\q')", "'a\""}) {
    EXPECT_THROW(parseExactly<String8>(text), RangeException) << text;
  }
}

TEST(TextReaders, RefuseNumbersThatDoNotFitAndSayWhichAndWhy) {
  EXPECT_EQ(parseExactly<Kiv::U8>(" 255"), 255);
  EXPECT_EQ(parseExactly<Kiv::U64>("18446744073709551615"), ~0ULL);
  struct Case {
    std::string text;
    std::function<void(std::string_view)> parse;
    std::string error;
  };
  auto const u8 = [](std::string_view text) { parseExactly<Kiv::U8>(text); };
  auto const u32 = [](std::string_view text) { parseExactly<Kiv::U32>(text); };
  auto const u64 = [](std::string_view text) { parseExactly<Kiv::U64>(text); };
  // Calls the signed reader directly; the text is one below the least 64-bit number.
  auto const s64 = [](std::string_view text) {
    std::vector<char> const block(text.begin(), text.end());
    char const* it = block.data();
    Kiv::Text::readSigned(it, block.data() + block.size());
  };
  auto const real = [](std::string_view text) { parseExactly<double>(text); };
  std::string const manyDigits(100'000, '9');
  // The narrower types name their limit, the 64-bit ones only the number. A very long number is
  // cut in the message and its length given. A minus sign before an unsigned number is no number
  // at all, not one out of range.
  std::vector<Case> const cases = {
      {" 256", u8, "number out of range: 256 is more than 255"},
      {"4294967296", u32, "number out of range: 4294967296 is more than 4294967295"},
      {"18446744073709551616", u64, "number out of range: 18446744073709551616"},
      {"-9223372036854775809", s64, "number out of range: -9223372036854775809"},
      {"1e999", real, "number out of range: 1e999"},
      {manyDigits, u8, "number out of range: 999999999999999999999999... (100000 characters)"},
      {"-1", u64, "expected a number at '-1'"},
      {"", u64, "expected a number at ''"},
      {"x", u64, "expected a number at 'x'"},
  };
  for (Case const& each : cases) {
    EXPECT_EQ(thrown<RangeException>([&] { each.parse(each.text); }), each.error)
        << each.text.substr(0, 30);
  }
}

TEST(TextReaders, ReadDoublesBackExactly) {
  using Limits = std::numeric_limits<double>;
  // Neither 0.1 nor 1/3 is exact in binary, so too few digits written would read back as a
  // neighbouring double.
  for (double const number : {0.1, 1.0 / 3, Limits::lowest(), Limits::min(), Limits::infinity()}) {
    EXPECT_EQ(strepToValue<double>(valueToStrep(number)), number);
  }
}

TEST(TextReaders, ReadOnlyTrueAndFalseAsBool) {
  EXPECT_TRUE(strepToValue<bool>(valueToStrep(true)));
  EXPECT_FALSE(strepToValue<bool>(valueToStrep(false)));
  // "Truely" begins with a valid word, so matching a prefix is not enough.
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
  // The length is given because the literal alone would end at its zero byte; that sixth byte must
  // change the hash.
  EXPECT_NE(String8(std::string_view("hello\0", 6)).hash(), 0x248BFA47U);
}

}  // namespace
}  // namespace Testing
