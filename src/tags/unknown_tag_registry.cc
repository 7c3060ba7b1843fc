#include "tags/unknown_tag_registry.h"

namespace icaddlint {

int32_t UnknownTagRegistry::findOrAdd(std::string_view text) {
  // A completed text ends with '>', which stands nowhere else in an entry, so
  // only an equal entry can begin with it.
  if (!text.empty() && text.back() == '>') {
    if (auto found = exact_.find(text); found != exact_.end()) return found->second;
    return add(text);
  }
  if (!prefixesBuilt_) {
    prefixesBuilt_ = true;
    for (std::size_t index = 0; index < texts_.size(); ++index) indexPrefixes(static_cast<int32_t>(index));
  }
  if (auto found = prefixes_.find(std::string(text)); found != prefixes_.end()) return found->second;
  return add(text);
}

int32_t UnknownTagRegistry::add(std::string_view text) {
  auto index = static_cast<int32_t>(texts_.size());
  texts_.emplace_back(text);
  exact_.emplace(texts_.back(), index);
  if (prefixesBuilt_) indexPrefixes(index);
  return index;
}

void UnknownTagRegistry::indexPrefixes(int32_t index) {
  const std::string& entry = texts_[static_cast<std::size_t>(index)];
  for (std::size_t length = 1; length <= entry.size(); ++length)
    prefixes_.emplace(entry.substr(0, length), index);  // the first entry keeps it
}

void UnknownTagRegistry::clear() {
  texts_.clear();
  exact_.clear();
  prefixes_.clear();
  prefixesBuilt_ = false;
}

}  // namespace icaddlint
