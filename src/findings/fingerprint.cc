#include "findings/fingerprint.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace icaddlint {

namespace {

uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The line with its blanks run together and trimmed: a line re-indented or
// re-wrapped at its ends keeps its findings.
std::string normalised(std::string_view line) {
  std::string text;
  bool blank = false;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += c;
  }
  return text;
}

}  // namespace

std::string fingerprintText(uint64_t fingerprint) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, fingerprint >>= 4) text[static_cast<std::size_t>(i)] = kHex[fingerprint & 15];
  return text;
}

void fingerprintFindings(FileReport& file, InputSource& source) {
  // Every place, by its offset in the source, read once from the start.
  struct Wanted {
    int64_t offset;
    Place* place;
    Rule rule;
  };
  std::vector<Wanted> wanted;
  std::vector<std::pair<Place*, Rule>> wholeFile;
  for (Finding& finding : file.findings) {
    auto want = [&](Place& place) {
      if (place.wholeFile() || place.sourceOffset < 0) wholeFile.emplace_back(&place, finding.rule);
      else wanted.push_back({place.sourceOffset, &place, finding.rule});
    };
    if (finding.occurrences.empty()) want(finding.place);
    for (Place& place : finding.occurrences) want(place);
  }
  std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
  std::map<std::pair<Rule, std::string>, int64_t> seen;
  auto give = [&seen](Place& place, Rule rule, std::string line) {
    int64_t number = seen[{rule, line}]++;
    uint64_t hash = fnv1a(14695981039346656037ULL, ruleInfo(rule).id);
    hash = fnv1a(hash, std::string_view("\0", 1));
    hash = fnv1a(hash, line);
    hash = fnv1a(hash, std::string_view("\0", 1));
    place.fingerprint = fnv1a(hash, std::to_string(number));
  };
  source.rewind();
  std::string line;        // the line being read
  int64_t lineStart = 0;   // its offset
  int64_t read = 0;        // bytes read so far
  std::size_t next = 0;    // the next place wanted
  bool lineDone = false;
  unsigned char block[1 << 16];
  auto finishLine = [&]() {
    std::string text = normalised(line);
    while (next < wanted.size() && wanted[next].offset < lineStart + static_cast<int64_t>(line.size())) {
      give(*wanted[next].place, wanted[next].rule, text);
      ++next;
    }
  };
  while (next < wanted.size()) {
    std::size_t got = source.read(block, sizeof block);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      line += static_cast<char>(block[i]);
      if (block[i] != '\n') continue;
      finishLine();
      lineStart = read + static_cast<int64_t>(i) + 1;
      line.clear();
      if (next >= wanted.size()) {
        lineDone = true;
        break;
      }
    }
    if (lineDone) break;
    read += static_cast<int64_t>(got);
  }
  finishLine();
  // Past the end (a place after the last line end): the last line's text.
  for (; next < wanted.size(); ++next) give(*wanted[next].place, wanted[next].rule, std::string());
  for (auto& [place, rule] : wholeFile) give(*place, rule, std::string());
  source.rewind();
}

}  // namespace icaddlint
