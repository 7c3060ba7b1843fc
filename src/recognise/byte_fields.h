#pragma once

// Little-endian field readers over a file's bytes, for the recogniser's
// structure checks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace icaddlint::autorec {

using Bytes = std::span<const unsigned char>;

// Field readers for little-endian structures. A field that reaches past the
// end of the buffer reads as 0 (or as an empty text), so a truncated
// structure simply fails the checks made on it.

inline bool hasBytes(Bytes bytes, std::size_t at, std::size_t count) {
  return at <= bytes.size() && bytes.size() - at >= count;
}

inline std::uint32_t le16(Bytes bytes, std::size_t at) {
  if (!hasBytes(bytes, at, 2)) return 0;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
}

inline std::uint32_t le32(Bytes bytes, std::size_t at) {
  if (!hasBytes(bytes, at, 4)) return 0;
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

inline std::string_view textAt(Bytes bytes, std::size_t at, std::size_t count) {
  if (!hasBytes(bytes, at, count)) return {};
  return {reinterpret_cast<const char*>(bytes.data() + at), count};
}

inline bool startsWith(Bytes bytes, std::string_view prefix) {
  return textAt(bytes, 0, prefix.size()) == prefix;
}

}  // namespace icaddlint::autorec
