/*
 * Writes the built-in types as text and reads them back through an iterator that each reader moves
 * forward. Numbers go through one pair of templates over `std::to_chars` and `std::from_chars`,
 * which ignore the locale. Strings go through `readToken`, which takes a quoted or a bare form.
 * Failures end in a few throwing helpers that quote the input near the place.
 */
#include <Kiv/text/Text.h>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace Kiv {
namespace {

using Text::Iterator;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./").find(c) != std::string_view::npos;
}

void skipBlanks(Iterator& it, Iterator end) { it = std::find_if_not(it, end, isBlank); }

[[noreturn]] void throwExpected(std::string_view what, Iterator it, Iterator end) {
  constexpr std::size_t shown = 20;
  std::string text = "expected " + std::string(what) + " at ";
  Text::appendQuoted(text, std::string_view(it, end).substr(0, shown));
  throwRangeException(text);
}

template <class Number>
void appendNumber(std::string& text, Number number) {
  // The longest results fit: 20 characters for a 64-bit integer, 24 for a double such as
  // -2.2250738585072014e-308. The error code can therefore go unchecked.
  char digits[32];
  text.append(digits, std::to_chars(digits, std::end(digits), number).ptr - digits);
}

/// Names the number that was read, and the bound that it passed where there is one. A long number
/// shows its first digits and its length.
[[noreturn]] void throwOutOfRange(std::string_view number, std::string const& beyond = {}) {
  constexpr std::size_t shown = 24;
  std::string text = "number out of range: ";
  text += number.substr(0, shown);
  if (number.size() > shown) text += "... (" + std::to_string(number.size()) + " characters)";
  throw OverflowException(text + beyond);
}

template <class Number>
Number readNumber(Iterator& it, Iterator end) {
  skipBlanks(it, end);
  Number number{};
  auto const [stop, error] = std::from_chars(it, end, number);
  // Here `it` still stands at the bad text, which the message quotes. A minus sign before an
  // unsigned number ends up here as well, because `from_chars` takes it only for signed types.
  if (error == std::errc::invalid_argument) throwExpected("a number", it, end);
  std::string_view const read(it, stop);
  it = stop;
  if (error != std::errc()) throwOutOfRange(read);
  return number;
}

/// Reads what follows a backslash.
char readEscape(Iterator& it, Iterator end) {
  if (it == end) throwExpected("an escape", it, end);
  char const escape = *it++;
  if (escape == '\\' || escape == '\'' || escape == '"') return escape;
  U8 byte = 0;
  // The length is tested first, so that `it + 2` stays within the input. Both digits must be used
  // up: in \x4g the parse stops after the 4, and the escape is refused.
  if (escape != 'x' || end - it < 2 || std::from_chars(it, it + 2, byte, 16).ptr != it + 2) {
    throwExpected("an escape", it - 1, end);
  }
  it += 2;
  return static_cast<char>(byte);
}

// Without a backslash the token is a view of the input and nothing is copied. At the first
// backslash the part before it moves to `scratch`, and the rest is added decoded: 'a\'b' stops
// after a, then gains the quote and b. `readEscape` consumes the escaped quote, so the loop does
// not take it for the closing one.
std::string_view readQuoted(Iterator& it, Iterator end, std::string& scratch) {
  char const quote = *it++;
  Iterator const start = it;
  while (it != end && *it != quote && *it != '\\') ++it;
  std::string_view token(start, it);
  if (it != end && *it == '\\') {
    scratch = token;
    while (it != end && *it != quote) {
      char const next = *it++;
      scratch += next == '\\' ? readEscape(it, end) : next;
    }
    token = scratch;
  }
  if (it == end) throwExpected("a closing quote", it, end);
  ++it;
  return token;
}

}  // namespace

namespace Text {

void appendUnsigned(std::string& text, U64 number) { appendNumber(text, number); }
void appendSigned(std::string& text, S64 number) { appendNumber(text, number); }
void appendDouble(std::string& text, double number) { appendNumber(text, number); }
void appendBool(std::string& text, bool flag) { text += flag ? "True" : "False"; }

void appendQuoted(std::string& text, std::string_view bytes) {
  constexpr std::string_view hex = "0123456789abcdef";
  text += '\'';
  for (char const c : bytes) {
    // Unsigned, since a plain char may be negative and would spoil the comparisons and the shift.
    // Byte 0xE9 gives the digits e and 9.
    auto const byte = static_cast<U8>(c);
    if (byte < ' ' || byte > '~') {
      text += {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
      continue;
    }
    if (c == '\'' || c == '\\') text += '\\';
    text += c;
  }
  text += '\'';
}

U64 readUnsigned(Iterator& it, Iterator end, U64 max) {
  skipBlanks(it, end);
  // Blanks are skipped beforehand so that the message holds the number alone: 300 with a `max` of
  // 255 gives "number out of range: 300 is more than 255".
  Iterator const start = it;
  auto const number = readNumber<U64>(it, end);
  if (number > max) {
    std::string bound = " is more than ";
    appendNumber(bound, max);
    throwOutOfRange(std::string_view(start, it), bound);
  }
  return number;
}

S64 readSigned(Iterator& it, Iterator end) { return readNumber<S64>(it, end); }
double readDouble(Iterator& it, Iterator end) { return readNumber<double>(it, end); }

bool readBool(Iterator& it, Iterator end) {
  // `readToken` moves `it`, so the start is kept for the message to quote the rejected word.
  Iterator const start = it;
  std::string scratch;
  std::string_view const token = readToken(it, end, scratch);
  if (token == "True" || token == "true") return true;
  if (token == "False" || token == "false") return false;
  throwExpected("True or False", start, end);
}

std::string_view readToken(Iterator& it, Iterator end, std::string& scratch) {
  skipBlanks(it, end);
  if (it != end && (*it == '\'' || *it == '"')) return readQuoted(it, end, scratch);
  Iterator const start = it;
  it = std::find_if_not(it, end, isWordCharacter);
  // A bare word has at least one character; an empty string has to be quoted.
  if (it == start) throwExpected("a string", it, end);
  return {start, it};
}

void needEnd(String8 const& text, Iterator it) {
  // Trailing blanks count as junk as well. Columns start at 0, so "12 " read as a number fails at
  // column 2.
  if (it == text.end()) return;
  throwRangeException(
      format("junk at column %lld deserializing %s", S64{it - text.begin()}, text.c_str()));
}

}  // namespace Text

void needString(Iterator& it, Iterator end, std::string_view literal) {
  Iterator const start = it;
  for (char const wanted : literal) {
    // The literal ", " accepts a comma with no blank or many after it, but none before it.
    if (wanted == ' ') {
      skipBlanks(it, end);
    } else if (it != end && *it == wanted) {
      ++it;
    } else {
      throwExpected('"' + std::string(literal) + '"', start, end);
    }
  }
}

void rethrowFromDeserializeAttr(RangeException const& error, std::string_view name) {
  throwRangeException(error.text() + " while deserializing attribute " + name);
}

Name::Name(IteratorConst& it, IteratorConst const& end) {
  std::string scratch;
  *this = Text::readToken(it, end, scratch);
}

}  // namespace Kiv
