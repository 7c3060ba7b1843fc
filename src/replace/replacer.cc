#include "replace/replacer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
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

// Builds one automaton from the search texts sorted, breadth first: a node
// is a run of sorted texts that begin alike up to its depth, and its
// children split the run by the next byte. So the nodes come out in the
// order they are numbered, each with the failure link that follows from
// its parent's (shallower nodes are done), and flat arrays of the exact
// size are filled from front to back; nothing is kept per node but what the
// scan needs. Time and memory of the build grow with the bytes of the
// search texts.
class AutomatonBuilder {
 public:
  AutomatonBuilder(const std::vector<ReplaceRule>& rules, bool folded) : rules_(rules), folded_(folded) {}

  void build(RuleSet::Automaton& a) {
    sortTexts();
    reserve(a);
    a.levelStart.push_back(0);
    std::deque<Run> queue;
    queue.push_back({0, static_cast<std::uint32_t>(order_.size()), kNone});
    addNode(a, 0, 0, 0, kNone, firstBelow(0, queue.front().end, 0));
    for (std::uint32_t node = 0; !queue.empty(); ++node) {
      Run run = queue.front();
      queue.pop_front();
      std::uint32_t depth = a.depth(node);
      setFirstChild(a, node, nextNode_);
      std::uint32_t k = run.begin;
      while (k < run.end && length(k) == depth) ++k;  // the texts that end here
      while (k < run.end) {
        unsigned char byte = key(k, depth);
        std::uint32_t childBegin = k;
        while (k < run.end && key(k, depth) == byte) ++k;
        std::uint32_t rule = length(childBegin) == depth + 1 ? order_[childBegin] : kNone;
        std::uint32_t best = std::min(run.best, rule);
        std::uint32_t fail = 0;
        if (node != 0) {
          std::uint32_t failDepth = a.depth(a.fail(node));
          fail = a.step(a.fail(node), failDepth, byte);
        }
        std::uint32_t child = nextNode_;
        addNode(a, byte, fail, depth + 1, rule, firstBelow(childBegin, k, depth + 1) > best);
        if (node == 0) a.rootNext[byte] = child;
        queue.push_back({childBegin, k, best});
      }
    }
    setFirstChild(a, nextNode_, nextNode_);
    a.folds = folded_;
    fillShallowTables(a);
  }

 private:
  struct Run {
    std::uint32_t begin, end;  // in order_
    std::uint32_t best;        // the first rule ending on the way to the node
  };

  std::size_t length(std::uint32_t k) const { return textBegin_[k + 1] - textBegin_[k]; }
  unsigned char key(std::uint32_t k, std::size_t at) const {
    return static_cast<unsigned char>(texts_[textBegin_[k] + at]);
  }
  unsigned char key(unsigned char byte) const { return folded_ ? foldCase(byte) : byte; }

