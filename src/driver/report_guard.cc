#include "driver/report_guard.h"

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/input_source.h"

namespace icaddlint {

namespace {

constexpr std::size_t kHeadSize = 4096;

// The head of the file, or nothing when it cannot be read or is no regular
// file (opening it for writing says what is wrong then).
std::unique_ptr<InputSource> openRegular(const std::string& path, System& system) {
  if (system.fileKind(path) != System::FileKind::kRegular) return nullptr;
  return system.openInput(path);
}

std::string readHead(InputSource& input, std::size_t size) {
  std::string head(size, '\0');
  std::size_t got = 0;
  for (std::size_t more; got < size && (more = input.read(reinterpret_cast<unsigned char*>(head.data()) + got,
                                                          size - got)) > 0;)
    got += more;
  head.resize(got);
  return head;
}

// The classic title, with the line ends of either form.
bool beginsWithTitle(std::string_view text) {
  for (std::string_view end : {std::string_view("\r\n"), std::string_view("\n")}) {
    std::string start = std::string(end) + std::string(end) + "icaddlint ";
    if (text.substr(0, start.size()) != start) continue;
    std::size_t lineEnd = text.find(end, start.size());
    if (lineEnd == std::string_view::npos) return false;
    constexpr std::string_view kTitleEnd = " -- ICADD/Texas tag checker";
    return lineEnd >= kTitleEnd.size() &&
           text.substr(lineEnd - kTitleEnd.size(), kTitleEnd.size()) == kTitleEnd;
  }
  return false;
}

bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// FILE:LINE:COLUMN: SEVERITY: MESSAGE [RULE-ID]
bool isGnuLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 2 || line.back() != ']') return false;
  std::size_t open = line.rfind(" [");
  if (open == std::string_view::npos) return false;
  std::string_view rule = line.substr(open + 2, line.size() - open - 3);
  if (rule.empty() ||
      rule.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string_view::npos)
    return false;
  for (std::string_view severity : {": error: ", ": warning: ", ": note: "}) {
    std::size_t at = line.find(severity);
    while (at != std::string_view::npos && at < open) {
      std::string_view place = line.substr(0, at);
      std::size_t second = place.rfind(':');
      std::size_t first = second == std::string_view::npos || second == 0 ? std::string_view::npos
                                                                          : place.rfind(':', second - 1);
      if (first != std::string_view::npos && isDigits(place.substr(second + 1)) &&
          isDigits(place.substr(first + 1, second - first - 1)))
        return true;
      at = line.find(severity, at + 1);
    }
  }
  return false;
}

// Every line of the rest of the file is a gnu finding line; read a block at
// a time, so a large report is looked at once and a chapter is told at its
// first line.
bool allGnuLines(std::string text, InputSource& input) {
  unsigned char block[1 << 16];
  for (;;) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      if (!isGnuLine(std::string_view(text).substr(start, end - start))) return false;
    text.erase(0, start);
    std::size_t got = input.read(block, sizeof block);
    if (got == 0) break;
    text.append(reinterpret_cast<const char*>(block), got);
  }
  return text.empty() || isGnuLine(text);
}

// A JSON report of this tool or SARIF of it: a "tool" or "driver" object
// whose name comes first and is icaddlint, blanks between the tokens.
bool namesThisTool(std::string_view text) {
  auto skipBlanks = [&text](std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
      ++at;
    return at;
  };
  auto token = [&text, &skipBlanks](std::size_t& at, std::string_view expected) {
    at = skipBlanks(at);
    if (text.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
  };
  for (std::string_view key : {std::string_view("\"tool\""), std::string_view("\"driver\"")}) {
    for (std::size_t found = text.find(key); found != std::string_view::npos;
         found = text.find(key, found + 1)) {
      std::size_t at = found + key.size();
      if (token(at, ":") && token(at, "{") && token(at, "\"name\"") && token(at, ":") &&
          token(at, "\"icaddlint\""))
        return true;
    }
  }
  return false;
}

}  // namespace

bool mayHoldClassicReport(const std::string& path, System& system) {
  std::unique_ptr<InputSource> input = openRegular(path, system);
  if (input == nullptr) return true;
  std::string head = readHead(*input, 160);
  if (head.empty()) return true;
  return head.compare(0, 4, "\r\n\r\n") == 0 && beginsWithTitle(head);
}

bool mayHoldReport(const std::string& path, System& system) {
  // A descriptor or device name is no file a glob could have caught; what
  // it leads to is compared with the sources instead.
  for (std::string_view tree : {"/dev/", "/proc/"})
    if (path.compare(0, tree.size(), tree) == 0) return true;
  std::unique_ptr<InputSource> input = openRegular(path, system);
  if (input == nullptr) return true;
  std::string head = readHead(*input, kHeadSize);
  if (head.empty() || beginsWithTitle(head)) return true;
  if (head.compare(0, 4, "==> ") == 0) {
    std::string_view first = std::string_view(head).substr(0, head.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    return first.size() > 8 && first.substr(first.size() - 4) == " <==";
  }
  std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && head[first] == '{') return namesThisTool(head);
  if (head.compare(0, 15, "<!DOCTYPE html>") == 0)
    return head.find("<meta name=\"generator\" content=\"icaddlint") != std::string::npos ||
           head.find("<title>icaddlint report") != std::string::npos;
  return allGnuLines(std::move(head), *input);
}

}  // namespace icaddlint
