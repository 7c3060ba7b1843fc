#include "render/formats.h"


namespace icaddlint {

namespace {

constexpr const char* kNames[] = {"text", "gnu", "json", "sarif"};

}  // namespace

bool reportFormatByName(const std::string& name, ReportFormat& format) {
  for (int i = 0; i < 4; ++i) {
    if (name != kNames[i]) continue;
    format = static_cast<ReportFormat>(i);
    return true;
  }
  return false;
}

const char* reportFormatName(ReportFormat format) { return kNames[static_cast<int>(format)]; }

}  // namespace icaddlint
