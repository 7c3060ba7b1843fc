#include "global/replacer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace icaddlint::global {

namespace {

constexpr std::uint32_t kNone = RuleSet::kNoRule;

unsigned char foldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Children searched one by one up to this many, halving beyond.
constexpr std::uint32_t kFewChildren = 8;

}  // namespace

// Builds one automaton in three steps, with flat arrays only: the search
// texts sorted, so that the trie can be laid down depth first in one pass
// with the common prefix of neighbours shared; the nodes renumbered breadth
// first, which puts each node's children side by side and lets the failure
// links be found in the same pass, shallower nodes first; and the rules
// gathered from the nodes.
class AutomatonBuilder {
 public:
  AutomatonBuilder(const std::vector<Rule>& rules, bool folded) : rules_(rules), folded_(folded) {}

  void build(RuleSet::Automaton& automaton) {
    layTrie();
    renumber(automaton);
    gatherRules(automaton);
  }

 private:
  unsigned char key(const std::string& text, std::size_t at) const {
    auto byte = static_cast<unsigned char>(text[at]);
    return folded_ ? foldCase(byte) : byte;
  }

  bool sortsBefore(std::uint32_t a, std::uint32_t b) const {
    const std::string& s = rules_[a].search;
    const std::string& t = rules_[b].search;
    if (!folded_) {
      int order = s.compare(t);
      return order != 0 ? order < 0 : a < b;
    }
    std::size_t common = std::min(s.size(), t.size());
    for (std::size_t k = 0; k < common; ++k)
      if (key(s, k) != key(t, k)) return key(s, k) < key(t, k);
    return s.size() != t.size() ? s.size() < t.size() : a < b;
  }

  std::uint32_t newNode(std::uint32_t parent, unsigned char byte) {
    if (parent_.size() >= kNone - 1) throw std::length_error("too many search texts");
    parent_.push_back(parent);
    byte_.push_back(byte);
    rule_.push_back(kNone);
    return static_cast<std::uint32_t>(parent_.size() - 1);
  }

  void layTrie() {
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < rules_.size(); ++i)
      if (rules_[i].ignoreCase == folded_ && !rules_[i].search.empty())
        order.push_back(static_cast<std::uint32_t>(i));
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return sortsBefore(a, b); });
    newNode(0, 0);  // the root
    std::vector<std::uint32_t> path{0};  // the nodes of the previous text, by depth
    const std::string* previous = nullptr;
    for (std::uint32_t rule : order) {
      const std::string& text = rules_[rule].search;
      std::size_t common = 0;
      if (previous != nullptr) {
        std::size_t most = std::min(text.size(), previous->size());
        while (common < most && key(text, common) == key(*previous, common)) ++common;
      }
      path.resize(common + 1);
      for (std::size_t k = common; k < text.size(); ++k) path.push_back(newNode(path[k], key(text, k)));
      std::uint32_t& first = rule_[path[text.size()]];
      first = std::min(first, rule);
      previous = &text;
    }
  }

  void renumber(RuleSet::Automaton& a) {
    const std::size_t nodes = parent_.size();
    // The children of each node, in the order they were laid down, which is
    // the order of their bytes.
    std::vector<std::uint32_t> childEnd(nodes + 1, 0);
    for (std::size_t v = 1; v < nodes; ++v) ++childEnd[parent_[v]];
    for (std::size_t v = 1; v <= nodes; ++v) childEnd[v] += childEnd[v - 1];
    std::vector<std::uint32_t> children(nodes);
    for (std::size_t v = nodes; v-- > 1;)
      children[--childEnd[parent_[v]]] = static_cast<std::uint32_t>(v);
    // childEnd[v] is now where v's children begin.
    std::vector<std::uint32_t>().swap(parent_);

    a.firstChild.assign(nodes + 1, 0);
    a.inByte.assign(nodes, 0);
    a.fail.assign(nodes, 0);
    a.depth.assign(nodes, 0);
    std::vector<std::uint32_t> laidAs(nodes, 0);  // breadth-first number to depth-first
    std::uint32_t next = 1;
    for (std::uint32_t i = 0; i < nodes; ++i) {
      std::uint32_t old = laidAs[i];
      a.firstChild[i] = next;
      for (std::uint32_t k = childEnd[old]; k < childEnd[old + 1]; ++k) {
        std::uint32_t j = next++;
        laidAs[j] = children[k];
        unsigned char byte = byte_[children[k]];
        a.inByte[j] = byte;
        a.depth[j] = a.depth[i] + 1;
        // The failure link of a node at depth one is the root; deeper, it
        // follows from the parent's, which is already known.
        a.fail[j] = i == 0 ? 0 : a.step(a.fail[i], byte);
        if (i == 0) a.rootNext[byte] = j;
      }
    }
    a.firstChild[nodes] = next;
    std::vector<std::uint32_t> rule(nodes);
    for (std::size_t i = 0; i < nodes; ++i) rule[i] = rule_[laidAs[i]];
    rule_ = std::move(rule);
    std::vector<unsigned char>().swap(byte_);
  }

  void gatherRules(RuleSet::Automaton& a) {
    const std::size_t nodes = rule_.size();
    a.out.assign(nodes, kNone);
    for (std::size_t i = 1; i < nodes; ++i) {
      if (rule_[i] != kNone) {
        a.out[i] = static_cast<std::uint32_t>(a.matchRule.size());
        a.matchRule.push_back(rule_[i]);
        a.matchDepth.push_back(a.depth[i]);
      } else {
        a.out[i] = a.out[a.fail[i]];
      }
    }
    a.firstBelow.assign(nodes, kNone);
    for (std::size_t i = nodes; i-- > 0;)
      for (std::uint32_t j = a.firstChild[i]; j < a.firstChild[i + 1]; ++j)
        a.firstBelow[i] = std::min({a.firstBelow[i], rule_[j], a.firstBelow[j]});
  }

  const std::vector<Rule>& rules_;
  bool folded_;
  // The trie as laid down, depth first; rule_ is renumbered with the rest.
  std::vector<std::uint32_t> parent_;
  std::vector<unsigned char> byte_;
  std::vector<std::uint32_t> rule_;  // the first rule whose text ends at the node
};

