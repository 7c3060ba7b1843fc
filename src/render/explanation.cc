/*
 * Looks a rule up in the table of explanations and renders its meaning, reason, example and advice
 * as terminal text, Markdown, troff or plain sentences. Prose passes through the wrapping or
 * escaping of its format, while example bytes pass first through visibleExample, so that the
 * terminal, Markdown and troff forms show the same escapes. These three add the note on the
 * escapes only when the fault or the repair shows one. The functions change no shared state and
 * return their text whole.
 */
#include "render/explanation.h"

#include <cstdio>
#include <vector>

#include "findings/rule_explanations.h"
#include "render/text.h"

namespace icaddlint {

namespace {

// In columns, the indent included.
constexpr std::size_t kWidth = 78;

bool usesEscapes(std::string_view bytes) { return visibleExample(bytes) != std::string(bytes); }

// Words of text filled into lines of at most kWidth columns, each after
// indent; a word longer than a line stands alone.
void wrap(std::string& out, std::string_view text, std::string_view indent) {
  std::string line(indent);
  std::size_t columns = indent.size();
  // True while line holds the indent alone. This keeps a word wider than the line from leaving a
  // blank line before it, and empty text from writing anything.
  bool empty = true;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    // Trailing spaces leave no word; going on would put a space at the line's end.
    if (end == i) break;
    std::string_view word = text.substr(i, end - i);
    std::size_t wordColumns = 0;  // characters, not bytes
    for (char c : word) wordColumns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // The 1 is the space between words: at 70 columns a word of 7 makes 78 and stays, one of 8
    // goes to the next line.
    if (!empty && columns + 1 + wordColumns > kWidth) {
      out += line + "\n";
      line = std::string(indent);
      columns = indent.size();
      empty = true;
    }
    if (!empty) {
      line += ' ';
      ++columns;
    }
    line += word;
    columns += wordColumns;
    empty = false;
    i = end;
  }
  if (!empty) out += line + "\n";
}

// The lines of an example, without the last line end.
std::vector<std::string> exampleLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string shown = visibleExample(bytes);
  std::size_t start = 0;
  // Ends with the text, so "a\n" gives one line, "a\n\n" gives two, the second empty, and an empty
  // example none.
  while (start < shown.size()) {
    std::size_t end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    lines.push_back(shown.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

const char* kEscapesNote =
    "In the examples \\xNN stands for the byte NN (in hexadecimal), \\uNNNN for the unit NNNN of a UTF-16 "
    "file, "
    "\\r for a carriage return.";

// A UTF-16 file (little-endian, with its byte order mark) by its units:
// printable ASCII, tabs and line feeds as themselves, any other as \uNNNN.
std::string visibleUtf16(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned unit = static_cast<unsigned char>(bytes[i]) |
                    (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    if (unit == '\n' || unit == '\t' || (unit >= 0x20 && unit < 0x7F)) {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unit);
      out += escape;
    }
  }
  if (bytes.size() % 2 != 0) {  // an odd byte at the end
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes.back())));
    out += escape;
  }
  return out;
}

