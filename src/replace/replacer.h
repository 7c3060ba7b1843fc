#pragma once

// The replace engine: the rules of a rule file compiled into automata, applied
// to a text in one reading, whole or in pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "replace/rule_file.h"

namespace icaddlint::global {

// The rules compiled for scanning: two Aho-Corasick automata, one over the
// search texts of the case-insensitive rules with ASCII letters folded to
// lower case, one over those of the case-sensitive rules as they stand. The
// text is read once through both; a match is applied only when no earlier
// position can still match and no earlier rule can still match at its
// position. Time: each byte is read once; each match seen costs a step
// of a heap (a logarithm of the longest search text), and one that overlaps
// a replaced text's end a step for each shorter search text that ends it.
// Memory: about 8.5 bytes per trie node (at most one node per byte of
// search text), 16 per search text, and the replacements.
class RuleSet {
 public:
  static constexpr std::uint32_t kNoRule = UINT32_MAX;

  // Rules with an empty search text never match.
  explicit RuleSet(const std::vector<ReplaceRule>& rules);

  std::size_t longestSearch() const { return longestSearch_; }
  std::string_view replacement(std::uint32_t rule) const {
    return std::string_view(replacementBytes_)
        .substr(replacementEnds_[rule], replacementEnds_[rule + 1] - replacementEnds_[rule]);
  }
  // Bytes of the compiled form, for the benchmark's account of memory.
  std::size_t compiledSize() const;

 private:
  friend class StreamReplacer;
  friend class AutomatonBuilder;

  // A trie of search texts with failure links, in flat arrays. Nodes are
  // numbered breadth first, so the children of node i are the nodes
  // firstChild(i) up to firstChild(i + 1), in the order of the bytes that
  // lead to them, and the nodes of one depth are side by side.
  struct Automaton {
    static constexpr std::uint32_t kMaxNodes = std::uint32_t{1} << 31;
    static constexpr std::uint32_t kSettled = std::uint32_t{1} << 31;

    // firstChild(i) is childBase[i / 32] + childOffset[i].
    std::vector<std::uint32_t> childBase;
    std::vector<std::uint16_t> childOffset;  // one more than there are nodes
    std::vector<unsigned char> inByte;       // the byte that leads to the node
    // The longest proper suffix of the node's text that is a node, with
    // kSettled added when no rule ending deeper comes before the first rule
    // ending on the way to the node.
    std::vector<std::uint32_t> link;
    // How much shallower the failure link is, or kFarDrop from there on.
    static constexpr unsigned char kFarDrop = 255;
    std::vector<unsigned char> failDrop;
    std::vector<std::uint32_t> levelStart;  // the first node of each depth
    // The nodes whose text ends in a search text, one bit each, with the
    // bits set in the words before; outMatch holds, for each such node in
    // order, the longest of those search texts as an index into matchRule
    // and matchDepth.
    std::vector<std::uint64_t> hasOut;
    std::vector<std::uint32_t> hasOutBefore;
    std::vector<std::uint32_t> outMatch;
    std::vector<std::uint32_t> matchRule;  // the first rule of that search text
    std::vector<std::uint32_t> matchDepth;
    std::vector<std::uint32_t> matchShorter;  // the next shorter one that ends it, or kNoRule
    bool folds = false;                       // whether the bytes read are folded first
    // From the root, and from the nodes of depth one, 1 up to shallowEnd,
    // where every match begins, a table for every byte read, with the byte
    // folded and the failure links followed.
    std::array<std::uint32_t, 256> rootNext{};  // 0: back at the root
    std::uint32_t shallowEnd = 1;
    std::vector<std::uint32_t> shallowNext;

