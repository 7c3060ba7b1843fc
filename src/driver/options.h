#pragma once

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
  // Arguments, the program name included, less one for every option found.
  int32_t positionalCount = 0;

  // What the run itself is to know; whether it fixes is known by its target.
  RunSettings settings() const {
    return {globalReplace, softReturns, keepAttributes, insertParagraphs, macHighBit, pcHighBit};
  }
};

// Only an argument made of nothing but groups of a slash and one character
// ("/f", "/f/g", "/F") is scanned for options, so paths never set any.
bool isOptionGroup(std::string_view arg);
RunOptions scanOptions(const std::vector<std::string>& args);

}  // namespace icaddlint
