// The global-replace engine. Input: one byte that shapes the pieces, the
// rule text up to the first NUL, then the data. The result must be what a
// plain scan gives, however the data is cut into pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "replace/replacer.h"
#include "replace/rule_file.h"

namespace {

using icaddlint::global::ReplaceRule;
using icaddlint::global::RuleSet;
using icaddlint::global::StreamReplacer;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "replace_fuzzer: %s\n", what);
  std::abort();
}

unsigned char folded(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool matchesAt(const ReplaceRule& rule, std::string_view data, std::size_t at) {
  if (rule.search.empty() || data.size() - at < rule.search.size()) return false;
  for (std::size_t k = 0; k < rule.search.size(); ++k) {
    char have = data[at + k];
    char want = rule.search[k];
    if (rule.ignoreCase ? folded(have) != folded(want) : have != want) return false;
  }
  return true;
}

// At each position the first rule in file order that matches; its
// replacement is not scanned again.
std::string plainScan(const std::vector<ReplaceRule>& rules, std::string_view data) {
  std::string out;
  std::size_t at = 0;
  while (at < data.size()) {
    auto rule = std::find_if(rules.begin(), rules.end(),
                             [&](const ReplaceRule& r) { return matchesAt(r, data, at); });
    if (rule == rules.end()) {
      out += data[at++];
    } else {
      out += rule->replacement;
      at += rule->search.size();
    }
  }
  return out;
}

// Hands the data over in pieces of varying size, some of them empty.
std::string inPieces(const RuleSet& rules, std::string_view data, std::size_t pieceSize, unsigned shape) {
  StreamReplacer replacer(rules, pieceSize);
  std::string out;
  for (std::size_t k = 0; !data.empty(); ++k) {
    std::span<unsigned char> space = replacer.inputSpace();
    require(space.size() >= pieceSize, "input space smaller than the piece size");
    std::size_t wanted = (shape + 13 * k) % (2 * pieceSize + 2);
    std::size_t count = std::min({wanted, space.size(), data.size()});
    std::memcpy(space.data(), data.data(), count);
    replacer.commit(count, out);
    data.remove_prefix(count);
  }
  replacer.finish(out);
  return out;
}

std::string fed(const RuleSet& rules, std::string_view data, std::size_t step) {
  StreamReplacer replacer(rules, 3);
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += step) replacer.feed(data.substr(at, step), out);
  replacer.finish(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  unsigned shape = bytes[0];
  std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);
  std::size_t split = std::min(input.find('\0'), input.size());
  std::string_view ruleText = input.substr(0, split);
  std::string_view data = input.substr(std::min(split + 1, input.size()));

  // A faulty rule file gives no rules, which must copy the data unchanged.
  std::vector<ReplaceRule> rules = icaddlint::global::parseRuleFile(ruleText).rules;
  RuleSet ruleSet(rules);
  std::string expected = plainScan(rules, data);
  require(icaddlint::global::replaceAll(ruleSet, data) == expected, "replaceAll differs from a plain scan");
  for (std::size_t pieceSize : {1, 2, 3, 7, 64})
    require(inPieces(ruleSet, data, pieceSize, shape) == expected, "the result depends on the pieces");
  require(fed(ruleSet, data, 1 + shape % 5) == expected, "the result depends on the feeding");
  return 0;
}
