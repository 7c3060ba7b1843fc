#include "findings/fingerprint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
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
  // The lines are found a block at a time; only a line a place stands on is
  // kept and looked at, and of a very long one its first 64 KiB.
  constexpr std::size_t kLineKept = std::size_t{1} << 16;
  std::string line;      // the line being read, where a place may stand on it
  int64_t read = 0;      // bytes read so far
  std::size_t next = 0;  // the next place wanted
  unsigned char block[1 << 16];
  auto keep = [&line](const unsigned char* from, std::size_t size) {
    if (line.size() < kLineKept)
      line.append(reinterpret_cast<const char*>(from), std::min(size, kLineKept - line.size()));
  };
  auto finishLine = [&](int64_t lineEnd) {
    if (next >= wanted.size() || wanted[next].offset >= lineEnd) return;
    std::string text = normalised(line);
    while (next < wanted.size() && wanted[next].offset < lineEnd) {
      give(*wanted[next].place, wanted[next].rule, text);
      ++next;
    }
  };
  while (next < wanted.size()) {
    std::size_t got = source.read(block, sizeof block);
    if (got == 0) break;
    for (std::size_t i = 0; i < got && next < wanted.size();) {
      const void* found = std::memchr(block + i, '\n', got - i);
      if (found == nullptr) {
        keep(block + i, got - i);  // the line goes on in the next block
        break;
      }
      std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - block) + 1;
      int64_t lineEnd = read + static_cast<int64_t>(end);
      if (wanted[next].offset < lineEnd) keep(block + i, end - i);
      finishLine(lineEnd);
      line.clear();
      i = end;
    }
    read += static_cast<int64_t>(got);
  }
  finishLine(INT64_MAX);
  // Past the end (a place after the last line end): the last line's text.
  for (; next < wanted.size(); ++next) give(*wanted[next].place, wanted[next].rule, std::string());
  for (auto& [place, rule] : wholeFile) give(*place, rule, std::string());
  source.rewind();
}

}  // namespace icaddlint
