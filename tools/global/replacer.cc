#include "global/replacer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace icaddlint::global {

namespace {

constexpr std::uint32_t kNone = RuleSet::kNoRule;

unsigned char foldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A plain trie of search texts, used only while the rule set is built.
class Trie {
 public:
  Trie() : nodes_(1) {}

  void insert(std::string_view text, std::uint32_t rule, bool fold) {
    std::uint32_t node = 0;
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      node = childOrNew(node, fold ? foldCase(byte) : byte);
    }
    nodes_[node].rule = std::min(nodes_[node].rule, rule);
  }

  std::uint32_t child(std::uint32_t node, unsigned char byte) const {
    if (node == kNone) return kNone;
    for (const auto& [edgeByte, target] : nodes_[node].children)
      if (edgeByte == byte) return target;
    return kNone;
  }

  std::uint32_t rule(std::uint32_t node) const { return node == kNone ? kNone : nodes_[node].rule; }

  // The bytes that leave node, and with fold also their upper-case forms.
  void addEdgeBytes(std::uint32_t node, bool fold, std::vector<unsigned char>& bytes) const {
    if (node == kNone) return;
    for (const auto& edge : nodes_[node].children) {
      bytes.push_back(edge.first);
      if (fold && edge.first >= 'a' && edge.first <= 'z')
        bytes.push_back(static_cast<unsigned char>(edge.first - 'a' + 'A'));
    }
  }

 private:
  struct Node {
    std::vector<std::pair<unsigned char, std::uint32_t>> children;
    std::uint32_t rule = kNone;
  };

  std::uint32_t childOrNew(std::uint32_t node, unsigned char byte) {
    std::uint32_t found = child(node, byte);
    if (found != kNone) return found;
    auto created = static_cast<std::uint32_t>(nodes_.size());
    nodes_[node].children.emplace_back(byte, created);
    nodes_.emplace_back();
    return created;
  }

  std::vector<Node> nodes_;
};

// How many bytes at the end of a piece may begin a match that the next
// piece completes.
std::size_t keptBack(const RuleSet& rules) {
  return rules.longestSearch() > 0 ? rules.longestSearch() - 1 : 0;
}

}  // namespace

// Walks the case-sensitive and the case-insensitive trie side by side: a
// state of the rule set is a pair of nodes, one of each (or none), reached
// by the same bytes. Every reachable pair is either fixed by its
// case-sensitive node or has none, so there are no more states than nodes.
class RuleSetBuilder {
 public:
  RuleSetBuilder(RuleSet& set, const std::vector<Rule>& rules) : set_(set) {
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
      const Rule& rule = rules[i];
      (rule.ignoreCase ? folded_ : exact_).insert(rule.search, i, rule.ignoreCase);
      set_.replacements_.push_back(rule.replacement);
      set_.longestSearch_ = std::max(set_.longestSearch_, rule.search.size());
    }
  }

  void build() {
    stateFor(0, 0);
    // States are numbered breadth first, so each state's edges follow those
    // of the states before it and every edge leads to a higher number.
    for (std::size_t i = 0; i < pairs_.size(); ++i) addEdges(i);
    for (std::size_t i = set_.states_.size(); i-- > 0;) noteFirstBelow(i);
    fillRootTable();
  }

 private:
  std::uint32_t stateFor(std::uint32_t exact, std::uint32_t folded) {
    std::uint64_t key = (std::uint64_t{exact} << 32) | folded;
    auto [slot, added] = index_.try_emplace(key, static_cast<std::uint32_t>(pairs_.size()));
    if (added) {
      pairs_.emplace_back(exact, folded);
      RuleSet::State state;
      state.rule = std::min(exact_.rule(exact), folded_.rule(folded));
      set_.states_.push_back(state);
    }
    return slot->second;
  }

  void addEdges(std::size_t i) {
    auto [exact, folded] = pairs_[i];
    std::vector<unsigned char> bytes;
    exact_.addEdgeBytes(exact, false, bytes);
    folded_.addEdgeBytes(folded, true, bytes);
    std::sort(bytes.begin(), bytes.end());
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    set_.states_[i].firstEdge = static_cast<std::uint32_t>(set_.edgeBytes_.size());
    // Every byte gathered leads on in at least one of the two tries.
    for (unsigned char byte : bytes) {
      std::uint32_t target =
          stateFor(exact_.child(exact, byte), folded_.child(folded, foldCase(byte)));
      set_.edgeBytes_.push_back(byte);
      set_.edgeTargets_.push_back(target);
    }
    set_.states_[i].edgeCount =
        static_cast<std::uint32_t>(set_.edgeBytes_.size()) - set_.states_[i].firstEdge;
  }

  void noteFirstBelow(std::size_t i) {
    RuleSet::State& state = set_.states_[i];
    for (std::uint32_t e = state.firstEdge; e < state.firstEdge + state.edgeCount; ++e) {
      const RuleSet::State& below = set_.states_[set_.edgeTargets_[e]];
      state.firstBelow = std::min({state.firstBelow, below.rule, below.firstBelow});
    }
  }

  void fillRootTable() {
    const RuleSet::State& root = set_.states_[0];
    for (std::uint32_t e = root.firstEdge; e < root.firstEdge + root.edgeCount; ++e)
      set_.rootTargets_[set_.edgeBytes_[e]] = set_.edgeTargets_[e];
    if (root.edgeCount == 1) set_.soleStartByte_ = set_.edgeBytes_[root.firstEdge];
    if (root.edgeCount <= RuleSet::kFewStartBytes) {
      set_.fewStartCount_ = root.edgeCount;
      for (std::size_t e = 0; e < root.edgeCount; ++e)
        set_.fewStartBytes_[e] = set_.edgeBytes_[root.firstEdge + e];
    }
  }

  RuleSet& set_;
  Trie exact_;
  Trie folded_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;
  std::unordered_map<std::uint64_t, std::uint32_t> index_;
};

