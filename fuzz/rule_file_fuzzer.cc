// The rule-file parser alone. Whatever it accepts must read back the same
// when written out again in the plainest form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "replace/rule_file.h"

namespace {

using icaddlint::global::ParsedRules;
using icaddlint::global::ReplaceRule;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "rule_file_fuzzer: %s\n", what);
  std::abort();
}

// Every byte as a \xHH escape: no byte of the text can end the string.
std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Room for the backslash, the x, two digits and the closing NUL. The cast below matters where
    // char is signed: byte E9 would otherwise widen to FFFFFFE9 and be cut off after its first two
    // digits.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
    out += escape;
  }
  return out + "\"";
}

// One rule a line: a to b, ignoring case, is written as i "\x61" "\x62".
std::string ruleFileOf(const ParsedRules& parsed) {
  std::string text;
  for (const ReplaceRule& rule : parsed.rules)
    text += (rule.ignoreCase ? "i " : "") + quoted(rule.search) + " " + quoted(rule.replacement) + "\n";
  return text;
}

// Compares rule by rule, so the order counts too. The sizes are compared first to keep b.rules[k]
// in range.
bool sameRules(const ParsedRules& a, const ParsedRules& b) {
  if (a.rules.size() != b.rules.size()) return false;
  for (std::size_t k = 0; k < a.rules.size(); ++k) {
    const ReplaceRule& x = a.rules[k];
    const ReplaceRule& y = b.rules[k];
    if (x.search != y.search || x.replacement != y.replacement || x.ignoreCase != y.ignoreCase) return false;
  }
  return true;
}

std::size_t lineCount(std::string_view text) {
  // Starts at 1, so empty text has one line and "a\n" has two; an error reported just after the
  // last line feed is still in range.
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedRules parsed = icaddlint::global::parseRuleFile(text);
  // A rejected text needs only a usable error; the round trip is for accepted ones.
  if (parsed.error) {
    require(parsed.error->line >= 1 && parsed.error->line <= lineCount(text), "error line out of range");
    require(!parsed.error->message.empty(), "an error without a message");
    return 0;
  }
  for (const ReplaceRule& rule : parsed.rules) require(!rule.search.empty(), "an empty search text accepted");
  // With no rules this parses an empty text, which must be accepted as well.
  ParsedRules again = icaddlint::global::parseRuleFile(ruleFileOf(parsed));
  require(!again.error, "the rules written out again do not parse");
  require(sameRules(parsed, again), "the rules written out again read differently");
  return 0;
}
