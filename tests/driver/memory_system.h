#pragma once

#include <string>

#include "platform/memory_system.h"

namespace icaddlint::testing {

// A classifier that gives every file one format number.
class FixedFormatClassifier : public FormatClassifier {
 public:
  int format = 0;
  int formatNumber(const std::string&) override { return format; }
};

// The world of files in memory, with the format number of its files chosen
// by the test.
class MemorySystem : public icaddlint::MemorySystem {
 public:
  MemorySystem() { useClassifier(classifier); }
  MemorySystem(const MemorySystem&) = delete;
  MemorySystem& operator=(const MemorySystem&) = delete;

  FixedFormatClassifier classifier;
};

}  // namespace icaddlint::testing