RuleSet::RuleSet(const std::vector<Rule>& rules) {
  replacementEnds_.reserve(rules.size() + 1);
  replacementEnds_.push_back(0);
  for (const Rule& rule : rules) {
    replacementBytes_ += rule.replacement;
    replacementEnds_.push_back(replacementBytes_.size());
    longestSearch_ = std::max(longestSearch_, rule.search.size());
  }
  AutomatonBuilder(rules, true).build(folded_);
  AutomatonBuilder(rules, false).build(exact_);

  std::vector<unsigned char> starts;
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<unsigned char>(byte);
    canStart_[b] = exact_.rootNext[b] != 0 || folded_.rootNext[foldCase(b)] != 0;
    if (canStart_[b]) starts.push_back(b);
  }
  if (starts.size() == 1) soleStartByte_ = starts[0];
  if (!starts.empty() && starts.size() <= kFewStartBytes) {
    fewStartCount_ = starts.size();
    std::copy(starts.begin(), starts.end(), fewStartBytes_.begin());
  }
}

std::size_t RuleSet::Automaton::size() const {
  return firstChild.size() * sizeof(std::uint32_t) + inByte.size() +
         (fail.size() + depth.size() + out.size() + firstBelow.size() + matchRule.size() +
          matchDepth.size()) *
             sizeof(std::uint32_t) +
         sizeof rootNext;
}

std::size_t RuleSet::compiledSize() const {
  return folded_.size() + exact_.size() + replacementBytes_.size() +
         replacementEnds_.size() * sizeof(std::size_t);
}

// Follows the failure links until a node has a child for byte; the root
// has a transition for every byte.
std::uint32_t RuleSet::Automaton::step(std::uint32_t state, unsigned char byte) const {
  const unsigned char* bytes = inByte.data();
  while (state != 0) {
    std::uint32_t first = firstChild[state];
    std::uint32_t last = firstChild[state + 1];
    if (last - first <= kFewChildren) {
      for (std::uint32_t k = first; k < last; ++k)
        if (bytes[k] == byte) return k;
    } else {
      const unsigned char* found = std::lower_bound(bytes + first, bytes + last, byte);
      if (found != bytes + last && *found == byte) return static_cast<std::uint32_t>(found - bytes);
    }
    state = fail[state];
  }
  return rootNext[byte];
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
  while (at < limit && !canStart_[*at]) ++at;
  return at;
}

