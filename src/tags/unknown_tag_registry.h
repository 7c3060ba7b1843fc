#pragma once

// The texts in angle brackets that name no tag, each kept once for the census.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace icaddlint {

// The distinct texts that name no tag, in the order first met. Entry k has
// the code kUnknownTagBase + k. There is no fixed limit.
class UnknownTagRegistry {
 public:
  // The entry whose text begins with text (the first such entry), added at
  // the end when there is none.
  int32_t findOrAdd(std::string_view text);

  std::size_t size() const { return texts_.size(); }
  const std::string& text(std::size_t index) const { return texts_[index]; }
  void clear();

 private:
  int32_t add(std::string_view text);
  void indexPrefixes(int32_t index);

  std::deque<std::string> texts_;  // a deque never moves its elements: exact_ holds views
  std::unordered_map<std::string_view, int32_t> exact_;
  // Built on the first lookup of a text cut short by a character 0, the only
  // kind of text that can be a proper prefix of an entry.
  std::unordered_map<std::string, int32_t> prefixes_;
  bool prefixesBuilt_ = false;
};

}  // namespace icaddlint