// Markdown for running text: tags and entities as code, the characters
// Markdown gives a meaning to escaped.
std::string markdownProse(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    std::size_t end = std::string_view::npos;
    if (c == '<') end = text.find('>', i);
    if (c == '&') end = text.find(';', i);
    // Code needs the closing mark less than 40 bytes on, something between and no space, so <br>
    // and &amp; qualify, while the < of "a < b > c" falls through to the escaping below.
    if (end != std::string_view::npos && end - i < 40 &&
        text.substr(i, end - i).find(' ') == std::string_view::npos && end > i + 1) {
      out += '`';
      out += text.substr(i, end - i + 1);
      out += '`';
      i = end;
      continue;
    }
    if (c == '\\' || c == '`' || c == '*' || c == '_' || c == '<' || c == '[' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

// A text for troff: backslashes, hyphens, characters beyond ASCII and a dot
// or quote that begins the line escaped.
std::string troff(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // At the start of a line either character would make troff read a request; \& prints nothing
    // but prevents that. Testing the output's last byte covers each line of a longer text.
    if ((byte == '.' || byte == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
    if (byte == '\\') {
      out += "\\e";
    } else if (byte == '-') {
      out += "\\-";
    } else if (byte >= 0x80) {
      std::size_t length = utf8SequenceLength(text.substr(i));
      // The lead byte gives its low 5, 4 or 3 bits, each later byte 6 more: C3 A9 gives 3 and 29,
      // together E9, written \[u00E9].
      unsigned code = length == 2 ? byte & 0x1Fu : length == 3 ? byte & 0x0Fu : byte & 0x07u;
      for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
      char name[16];
      std::snprintf(name, sizeof name, "\\[u%04X]", code);
      out += name;
      // With a length of 0 the subtraction would wrap and the loop would meet the same byte
      // forever.
      if (length > 0) i += length - 1;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// The label goes out as it is, so the caller escapes it. Between .nf and .fi troff keeps the line
// breaks instead of filling.
void troffExample(std::string& out, const char* label, std::string_view bytes) {
  out += ".IP\n" + std::string(label) + "\n.nf\n";
  for (const std::string& line : exampleLines(bytes)) out += "    " + troff(line) + "\n";
  out += ".fi\n";
}

}  // namespace

std::string visibleExample(std::string_view bytes) {
  // Comes first, since read as UTF-8 the units would fall apart into single bytes.
  if (bytes.substr(0, 2) == "\xFF\xFE") return visibleUtf16(bytes);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    std::size_t length = byte >= 0x80 ? utf8SequenceLength(bytes.substr(i)) : 1;
    // Length 0 sends EF to the escape below; BB and BF follow as bytes that begin no character,
    // which gives \xEF\xBB\xBF.
    if (bytes.substr(i, 3) == "\xEF\xBB\xBF") length = 0;  // a byte order mark, invisible
    // Ahead of the test for control characters, which would give \x0D. A line feed after it still
    // ends the line.
    if (byte == '\r') {
      out += "\\r";
    } else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F || length == 0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out.append(bytes.substr(i, length));
      // Length is at least 1 here, as 0 took the branch above, so the subtraction can't wrap.
      i += length - 1;
    }
  }
  return out;
}

std::string exampleCommand(Rule rule) {
  std::string options = ruleExplanation(rule).exampleOptions;
  return "icaddlint " + (options.empty() ? std::string() : options + " ") + "example.txt";
}

std::string explanationSummary(Rule rule) {
  const RuleExplanation& e = ruleExplanation(rule);
  return std::string(e.meaning) + " " + e.why;
}

std::string repairAdvice(Rule rule) {
  const RuleExplanation& e = ruleExplanation(rule);
  std::string advice = e.byHand;
  // An empty option means that none is offered. Its first character is read, so it must not be
  // null.
  if (*e.option != '\0') advice += std::string(" ") + e.option;
  return advice;
}

std::string explanationText(Rule rule) {
  const RuleInfo& info = ruleInfo(rule);
  const RuleExplanation& e = ruleExplanation(rule);
  std::string out =
      std::string(info.id) + " (" + severityName(info.severity()) + "): " + info.description + "\n\n";
  out += "What it means:\n";
  wrap(out, e.meaning, "  ");
  out += "\nWhy it matters for braille and large print:\n";
  wrap(out, e.why, "  ");
  out += "\nExample: " + exampleCommand(rule) + " flags this file:\n";
  for (const std::string& line : exampleLines(e.fault)) out += "    " + line + "\n";
  out += "and not this one, where it is repaired:\n";
  for (const std::string& line : exampleLines(e.repair)) out += "    " + line + "\n";
  if (usesEscapes(e.fault) || usesEscapes(e.repair)) wrap(out, kEscapesNote, "");
  out += "\nWhat to do:\n";
  wrap(out, std::string("By hand: ") + e.byHand, "  ");
  if (*e.option != '\0') wrap(out, std::string("With an option: ") + e.option, "  ");
  return out;
}

std::string explanationMarkdown(Rule rule) {
  const RuleExplanation& e = ruleExplanation(rule);
  std::string out = "**What it means.** " + markdownProse(e.meaning) + "\n\n";
  out += "**Why it matters for braille and large print.** " + markdownProse(e.why) + "\n\n";
  out += "**Example.** `" + exampleCommand(rule) + "` flags this file:\n\n```text\n";
  // A fenced block shows its lines literally, so they go in without markdownProse.
  for (const std::string& line : exampleLines(e.fault)) out += line + "\n";
  out += "```\n\nand not this one, where it is repaired:\n\n```text\n";
  for (const std::string& line : exampleLines(e.repair)) out += line + "\n";
  out += "```\n\n";
  if (usesEscapes(e.fault) || usesEscapes(e.repair)) out += markdownProse(kEscapesNote) + "\n\n";
  out += "**What to do.** By hand: " + markdownProse(e.byHand);
  if (*e.option != '\0') out += " With an option: " + markdownProse(e.option);
  return out + "\n";
}

std::string manualRuleEntries() {
  std::string out;
  // The cast relies on the rules being numbered from 0 without gaps.
  for (int r = 0; r < kRuleCount; ++r) {
    auto rule = static_cast<Rule>(r);
    const RuleInfo& info = ruleInfo(rule);
    const RuleExplanation& e = ruleExplanation(rule);
    // .TP takes the next line, the id in bold, as its tag; the severity begins the text under it,
    // and each .IP below keeps that indent.
    out += ".TP\n.B " + troff(info.id) + "\n.I (" + severityName(info.severity()) + ")\n";
    out += troff(info.description) + "\n";
    out += ".IP\n" + troff(e.meaning) + "\n";
    out += ".IP\nWhy it matters: " + troff(e.why) + "\n";
    // The temporary label lives until the call returns, so the pointer into it stays valid.
    troffExample(out, ("Example: " + troff(exampleCommand(rule)) + " flags this file:").c_str(), e.fault);
    troffExample(out, "and not this one, where it is repaired:", e.repair);
    if (usesEscapes(e.fault) || usesEscapes(e.repair)) out += ".IP\n" + troff(kEscapesNote) + "\n";
    out += ".IP\nWhat to do: " + troff(e.byHand) + "\n";
    if (*e.option != '\0') out += troff(e.option) + "\n";
  }
  return out;
}

}  // namespace icaddlint
