/*
 * Copies a view's bytes out in blocks, and gathers the rest of a source into one string.
 */
#include "platform/input_source.h"

#include <algorithm>
#include <cstring>

namespace icaddlint {

std::size_t ViewInputSource::read(unsigned char* buffer, std::size_t capacity) {
  // offset_ never passes the view's size, so this cannot wrap; at the end it gives 0.
  std::size_t count = std::min(capacity, bytes_.size() - offset_);
  if (count != 0) std::memcpy(buffer, bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

std::string readRest(InputSource& input) {
  std::string bytes;
  unsigned char block[1 << 16];
  for (std::size_t got; (got = input.read(block, sizeof block)) > 0;)
    bytes.append(reinterpret_cast<const char*>(block), got);
  return bytes;
}

}  // namespace icaddlint
