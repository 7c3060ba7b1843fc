#pragma once

#include <string>
#include <vector>

#include "autorec/format_samples.h"

// Small but well-formed files of the kinds that are no text at all: each
// carries its format's signature and the header fields that follow it.
namespace icaddlint::autorec::samples {

struct NonTextSample {
  std::string name;  // also a file name, with the usual extension
  ByteString bytes;
  int format;  // the recogniser's format number
};

std::vector<NonTextSample> nonTextSamples();

}  // namespace icaddlint::autorec::samples
