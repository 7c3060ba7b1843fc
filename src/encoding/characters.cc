/*
 * Looks characters up in sorted tables for their entity, name or composed form, and writes code
 * points in hexadecimal. The lookups share one binary search, and a character without an entity
 * falls back to a numeric reference.
 */
#include "encoding/characters.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "encoding/tables.h"

namespace icaddlint {
namespace {

// The table must be in ascending order of key(), or the binary search misses entries. Null means
// the key is absent.
template <typename Entry, typename Key>
const Entry* find(std::span<const Entry> table, Key key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Entry& entry, Key k) { return entry.key() < k; });
  if (it == table.end() || it->key() != key) return nullptr;
  return &*it;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends at least four hexadecimal digits of the code point; returns the end.
char* writeHex(char32_t codePoint, char* out) {
  // U+20AC stays at four digits, while 0x1F600 shifted right by 16 leaves 1 and so takes five. The
  // caller needs room for eight; no terminating zero is written.
  int digits = 4;
  while (digits < 8 && (codePoint >> (4 * digits)) != 0) ++digits;
  for (int i = digits - 1; i >= 0; --i) *out++ = kHexDigits[(codePoint >> (4 * i)) & 0xF];
  return out;
}

}  // namespace

std::string_view entityReference(char32_t codePoint) {
  const EntityEntry* entry = find(entityTable(), codePoint);
  return entry == nullptr ? std::string_view() : std::string_view(entry->replacement);
}

ReplacementText replacementText(char32_t codePoint) {
  ReplacementText result;
  std::string_view entity = entityReference(codePoint);
  // An entity too long for the buffer is not cut short: the numeric form is used, which takes at
  // most 12 of the 16 bytes.
  if (!entity.empty() && entity.size() <= result.text_.size()) {
    std::memcpy(result.text_.data(), entity.data(), entity.size());
    result.size_ = entity.size();
    result.entity_ = true;
    return result;
  }
  char* out = result.text_.data();
  *out++ = '&';
  *out++ = '#';
  *out++ = 'x';
  out = writeHex(codePoint, out);
  *out++ = ';';
  result.size_ = static_cast<std::size_t>(out - result.text_.data());
  return result;
}

std::string codePointLabel(char32_t codePoint) {
  // "U+" and eight digits fill at most 10 of the 12 bytes.
  char text[12] = {'U', '+'};
  char* end = writeHex(codePoint, text + 2);
  return std::string(text, end);
}

std::string_view unicodeName(char32_t codePoint) {
  const NameEntry* entry = find(unicodeNameTable(), codePoint);
  return entry == nullptr ? std::string_view() : std::string_view(entry->name);
}

std::optional<char32_t> composeLatin(char32_t base, char32_t mark) {
  // Built only so that its key() is made the same way as those of the table; the 0 stands in the
  // place of the result.
  const CompositionEntry probe{base, mark, 0};
  const CompositionEntry* entry = find(latinCompositionTable(), probe.key());
  if (entry == nullptr) return std::nullopt;
  return entry->composed;
}

}  // namespace icaddlint
