#pragma once

// The options of a run as the command line gives them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "findings/file_report.h"

namespace icaddlint {

struct RunOptions {
  bool fixMode = false;           // /f
  bool globalReplace = false;     // /g
  bool softReturns = false;       // /c
  bool keepAttributes = false;    // /a
  bool insertParagraphs = false;  // /p
  bool macHighBit = false;        // /m
  bool pcHighBit = false;         // /h
  bool utf8 = false;              // /u, --encoding=utf-8
  bool windows1252 = false;       // /w, --encoding=windows-1252
  bool latin1 = false;            // --encoding=latin-1
  bool utf16 = false;             // --encoding=utf-16
  bool leastRepair = false;       // --repair=least (the modern --fix)
  // --encoding=auto, the modern form's default: the run guesses the
  // encoding from the source's first bytes and sets one of the above.
  bool detectEncoding = false;
  bool encodingDetected = false;  // the guess set it
  bool readBytes = false;         // --encoding=bytes
  // Arguments, the program name included, less one for every option found.
  int32_t positionalCount = 0;

  // What the run itself is to know; whether it fixes is known by its target.
  // Of several encodings (a usage error, see encodingConflict) the classic
  // tables come first, then the others in the order above.
  RunSettings settings() const {
    return {globalReplace, softReturns, keepAttributes, insertParagraphs, macHighBit, pcHighBit, newEncoding(),
            leastRepair, encodingDetected};
  }
  // Today's encoding asked for, or kNone.
  SourceEncoding newEncoding() const;
  // Whether no encoding was given, so that the modern form guesses it.
  bool guessesEncoding() const {
    return !readBytes && !macHighBit && !pcHighBit && newEncoding() == SourceEncoding::kNone;
  }
};

// Only an argument made of nothing but groups of a slash and one character
// ("/f", "/f/g", "/F") is scanned for options, so paths never set any.
bool isOptionGroup(std::string_view arg);
RunOptions scanOptions(const std::vector<std::string>& args);

// Empty, or the usage error of options that ask for two different
// encodings, naming both. /h with /m is none: /m wins, as it always has.
std::string encodingConflict(const RunOptions& options);

}  // namespace icaddlint
