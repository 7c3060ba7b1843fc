/*
 * Turns the text of a rule file into rules, one line at a time. parseRuleFile cuts the text at
 * line feeds and hands each line to parseLine, which passes over blank and comment lines and has
 * readRule take the optional flag, the search text and the replacement, in that order. The readers
 * move one shared cursor forward, so each begins where the last one stopped. Each returns a
 * message on failure, and the first message ends the parse.
 */
#include "replace/rule_file.h"

namespace icaddlint::global {

namespace {

// Text of what went wrong in a line, or nothing.
using Failure = std::optional<std::string>;

// peek() does not check the bound, so a caller must know that atEnd() is false.
struct LineCursor {
  std::string_view text;
  std::size_t at = 0;

  bool atEnd() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++at;
  }
  // True where nothing but a comment or the line end follows.
  bool atLineRest() const { return atEnd() || peek() == '#' || peek() == ';'; }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The cursor stands after the backslash.
Failure readEscape(LineCursor& cursor, std::string& out) {
  if (cursor.atEnd()) return "unterminated string";
  char c = cursor.text[cursor.at++];
  switch (c) {
    case '"':
    case '\\':
      out += c;
      return std::nullopt;
    case 'r':
      out += '\r';
      return std::nullopt;
    case 'n':
      out += '\n';
      return std::nullopt;
    case 't':
      out += '\t';
      return std::nullopt;
    case 'x':
      break;
    default:
      return "unknown escape \"\\" + std::string(1, c) + "\"";
  }
  // Either digit may lie past the end of the line; -1 stands for a missing digit as well as a
  // wrong one. "\x4A" gives 4 * 16 + 10 = 74, the letter J.
  int high = cursor.at < cursor.text.size() ? hexDigit(cursor.text[cursor.at]) : -1;
  int low = cursor.at + 1 < cursor.text.size() ? hexDigit(cursor.text[cursor.at + 1]) : -1;
  if (high < 0 || low < 0) return "\"\\x\" needs two hex digits";
  cursor.at += 2;
  out += static_cast<char>(high * 16 + low);
  return std::nullopt;
}

// The cursor stands on the opening quote.
Failure readQuoted(LineCursor& cursor, std::string& out) {
  ++cursor.at;
  while (!cursor.atEnd()) {
    char c = cursor.text[cursor.at++];
    if (c == '"') return std::nullopt;
    // An escaped quote is consumed by readEscape and so does not end the string; '#' and ';' are
    // plain text here.
    if (c != '\\') {
      out += c;
    } else if (Failure failure = readEscape(cursor, out)) {
      return failure;
    }
  }
  return "unterminated string";
}

// The word also ends at a quote, so i"abc" needs no blank between flag and text.
Failure readFlags(LineCursor& cursor, ReplaceRule& rule) {
  std::size_t start = cursor.at;
  while (!cursor.atEnd() && cursor.peek() != '"' && cursor.peek() != ' ' && cursor.peek() != '\t')
    ++cursor.at;
  std::string_view word = cursor.text.substr(start, cursor.at - start);
  if (word != "i" && word != "I")
    return "unknown flag \"" + std::string(word) + "\" (expected i or a quoted search text)";
  rule.ignoreCase = true;
  cursor.skipBlanks();
  return std::nullopt;
}

Failure readRule(LineCursor& cursor, ReplaceRule& rule) {
  if (cursor.peek() != '"') {
    if (Failure failure = readFlags(cursor, rule)) return failure;
    if (cursor.atEnd() || cursor.peek() != '"') return "expected a quoted search text";
  }
  if (Failure failure = readQuoted(cursor, rule.search)) return failure;
  // Only the search text must hold something; an empty replacement is accepted.
  if (rule.search.empty()) return "empty search text";
  cursor.skipBlanks();
  if (cursor.atLineRest()) return "missing replacement text";
  if (cursor.peek() != '"') return "expected a quoted replacement text";
  if (Failure failure = readQuoted(cursor, rule.replacement)) return failure;
  cursor.skipBlanks();
  if (!cursor.atLineRest()) return "unexpected text after the replacement";
  return std::nullopt;
}

// Adds the line's rule, if it holds one.
Failure parseLine(std::string_view line, std::vector<ReplaceRule>& rules) {
  // Without this, the carriage return of a CRLF line would count as unexpected text after the
  // replacement.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  LineCursor cursor{line};
  cursor.skipBlanks();
  if (cursor.atLineRest()) return std::nullopt;
  ReplaceRule rule;
  if (Failure failure = readRule(cursor, rule)) return failure;
  rules.push_back(std::move(rule));
  return std::nullopt;
}

}  // namespace

ParsedRules parseRuleFile(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  ParsedRules parsed;
  for (std::size_t line = 1; !text.empty(); ++line) {
    std::size_t end = text.find('\n');
    std::string_view current = text.substr(0, end);
    if (Failure failure = parseLine(current, parsed.rules)) {
      // Rules of earlier lines are dropped, so a result with an error never carries rules.
      parsed.rules.clear();
      parsed.error = RuleFileError{line, std::move(*failure)};
      return parsed;
    }
    // A last line without a line feed takes all that is left; a final line feed starts no further
    // line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return parsed;
}

}  // namespace icaddlint::global
