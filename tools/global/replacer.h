#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "global/rule_file.h"

namespace icaddlint::global {

// The rules compiled for scanning: one trie over all search texts, in which
// a case-sensitive and a case-insensitive rule that can match the same bytes
// lead to the same state, so one walk from a position finds every rule that
// matches there. Its size depends on the rules alone.
class RuleSet {
 public:
  static constexpr std::uint32_t kNoRule = UINT32_MAX;

  struct Match {
    std::size_t length = 0;  // 0: no rule matches
    std::uint32_t rule = kNoRule;
  };

  // Rules with an empty search text never match.
  explicit RuleSet(const std::vector<Rule>& rules);

  std::size_t longestSearch() const { return longestSearch_; }
  const std::string& replacement(std::uint32_t rule) const { return replacements_[rule]; }

  // The first position in [at, limit) where a search text can begin, or
  // limit (at itself when at is not below limit).
  const unsigned char* findStart(const unsigned char* at, const unsigned char* limit) const;
  // The first rule in file order whose search text begins at text and ends
  // by end; text is below end.
  Match matchAt(const unsigned char* text, const unsigned char* end) const;

 private:
  struct State {
    std::uint32_t firstEdge = 0;
    std::uint32_t edgeCount = 0;
    std::uint32_t rule = kNoRule;        // first rule ending in this state
    std::uint32_t firstBelow = kNoRule;  // first rule ending in a later state
  };
  friend class RuleSetBuilder;

  std::uint32_t next(const State& state, unsigned char byte) const;

  std::vector<State> states_;             // state 0 is the root, the target of no edge
  std::vector<unsigned char> edgeBytes_;  // sorted within each state
  std::vector<std::uint32_t> edgeTargets_;
  std::array<std::uint32_t, 256> rootTargets_{};  // 0: no rule starts here
  int soleStartByte_ = -1;  // the only byte that can begin a match, if just one
  // The bytes that can begin a match, when they are few enough to be
  // looked for sixteen at a time.
  static constexpr std::size_t kFewStartBytes = 4;
  std::array<unsigned char, kFewStartBytes> fewStartBytes_{};
  std::size_t fewStartCount_ = 0;
  std::vector<std::string> replacements_;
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
  void rewrite(std::size_t count, bool atEnd, std::string& out);

  const RuleSet& rules_;
  std::vector<unsigned char> buffer_;
  std::size_t carried_ = 0;  // bytes kept back at the front of buffer_
};

// The whole of input rewritten at once.
std::string replaceAll(const RuleSet& rules, std::string_view input);

}  // namespace icaddlint::global
