#pragma once

// Fills in the raw strings from which the emitters write.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace modelgen {

using Variables = std::map<std::string, std::string, std::less<>>;

/// Replaces each `$name$`. The pattern's first line break is dropped. A variable that stands alone
/// on its line gives whole lines, or none, at that line's indentation.
std::string fill(std::string_view pattern, Variables const& variables);

/// The text if the condition holds, and otherwise nothing.
inline std::string when(bool condition, std::string const& text) { return condition ? text : ""; }

/// What `spell` makes of each item, with `separator` between.
template <class Items, class Spell>
std::string join(Items const& items, std::string_view separator, Spell spell) {
  std::string text;
  for (auto const& item : items) {
    std::string const& piece = spell(item);
    if (!piece.empty() && !text.empty()) text += separator;
    text += piece;
  }
  return text;
}

std::string capitalized(std::string name);

/// "/// text", or nothing for no text.
std::string docComment(std::string const& text);

/// Breaks long lines and drops needless blank ones.
std::string layOut(std::string_view code);

}  // namespace modelgen
