#include "lsp/text_edits.h"

#include <algorithm>
#include <cstdint>

namespace icaddlint::lsp {

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// Past this many changed lines the search stops and the rest is one edit.
constexpr int64_t kMaxChanges = 2000;

// A hunk of lines: from's [a0, a1) replaced by to's [b0, b1).
struct Hunk {
  std::size_t a0, a1, b0, b1;
};

// Myers' greedy search for the shortest edit script of lines, with the
// path kept per step to walk back.
bool lineHunks(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
               std::vector<Hunk>& hunks) {
  const int64_t n = static_cast<int64_t>(a.size());
  const int64_t m = static_cast<int64_t>(b.size());
  const int64_t maxD = std::min(n + m, kMaxChanges);
  const int64_t offset = maxD + 1;
  std::vector<int64_t> v(static_cast<std::size_t>(2 * maxD + 3), 0);
  std::vector<std::vector<int64_t>> trace;
  int64_t found = -1;
  for (int64_t d = 0; d <= maxD && found < 0; ++d) {
    for (int64_t k = -d; k <= d; k += 2) {
      std::size_t at = static_cast<std::size_t>(k + offset);
      int64_t x = (k == -d || (k != d && v[at - 1] < v[at + 1])) ? v[at + 1] : v[at - 1] + 1;
      int64_t y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      v[at] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    trace.push_back(v);
  }
  if (found < 0) return false;
  // Walk back from the end, noting each step off the diagonal.
  std::vector<std::pair<int64_t, int64_t>> steps;  // (x, y) before each change, in reverse
  std::vector<bool> deletions;
  int64_t x = n, y = m;
  for (int64_t d = found; d > 0; --d) {
    const std::vector<int64_t>& previous = trace[static_cast<std::size_t>(d - 1)];
    int64_t k = x - y;
    std::size_t at = static_cast<std::size_t>(k + offset);
    bool down = k == -d || (k != d && previous[at - 1] < previous[at + 1]);
    int64_t prevK = down ? k + 1 : k - 1;
    int64_t prevX = previous[static_cast<std::size_t>(prevK + offset)];
    int64_t prevY = prevX - prevK;
    steps.emplace_back(prevX, prevY);
    deletions.push_back(!down);
    x = prevX;
    y = prevY;
  }
  std::reverse(steps.begin(), steps.end());
  std::reverse(deletions.begin(), deletions.end());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto [sx, sy] = steps[i];
    std::size_t a0 = static_cast<std::size_t>(sx), b0 = static_cast<std::size_t>(sy);
    std::size_t a1 = a0 + (deletions[i] ? 1 : 0), b1 = b0 + (deletions[i] ? 0 : 1);
    if (!hunks.empty() && hunks.back().a1 == a0 && hunks.back().b1 == b0) {
      hunks.back().a1 = a1;
      hunks.back().b1 = b1;
    } else {
      hunks.push_back({a0, a1, b0, b1});
    }
  }
  return true;
}

// One edit of from's [begin, end) to to's [toBegin, toEnd), narrowed to the
// bytes that differ.
void addNarrowed(std::string_view from, std::size_t begin, std::size_t end, std::string_view to,
                 std::size_t toBegin, std::size_t toEnd, std::vector<ByteEdit>& edits) {
  while (begin < end && toBegin < toEnd && from[begin] == to[toBegin]) {
    ++begin;
    ++toBegin;
  }
  while (begin < end && toBegin < toEnd && from[end - 1] == to[toEnd - 1]) {
    --end;
    --toEnd;
  }
  if (begin == end && toBegin == toEnd) return;
  edits.push_back({begin, end, std::string(to.substr(toBegin, toEnd - toBegin))});
}

}  // namespace

std::vector<ByteEdit> minimalEdits(std::string_view from, std::string_view to) {
  std::vector<ByteEdit> edits;
  // The common ends are left out of the search, which then looks only at
  // the lines in between.
  std::size_t prefix = 0;
  std::size_t limit = std::min(from.size(), to.size());
  while (prefix < limit && from[prefix] == to[prefix]) ++prefix;
  while (prefix > 0 && from[prefix - 1] != '\n') --prefix;
  std::size_t suffix = 0;
  while (suffix < limit - prefix && from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix]) ++suffix;
  while (suffix > 0 && from[from.size() - suffix - 1] != '\n') --suffix;
  std::string_view a = from.substr(prefix, from.size() - prefix - suffix);
  std::string_view b = to.substr(prefix, to.size() - prefix - suffix);
  if (a.empty() && b.empty()) return edits;
  std::vector<std::string_view> aLines = linesOf(a), bLines = linesOf(b);
  std::vector<Hunk> hunks;
  if (!lineHunks(aLines, bLines, hunks)) {
    addNarrowed(from, prefix, prefix + a.size(), to, prefix, prefix + b.size(), edits);
    return edits;
  }
  std::vector<std::size_t> aStarts{prefix}, bStarts{prefix};
  for (std::string_view line : aLines) aStarts.push_back(aStarts.back() + line.size());
  for (std::string_view line : bLines) bStarts.push_back(bStarts.back() + line.size());
  for (const Hunk& hunk : hunks)
    addNarrowed(from, aStarts[hunk.a0], aStarts[hunk.a1], to, bStarts[hunk.b0], bStarts[hunk.b1], edits);
  return edits;
}

std::string applyEdits(std::string_view text, const std::vector<ByteEdit>& edits) {
  std::string result;
  std::size_t at = 0;
  for (const ByteEdit& edit : edits) {
    result.append(text.substr(at, edit.begin - at));
    result.append(edit.text);
    at = edit.end;
  }
  result.append(text.substr(at));
  return result;
}

}  // namespace icaddlint::lsp