  // Texts of one key are then side by side, the first rule first, after
  // the shorter texts they begin with. The keys are laid out in a row
  // first, so that comparing two is one memcmp, and then again in sorted
  // order, so that each depth of the trie is one pass from front to back.
  void sortTexts() {
    std::string keys;
    std::vector<std::size_t> keyBegin{0};
    std::vector<std::uint32_t> rules;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      if (rules_[i].ignoreCase != folded_ || rules_[i].search.empty()) continue;
      for (char c : rules_[i].search) keys += static_cast<char>(key(static_cast<unsigned char>(c)));
      keyBegin.push_back(keys.size());
      rules.push_back(static_cast<std::uint32_t>(i));
    }
    auto keyOf = [&](std::uint32_t k) {
      return std::string_view(keys).substr(keyBegin[k], keyBegin[k + 1] - keyBegin[k]);
    };
    std::vector<std::uint32_t> sorted(rules.size());
    for (std::uint32_t k = 0; k < sorted.size(); ++k) sorted[k] = k;
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
      int order = keyOf(a).compare(keyOf(b));
      return order != 0 ? order < 0 : a < b;
    });
    order_.reserve(sorted.size());
    textBegin_.reserve(sorted.size() + 1);
    textBegin_.push_back(0);
    texts_.reserve(keys.size());
    for (std::uint32_t k : sorted) {
      order_.push_back(rules[k]);
      texts_ += keyOf(k);
      textBegin_.push_back(texts_.size());
    }
  }

  // One node for each text's bytes past what it shares with the text
  // before it, and the root.
  void reserve(RuleSet::Automaton& a) {
    std::size_t nodes = 1;
    for (std::uint32_t k = 0; k < order_.size(); ++k) {
      std::size_t common = 0;
      if (k > 0) {
        std::size_t most = std::min(length(k), length(k - 1));
        while (common < most && key(k, common) == key(k - 1, common)) ++common;
      }
      nodes += length(k) - common;
    }
    if (nodes >= RuleSet::Automaton::kMaxNodes) throw std::length_error("search texts too long");
    a.childBase.reserve(nodes / 32 + 1);
    a.childOffset.reserve(nodes + 1);
    a.inByte.reserve(nodes);
    a.link.reserve(nodes);
    a.failDrop.reserve(nodes);
    a.hasOut.reserve(nodes / 64 + 1);
    a.hasOutBefore.reserve(nodes / 64 + 1);
  }

  // The first rule among the texts of a run that go on past depth.
  std::uint32_t firstBelow(std::uint32_t begin, std::uint32_t end, std::size_t depth) const {
    std::uint32_t first = kNone;
    for (std::uint32_t k = begin; k < end; ++k)
      if (length(k) > depth) first = std::min(first, order_[k]);
    return first;
  }

  void addNode(RuleSet::Automaton& a, unsigned char byte, std::uint32_t fail, std::uint32_t depth,
               std::uint32_t rule, bool settled) {
    std::uint32_t node = nextNode_++;
    if (depth == a.levelStart.size()) a.levelStart.push_back(node);
    a.inByte.push_back(byte);
    a.link.push_back(fail | (settled ? RuleSet::Automaton::kSettled : 0));
    std::uint32_t drop = depth - (node == 0 ? 0 : a.depth(fail));
    a.failDrop.push_back(
        static_cast<unsigned char>(std::min<std::uint32_t>(drop, RuleSet::Automaton::kFarDrop)));
    if (node % 64 == 0) {
      a.hasOut.push_back(0);
      a.hasOutBefore.push_back(static_cast<std::uint32_t>(a.outMatch.size()));
    }
    std::uint32_t match = kNone;
    if (rule != kNone) {
      match = static_cast<std::uint32_t>(a.matchRule.size());
      a.matchRule.push_back(rule);
      a.matchDepth.push_back(depth);
      a.matchShorter.push_back(node != 0 ? a.out(fail) : kNone);
    } else if (node != 0) {
      match = a.out(fail);
    }
    if (match != kNone) {
      a.hasOut.back() |= std::uint64_t{1} << (node % 64);
      a.outMatch.push_back(match);
    }
  }

  void fillShallowTables(RuleSet::Automaton& a) const {
    a.shallowEnd = a.levelStart.size() > 2 ? a.levelStart[2] : static_cast<std::uint32_t>(a.link.size());
    a.shallowNext.assign((std::size_t{a.shallowEnd} - 1) * 256, 0);
    for (std::uint32_t node = 1; node < a.shallowEnd; ++node)
      for (int byte = 0; byte < 256; ++byte) {
        std::uint32_t depth = 1;
        a.shallowNext[(std::size_t{node} - 1) * 256 + static_cast<std::size_t>(byte)] =
            a.step(node, depth, key(static_cast<unsigned char>(byte)));
      }
    for (int byte = 0; byte < 256; ++byte)
      a.rootNext[static_cast<std::size_t>(byte)] = a.rootNext[key(static_cast<unsigned char>(byte))];
  }

  static void setFirstChild(RuleSet::Automaton& a, std::uint32_t node, std::uint32_t child) {
    if (node % 32 == 0) a.childBase.push_back(child);
    a.childOffset.push_back(static_cast<std::uint16_t>(child - a.childBase.back()));
  }

  const std::vector<ReplaceRule>& rules_;
  bool folded_;
  std::vector<std::uint32_t> order_;  // the rules of this automaton, sorted by search text
  std::string texts_;                 // their keys: folded or as they stand
  std::vector<std::size_t> textBegin_;
  std::uint32_t nextNode_ = 0;
};

RuleSet::RuleSet(const std::vector<ReplaceRule>& rules) {
  replacementEnds_.reserve(rules.size() + 1);
  replacementEnds_.push_back(0);
  for (const ReplaceRule& rule : rules) {
    replacementBytes_ += rule.replacement;
    replacementEnds_.push_back(replacementBytes_.size());
    longestSearch_ = std::max(longestSearch_, rule.search.size());
  }
  AutomatonBuilder(rules, true).build(folded_);
  AutomatonBuilder(rules, false).build(exact_);

  std::vector<unsigned char> starts;
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<unsigned char>(byte);
    canStart_[b] = exact_.rootNext[b] != 0 || folded_.rootNext[b] != 0;
    if (canStart_[b]) starts.push_back(b);
  }
  if (starts.size() == 1) soleStartByte_ = starts[0];
  if (!starts.empty() && starts.size() <= kFewStartBytes) {
    fewStartCount_ = starts.size();
    std::copy(starts.begin(), starts.end(), fewStartBytes_.begin());
  }
}

