#pragma once

// The text forms of the built-in types, and the pieces from which other parsers are made.
// Every reader starts at `it`, skips leading blanks, advances `it` past what it consumed, never
// looks at `end` or beyond, and raises a `RangeException` on bad text.

#include <Kiv/core/Exception.h>

namespace Kiv::Text {

using Iterator = String8::IteratorConst;

KIV_PUBLIC void appendUnsigned(std::string& text, U64 number);
KIV_PUBLIC void appendSigned(std::string& text, S64 number);
/// The shortest digits that read back as the same number.
KIV_PUBLIC void appendDouble(std::string& text, double number);
/// "True" or "False".
KIV_PUBLIC void appendBool(std::string& text, bool flag);
/// In single quotes; quotes and backslashes are escaped, and unprintable bytes written as \xNN.
KIV_PUBLIC void appendQuoted(std::string& text, std::string_view bytes);

KIV_PUBLIC U64 readUnsigned(Iterator& it, Iterator end, U64 max);
KIV_PUBLIC S64 readSigned(Iterator& it, Iterator end);
KIV_PUBLIC double readDouble(Iterator& it, Iterator end);
KIV_PUBLIC bool readBool(Iterator& it, Iterator end);
/// Reads a quoted string or a bare word. The result points into the input, or into `scratch` if it
/// had escapes.
KIV_PUBLIC std::string_view readToken(Iterator& it, Iterator end, std::string& scratch);

/// Refuses what a parser has left unread of `text`.
KIV_PUBLIC void needEnd(String8 const& text, Iterator it);

}  // namespace Kiv::Text

namespace Kiv {

/// Consumes `literal`, in which a blank stands for any number of blanks.
KIV_PUBLIC void needString(Text::Iterator& it, Text::Iterator end, std::string_view literal);

/// Raises `error` again, with the name of the field that was being parsed.
[[noreturn]] KIV_PUBLIC void rethrowFromDeserializeAttr(RangeException const& error,
                                                        std::string_view name);

}  // namespace Kiv