    bool empty() const { return matchRule.empty(); }
    std::uint32_t firstChild(std::uint32_t node) const { return childBase[node >> 5] + childOffset[node]; }
    std::uint32_t fail(std::uint32_t node) const { return link[node] & ~kSettled; }
    bool settled(std::uint32_t node) const { return (link[node] & kSettled) != 0; }
    std::uint32_t depth(std::uint32_t node) const;
    // kNoRule, or an index into matchRule and matchDepth.
    std::uint32_t out(std::uint32_t node) const {
      std::uint64_t word = hasOut[node >> 6];
      std::uint64_t bit = std::uint64_t{1} << (node & 63);
      if ((word & bit) == 0) return kNoRule;
      return outMatch[hasOutBefore[node >> 6] + bitsSet(word & (bit - 1))];
    }
    // Also keeps depth, the depth of state, up to date.
    std::uint32_t step(std::uint32_t state, std::uint32_t& depth, unsigned char byte) const;
    // The same for a byte as read, with the first two bytes of a match
    // looked up in tables.
    std::uint32_t next(std::uint32_t state, std::uint32_t& depth, unsigned char byte) const {
      if (state == 0) {
        state = rootNext[byte];
        depth = state != 0 ? 1 : 0;
        return state;
      }
      if (state < shallowEnd) {
        state = shallowNext[(std::size_t{state} - 1) * 256 + byte];
        depth = state == 0 ? 0 : state < shallowEnd ? 1 : 2;
        return state;
      }
      if (folds && byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
      return step(state, depth, byte);
    }
    std::size_t size() const;
  };

  // Counted in a few operations where the processor has no instruction
  // for it in the baseline instruction set.
  static std::uint32_t bitsSet(std::uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<std::uint32_t>((word * 0x0101010101010101u) >> 56);
  }

  // The first position in [at, limit) where a search text can begin, or
  // limit.
  const unsigned char* findStart(const unsigned char* at, const unsigned char* limit) const;

  Automaton folded_;  // the case-insensitive rules, over folded bytes
  Automaton exact_;   // the case-sensitive rules
  std::array<bool, 256> canStart_{};
  int soleStartByte_ = -1;  // the only byte that can begin a match, if just one
  // The bytes that can begin a match, when they are few enough to be
  // looked for sixteen at a time.
  static constexpr std::size_t kFewStartBytes = 4;
  std::array<unsigned char, kFewStartBytes> fewStartBytes_{};
  std::size_t fewStartCount_ = 0;
  std::string replacementBytes_;
  std::vector<std::size_t> replacementEnds_;  // rule r's is [ends[r], ends[r + 1])
  std::size_t longestSearch_ = 0;
};

// Rewrites a stream handed over in pieces. Memory stays bounded by the
// piece size and the rules: only a possible match's beginning, shorter than
// the longest search text, is kept back from one piece to the next.
class StreamReplacer {
 public:
  static constexpr std::size_t kDefaultPieceSize = std::size_t{1} << 20;

  explicit StreamReplacer(const RuleSet& rules, std::size_t pieceSize = kDefaultPieceSize);

  // Room for the next piece, at least pieceSize bytes, to be filled by the
  // caller and then handed over with commit.
  std::span<unsigned char> inputSpace();
  // Takes the first count bytes of the input space; appends to out what is
  // certain of the result so far.
  void commit(std::size_t count, std::string& out);
  // The input has ended: appends the rest of the result.
  void finish(std::string& out);
  // Copies bytes in piece by piece and commits them.
  void feed(std::string_view bytes, std::string& out);

 private:
  // The earliest match seen that may still be the one chosen.
  struct Pending {
    std::size_t start = 0;  // in buffer_
    std::size_t length = 0;
    std::uint32_t rule = RuleSet::kNoRule;
  };

  // A match seen at its end: the earliest-starting one there, or, once a
  // replaced text took that one's beginning, the longest of the shorter
  // ones ending there that begin after it.
  struct Seen {
    std::size_t start = 0;  // in buffer_
    std::size_t end = 0;
    const RuleSet::Automaton* automaton = nullptr;
    std::uint32_t match = 0;  // in automaton
    std::uint32_t rule = RuleSet::kNoRule;
  };

  void rewrite(std::size_t count, bool atEnd, std::string& out);

  const RuleSet& rules_;
  // Not cleared when made: only the bytes handed over are read, and a short
  // input touches only the start of a large buffer.
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t bufferSize_;
  std::size_t carried_ = 0;  // bytes kept back at the front of buffer_, all of them scanned
  std::uint32_t foldedState_ = 0;
  std::uint32_t exactState_ = 0;
  std::uint32_t foldedDepth_ = 0;
  std::uint32_t exactDepth_ = 0;
  Pending pending_;
  // The matches seen since the last replacement that begin after it, as
  // a heap with the earliest (by position, then by rule) on top.
  std::vector<Seen> seen_;
};

// The whole of input rewritten at once.
std::string replaceAll(const RuleSet& rules, std::string_view input);

}  // namespace icaddlint::global
