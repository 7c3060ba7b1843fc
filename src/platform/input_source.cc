/*
 * Copies the next bytes of the view; offset_ never passes its end, so the subtraction cannot wrap.
 */
#include "platform/input_source.h"

#include <algorithm>
#include <cstring>

namespace icaddlint {

std::size_t ViewInputSource::read(unsigned char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, bytes_.size() - offset_);
  if (count != 0) std::memcpy(buffer, bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace icaddlint
