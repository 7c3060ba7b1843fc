#pragma once

// Characters that are not ASCII as an ICADD text writes them: their entities,
// names and the compositions of Latin letters.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace icaddlint {

// What stands in an ICADD text for a character that is not ASCII.

// The character's entity reference, such as "&eacute;", or empty when the
// character has none.
std::string_view entityReference(char32_t codePoint);

// The text written for a character: its entity reference, or with none a
// hexadecimal numeric character reference, "&#x20AC;".
class ReplacementText {
 public:
  std::string_view view() const { return {text_.data(), size_}; }
  bool isEntity() const { return entity_; }

 private:
  friend ReplacementText replacementText(char32_t codePoint);
  std::array<char, 16> text_{};  // entities take up to 10, numeric references 12
  std::size_t size_ = 0;
  bool entity_ = false;
};
ReplacementText replacementText(char32_t codePoint);

// "U+20AC": at least four upper-case hexadecimal digits.
std::string codePointLabel(char32_t codePoint);

// The character's Unicode name, "EURO SIGN", for the Latin, Greek, Cyrillic,
// punctuation and symbol blocks; empty elsewhere.
std::string_view unicodeName(char32_t codePoint);

// The precomposed Latin letter that a letter followed by a combining mark
// stands for (e and U+0301 give U+00E9), if there is one. A letter with two
// marks composes in two steps, the first mark first.
std::optional<char32_t> composeLatin(char32_t base, char32_t mark);

}  // namespace icaddlint