std::size_t RuleSet::Automaton::size() const {
  auto bytes = [](const auto& v) { return v.size() * sizeof v[0]; };
  return bytes(childBase) + bytes(childOffset) + bytes(inByte) + bytes(link) + bytes(failDrop) +
         bytes(levelStart) + bytes(shallowNext) + bytes(hasOut) + bytes(hasOutBefore) + bytes(outMatch) +
         bytes(matchRule) + bytes(matchDepth) + bytes(matchShorter) + sizeof rootNext;
}

std::uint32_t RuleSet::Automaton::depth(std::uint32_t node) const {
  return static_cast<std::uint32_t>(std::upper_bound(levelStart.begin(), levelStart.end(), node) -
                                    levelStart.begin() - 1);
}

std::size_t RuleSet::compiledSize() const {
  return folded_.size() + exact_.size() + replacementBytes_.size() +
         replacementEnds_.size() * sizeof(std::size_t);
}

// Follows the failure links until a node has a child for byte; the root
// has a transition for every byte.
inline std::uint32_t RuleSet::Automaton::step(std::uint32_t state, std::uint32_t& depth,
                                              unsigned char byte) const {
  const unsigned char* bytes = inByte.data();
  while (state != 0) {
    std::uint32_t first = firstChild(state);
    std::uint32_t last = firstChild(state + 1);
    std::uint32_t found = last;
    if (last - first == 1) {
      // Most nodes deep in a trie have one child.
      if (bytes[first] == byte) found = first;
    } else if (last - first <= kFewChildren) {
      for (std::uint32_t k = first; k < last; ++k)
        if (bytes[k] == byte) {
          found = k;
          break;
        }
    } else {
      const unsigned char* at = std::lower_bound(bytes + first, bytes + last, byte);
      if (at != bytes + last && *at == byte) found = static_cast<std::uint32_t>(at - bytes);
    }
    if (found != last) {
      ++depth;
      return found;
    }
    unsigned char drop = failDrop[state];
    state = fail(state);
    depth = drop != kFarDrop ? depth - drop : this->depth(state);
  }
  std::uint32_t next = rootNext[byte];
  depth = next != 0 ? 1 : 0;
  return next;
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
    : rules_(rules),
      buffer_(new unsigned char[rules.longestSearch() + std::max<std::size_t>(pieceSize, 1)]),
      bufferSize_(rules.longestSearch() + std::max<std::size_t>(pieceSize, 1)) {}

std::span<unsigned char> StreamReplacer::inputSpace() {
  return std::span<unsigned char>(buffer_.get(), bufferSize_).subspan(carried_);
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
// still match at it, and is then applied. The scan goes on from where it
// is: the states drop what began inside the applied text, and the matches
// seen meanwhile are kept, so the earliest after the applied text is at
// hand; one that began inside it is cut down to the longest shorter match
// that ended with it.
void StreamReplacer::rewrite(std::size_t count, bool atEnd, std::string& out) {
  const RuleSet::Automaton& folded = rules_.folded_;
  const RuleSet::Automaton& exact = rules_.exact_;
  const bool useFolded = !folded.empty();
  const bool useExact = !exact.empty();
  const unsigned char* base = buffer_.get();
  const std::size_t end = carried_ + count;
  std::size_t at = carried_;  // the carried bytes were scanned already
  std::size_t from = 0;       // the first byte not yet written
  std::uint32_t foldedState = foldedState_;
  std::uint32_t exactState = exactState_;
  std::uint32_t foldedDepth = foldedDepth_;
  std::uint32_t exactDepth = exactDepth_;
  Pending pending = pending_;

  // The heap's order: the later match sinks.
  auto later = [](const Seen& a, const Seen& b) {
    return a.start > b.start || (a.start == b.start && a.rule > b.rule);
  };
  auto note = [&](const RuleSet::Automaton& a, std::uint32_t match) {
    std::uint32_t rule = a.matchRule[match];
    std::uint32_t length = a.matchDepth[match];
    std::size_t start = at - length;
    if (pending.rule == kNone || start < pending.start) {
      pending = {start, length, rule};
    } else if (start == pending.start && rule < pending.rule) {
      pending.length = length;
      pending.rule = rule;
    }
    seen_.push_back({start, at, &a, match, rule});
    std::push_heap(seen_.begin(), seen_.end(), later);
  };
  // The states of the texts that begin at from or later.
  auto dropBefore = [&](const RuleSet::Automaton& a, std::uint32_t& state, std::uint32_t& depth) {
    while (depth > at - from) {
      unsigned char drop = a.failDrop[state];
      state = a.fail(state);
      depth = drop != RuleSet::Automaton::kFarDrop ? depth - drop : a.depth(state);
    }
  };
  auto apply = [&] {
    out.append(reinterpret_cast<const char*>(base + from), pending.start - from);
    out += rules_.replacement(pending.rule);
    from = pending.start + pending.length;
    pending = Pending{};
    // The matches seen that began inside the replaced text give way to the
    // longest shorter one ending with them that begins after it, if any.
    while (!seen_.empty() && seen_.front().start < from) {
      std::pop_heap(seen_.begin(), seen_.end(), later);
      Seen& seen = seen_.back();
      std::uint32_t match = kNone;
      if (seen.end > from) {
        const RuleSet::Automaton& a = *seen.automaton;
        match = seen.match;
        do match = a.matchShorter[match];
        while (match != kNone && seen.end - a.matchDepth[match] < from);
      }
      if (match == kNone) {
        seen_.pop_back();
        continue;
      }
      seen.start = seen.end - seen.automaton->matchDepth[match];
      seen.match = match;
      seen.rule = seen.automaton->matchRule[match];
      std::push_heap(seen_.begin(), seen_.end(), later);
    }
    dropBefore(folded, foldedState, foldedDepth);
    dropBefore(exact, exactState, exactDepth);
    if (!seen_.empty()) {
      const Seen& first = seen_.front();
      pending = {first.start, first.end - first.start, first.rule};
    }
  };
  // Whether the pending match is the one to apply: no position before it
  // is alive, and at its position neither automaton can still reach an
  // earlier rule. The pending rule is at least as early as any rule met on
  // either way from its position, so a settled state has nothing better
  // below.
  auto decided = [&] {
    std::size_t foldedStart = at - foldedDepth;
    std::size_t exactStart = at - exactDepth;
    if (std::min(foldedStart, exactStart) < pending.start) return false;
    return (foldedStart != pending.start || folded.settled(foldedState)) &&
           (exactStart != pending.start || exact.settled(exactState));
  };

  for (;;) {
    while (at < end) {
      if (foldedState == 0 && exactState == 0 && pending.rule == kNone) {
        at = static_cast<std::size_t>(rules_.findStart(base + at, base + end) - base);
        if (at == end) break;
      }
      unsigned char byte = base[at++];
      // The root ends no search text.
      if (useFolded) {
        foldedState = folded.next(foldedState, foldedDepth, byte);
        if (foldedState != 0)
          if (std::uint32_t m = folded.out(foldedState); m != kNone) [[unlikely]]
            note(folded, m);
      }
      if (useExact) {
        exactState = exact.next(exactState, exactDepth, byte);
        if (exactState != 0)
          if (std::uint32_t m = exact.out(exactState); m != kNone) [[unlikely]]
            note(exact, m);
      }
      while (pending.rule != kNone && decided()) [[unlikely]] apply();
    }
    // At the end every live position has no more to match.
    if (atEnd && pending.rule != kNone) {
      apply();
      continue;
    }
    break;
  }

  std::size_t keep = end;
  if (!atEnd) {
    keep = at - std::max(foldedDepth, exactDepth);
    if (pending.rule != kNone) keep = std::min(keep, pending.start);
  }
  out.append(reinterpret_cast<const char*>(base + from), keep - from);
  carried_ = end - keep;
  std::memmove(buffer_.get(), base + keep, carried_);
  if (pending.rule != kNone) pending.start -= keep;
  for (Seen& seen : seen_) {
    seen.start -= keep;
    seen.end -= keep;
  }
  pending_ = pending;
  foldedState_ = atEnd ? 0 : foldedState;
  exactState_ = atEnd ? 0 : exactState;
  foldedDepth_ = atEnd ? 0 : foldedDepth;
  exactDepth_ = atEnd ? 0 : exactDepth;
}

std::string replaceAll(const RuleSet& rules, std::string_view input) {
  StreamReplacer replacer(rules, std::max<std::size_t>(input.size(), 1));
  std::string out;
  replacer.feed(input, out);
  replacer.finish(out);
  return out;
}

}  // namespace icaddlint::global