RuleSet::RuleSet(const std::vector<Rule>& rules) {
  RuleSetBuilder builder(*this, rules);
  builder.build();
}

const unsigned char* RuleSet::findStart(const unsigned char* at, const unsigned char* limit) const {
  if (at >= limit) return at;
  if (soleStartByte_ >= 0) {
    const void* found = std::memchr(at, soleStartByte_, static_cast<std::size_t>(limit - at));
    return found != nullptr ? static_cast<const unsigned char*>(found) : limit;
  }
#if defined(__SSE2__)
  if (fewStartCount_ > 0) {
    // Unused places repeat the first byte.
    auto wanted = [this](std::size_t i) {
      return _mm_set1_epi8(static_cast<char>(fewStartBytes_[i < fewStartCount_ ? i : 0]));
    };
    const __m128i first = wanted(0), second = wanted(1), third = wanted(2), fourth = wanted(3);
    for (; limit - at >= 16; at += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)),
                                  _mm_or_si128(_mm_cmpeq_epi8(bytes, third), _mm_cmpeq_epi8(bytes, fourth)));
      if (int mask = _mm_movemask_epi8(hits); mask != 0)
        return at + __builtin_ctz(static_cast<unsigned>(mask));
    }
  }
#endif
  while (at < limit && rootTargets_[*at] == 0) ++at;
  return at;
}

std::uint32_t RuleSet::next(const State& state, unsigned char byte) const {
  auto first = edgeBytes_.begin() + state.firstEdge;
  auto last = first + state.edgeCount;
  auto found = std::lower_bound(first, last, byte);
  if (found == last || *found != byte) return 0;
  return edgeTargets_[static_cast<std::size_t>(found - edgeBytes_.begin())];
}

RuleSet::Match RuleSet::matchAt(const unsigned char* text, const unsigned char* end) const {
  Match best;
  const unsigned char* at = text;
  std::uint32_t state = rootTargets_[*at++];
  while (state != 0) {
    const State& current = states_[state];
    if (current.rule < best.rule) best = {static_cast<std::size_t>(at - text), current.rule};
    // Deeper states only count when they hold a rule earlier in the file.
    if (current.firstBelow >= best.rule || at == end) break;
    state = next(current, *at++);
  }
  return best;
}

StreamReplacer::StreamReplacer(const RuleSet& rules, std::size_t pieceSize)
    : rules_(rules), buffer_(keptBack(rules) + std::max<std::size_t>(pieceSize, 1)) {}

std::span<unsigned char> StreamReplacer::inputSpace() {
  return std::span<unsigned char>(buffer_).subspan(carried_);
}

void StreamReplacer::commit(std::size_t count, std::string& out) { rewrite(count, false, out); }

void StreamReplacer::finish(std::string& out) { rewrite(0, true, out); }

void StreamReplacer::feed(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    std::span<unsigned char> space = inputSpace();
    std::size_t count = std::min(space.size(), bytes.size());
    std::memcpy(space.data(), bytes.data(), count);
    commit(count, out);
    bytes.remove_prefix(count);
  }
}

// Scans the buffered bytes. Unless the input has ended, positions where a
// search text might run past the buffered bytes are kept back for the next
// piece.
void StreamReplacer::rewrite(std::size_t count, bool atEnd, std::string& out) {
  const unsigned char* begin = buffer_.data();
  const unsigned char* end = begin + carried_ + count;
  std::size_t keep = atEnd ? 0 : keptBack(rules_);
  const unsigned char* limit = end - std::min(keep, carried_ + count);
  const unsigned char* at = begin;
  const unsigned char* copied = begin;
  while ((at = rules_.findStart(at, limit)) < limit) {
    RuleSet::Match match = rules_.matchAt(at, end);
    if (match.length == 0) {
      ++at;
      continue;
    }
    out.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(at - copied));
    out += rules_.replacement(match.rule);
    at += match.length;
    copied = at;
  }
  out.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(at - copied));
  carried_ = static_cast<std::size_t>(end - at);
  std::memmove(buffer_.data(), at, carried_);
}

std::string replaceAll(const RuleSet& rules, std::string_view input) {
  StreamReplacer replacer(rules, std::max<std::size_t>(input.size(), 1));
  std::string out;
  replacer.feed(input, out);
  replacer.finish(out);
  return out;
}

}  // namespace icaddlint::global