// A match that ends in the last piece can be chosen only once the piece
// after it shows that no earlier rule matches at its position, so at most a
// match's beginning, shorter than the longest search text, is carried.
StreamReplacer::StreamReplacer(const RuleSet& rules, std::size_t pieceSize)
    : rules_(rules), buffer_(rules.longestSearch() + std::max<std::size_t>(pieceSize, 1)) {}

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

// Both automata read every byte once. A position is alive while the text
// from it is the beginning of some search text; the automata's states are
// the longest such texts, so the leftmost live position is known at each
// byte. Each match is seen at its last byte as the longest search text
// ending there, which is the earliest-starting one; the earliest of these
// is kept until no position before it is alive and no earlier rule can
// still match at it, and is then applied. The scan restarts right after the
// applied text, reading again what was read past it.
void StreamReplacer::rewrite(std::size_t count, bool atEnd, std::string& out) {
  const RuleSet::Automaton& folded = rules_.folded_;
  const RuleSet::Automaton& exact = rules_.exact_;
  const bool useFolded = !folded.empty();
  const bool useExact = !exact.empty();
  const unsigned char* base = buffer_.data();
  const std::size_t end = carried_ + count;
  std::size_t at = carried_;  // the carried bytes were scanned already
  std::size_t from = 0;       // the first byte not yet written
  std::uint32_t foldedState = foldedState_;
  std::uint32_t exactState = exactState_;
  Pending pending = pending_;

  auto note = [&](std::size_t start, std::uint32_t rule) {
    if (pending.rule == kNone || start < pending.start) {
      pending = {start, at - start, rule};
    } else if (start == pending.start && rule < pending.rule) {
      pending.length = at - start;
      pending.rule = rule;
    }
  };
  auto apply = [&] {
    out.append(reinterpret_cast<const char*>(base + from), pending.start - from);
    out += rules_.replacement(pending.rule);
    at = from = pending.start + pending.length;
    foldedState = exactState = 0;
    pending = Pending{};
  };

  for (;;) {
    while (at < end) {
      if (foldedState == 0 && exactState == 0 && pending.rule == kNone) {
        at = static_cast<std::size_t>(rules_.findStart(base + at, base + end) - base);
        if (at == end) break;
      }
      unsigned char byte = base[at++];
      if (useFolded) {
        foldedState = folded.step(foldedState, foldCase(byte));
        if (std::uint32_t m = folded.out[foldedState]; m != kNone)
          note(at - folded.matchDepth[m], folded.matchRule[m]);
      }
      if (useExact) {
        exactState = exact.step(exactState, byte);
        if (std::uint32_t m = exact.out[exactState]; m != kNone)
          note(at - exact.matchDepth[m], exact.matchRule[m]);
      }
      if (pending.rule == kNone) continue;
      std::size_t foldedStart = at - folded.depth[foldedState];
      std::size_t exactStart = at - exact.depth[exactState];
      if (std::min(foldedStart, exactStart) < pending.start) continue;
      if ((foldedStart == pending.start && folded.firstBelow[foldedState] < pending.rule) ||
          (exactStart == pending.start && exact.firstBelow[exactState] < pending.rule))
        continue;
      apply();
    }
    // At the end every live position has no more to match.
    if (atEnd && pending.rule != kNone) {
      apply();
      continue;
    }
    break;
  }

  std::size_t keep = atEnd ? end
                           : at - std::max(folded.depth[foldedState], exact.depth[exactState]);
  out.append(reinterpret_cast<const char*>(base + from), keep - from);
  carried_ = end - keep;
  std::memmove(buffer_.data(), base + keep, carried_);
  if (pending.rule != kNone) pending.start -= keep;
  pending_ = pending;
  foldedState_ = atEnd ? 0 : foldedState;
  exactState_ = atEnd ? 0 : exactState;
}

std::string replaceAll(const RuleSet& rules, std::string_view input) {
  StreamReplacer replacer(rules, std::max<std::size_t>(input.size(), 1));
  std::string out;
  replacer.feed(input, out);
  replacer.finish(out);
  return out;
}

}  // namespace icaddlint::global
