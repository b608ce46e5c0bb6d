/*
 * Turns patterns into source text in two separate steps. fill() replaces the variables line by
 * line and gives each line of a longer value the same indentation. layOut() takes finished code,
 * thins out its blank lines and passes the rest to appendLine(), which splits what exceeds 100
 * columns.
 */
#include "Text.h"

#include <cctype>
#include <stdexcept>

namespace modelgen {
namespace {

constexpr std::size_t columns = 100;
constexpr std::size_t none = std::string_view::npos;

// A final line break adds no empty line: "a\n\nb\n" gives "a", "" and "b". The views point into
// the text, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t const end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == none ? text.size() : end + 1);
  }
  return lines;
}

std::string indentationOf(std::string_view line) {
  return std::string(line.substr(0, line.find_first_not_of(' ')));
}

std::string substitute(std::string_view line, Variables const& variables) {
  std::string text;
  for (std::size_t open = 0; (open = line.find('$')) != none;) {
    std::size_t const close = line.find('$', open + 1);
    auto const value = variables.find(line.substr(open + 1, close - open - 1));
    if (value == variables.end())
      throw std::logic_error("unknown variable in " + std::string(line));
    text.append(line.substr(0, open)).append(value->second);
    line.remove_prefix(close + 1);
  }
  return text.append(line);
}

/// Appends a line, broken after `at` wherever it is too long.
void breakAfter(std::string& code, std::string line, std::string_view at, std::string const& lead) {
  while (line.size() > columns) {
    // The blank that ends the separator is dropped at the break, so the match may reach one column
    // past the limit: ", " found at 99 leaves a piece of exactly 100.
    std::size_t const place = line.rfind(at, columns - at.size() + 1);
    // A match inside the lead would turn up again on each round without end, so a line with no
    // later place to break stays too long.
    if (place == none || place <= lead.size()) break;
    code.append(line, 0, place + at.size() - 1) += '\n';
    line.replace(0, place + at.size(), lead);
  }
  code.append(line) += '\n';
}

void appendLine(std::string& code, std::string const& line) {
  std::string const indentation = indentationOf(line);
  if (line.compare(indentation.size(), 4, "/// ") == 0) {
    return breakAfter(code, line, " ", indentation + "/// ");
  }
  // The first " { " and the last "; }" enclose the outermost body. "f() { a; }" becomes "f() {",
  // "a;" and "}", each shorter than the whole, so the recursion ends.
  std::size_t const body = line.find(" { ");
  std::size_t const bodyEnd = line.rfind("; }");
  if (line.size() <= columns || body == none || bodyEnd == none || bodyEnd < body) {
    return breakAfter(code, line, ", ", indentation + "    ");
  }
  appendLine(code, line.substr(0, body + 2));
  appendLine(code, indentation + "  " + line.substr(body + 3, bodyEnd - body - 2));
  appendLine(code, indentation + line.substr(bodyEnd + 2));
}

}  // namespace

std::string fill(std::string_view pattern, Variables const& variables) {
  if (pattern.starts_with('\n')) pattern.remove_prefix(1);
  std::string text;
  for (std::string_view const line : linesOf(pattern)) {
    std::string const indentation = indentationOf(line);
    std::string_view const rest = line.substr(indentation.size());
    if (!rest.starts_with('$') || rest.find('$', 1) != rest.size() - 1) {
      text.append(substitute(line, variables)) += '\n';
      continue;
    }
    // An empty value has no lines, so the pattern's line vanishes with it.
    std::string const block = substitute(rest, variables);
    for (std::string_view const each : linesOf(block)) {
      text.append(each.empty() ? "" : indentation).append(each) += '\n';
    }
  }
  if (!pattern.ends_with('\n') && !text.empty()) text.pop_back();
  return text;
}

std::string capitalized(std::string name) {
  name[0] = static_cast<char>(std::toupper(name[0]));
  return name;
}

std::string docComment(std::string const& text) {
  return join(linesOf(text), "\n",
              [](std::string_view line) { return "/// " + std::string(line); });
}

std::string layOut(std::string_view code) {
  std::string text;
  bool gap = false;
  for (std::string_view const line : linesOf(code)) {
    if (line.empty()) {
      gap = true;
      continue;
    }
    bool const closes = line.substr(indentationOf(line).size()).starts_with("};");
    // A blank line is written only once another line follows, so a run shrinks to one and those at
    // the end disappear.
    if (gap && !closes && !text.ends_with(":\n")) text += '\n';
    gap = false;
    appendLine(text, std::string(line));
  }
  return text;
}

}  // namespace modelgen
