#pragma once

// The options of a run as the command line gives them: the core's settings,
// whether a target is written, and the encodings named, which are settled
// into the settings' one encoding in one place.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "encoding/source_encoding.h"

namespace icaddlint {

// The encodings a command line names, in any order and form (/h, /m, /u,
// /w, --encoding=NAME), kept until they are settled into one.
struct NamedEncodings {
  uint8_t mask = 0;    // bit n: SourceEncoding n was named
  bool bytes = false;  // --encoding=bytes
  void add(SourceEncoding encoding) {
    mask = static_cast<uint8_t>(mask | 1u << static_cast<unsigned>(encoding));
  }
  bool has(SourceEncoding encoding) const { return (mask >> static_cast<unsigned>(encoding) & 1u) != 0; }
  bool any() const { return mask != 0 || bytes; }
};

struct RunOptions {
  bool fixMode = false;  // /f: a target is written
  RunSettings settings;
  NamedEncodings named;
  // --encoding=auto, the modern form's default: the run guesses the
  // encoding from the source's first bytes and sets settings.encoding.
  bool detectEncoding = false;
  // Arguments, the program name included, less one for every option found.
  int32_t positionalCount = 0;

  // Whether no encoding was given, so that the modern form guesses it.
  bool guessesEncoding() const { return !named.any(); }
};

// The options of the slash form, which both command lines take: the letter,
// the modern option that means the same (or none), and what it sets.
struct SlashOption {
  char letter;
  const char* longName;
  bool RunSettings::*flag;  // null for /f and the encodings
  SourceEncoding encoding;  // kNone but for the encodings
};
extern const SlashOption kSlashOptions[9];
void applySlashOption(const SlashOption& option, RunOptions& options);

// Only an argument made of nothing but groups of a slash and one character
// ("/f", "/f/g", "/F") is scanned for options, so paths never set any.
bool isOptionGroup(std::string_view arg);
// The classic form's options, their encodings settled.
RunOptions scanOptions(const std::vector<std::string>& args);

// Empty, or the usage error of options that ask for two different
// encodings, naming both. /h with /m is none: /m wins, as it always has.
std::string encodingConflict(const RunOptions& options);
// Makes the encodings named the one the settings read with: /m over /h,
// the classic tables over today's encodings, and of those the first in the
// order of the table. The only place that rule is applied.
void settleEncoding(RunOptions& options);

}  // namespace icaddlint
