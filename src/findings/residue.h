#pragma once

// The characters that rarely stand in plain text but often remain of other
// markup (markup-residue), with the names both reports give them.

namespace icaddlint {

struct ResidueCharacter {
  char code;
  const char* name;
};

// In the order the reports list them.
inline constexpr ResidueCharacter kResidueCharacters[] = {
    {'=', "equal sign (=)"}, {'@', "at sign (@)"},      {'\\', "back slash (\\)"}, {'^', "caret (^)"},
    {'_', "underbar (_)"},   {'`', "grave accent (`)"}, {'|', "vertical bar (|)"}, {'~', "tilde (~)"},
    {'{', "open brace ({)"}, {'}', "close brace (})"},
};

// The name of a residue character; null for any other.
constexpr const char* residueName(int code) {
  for (const ResidueCharacter& residue : kResidueCharacters)
    if (residue.code == code) return residue.name;
  return nullptr;
}

constexpr bool isResidue(int code) { return residueName(code) != nullptr; }

}  // namespace icaddlint
