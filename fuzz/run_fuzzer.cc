// A whole check or fix run in memory. The first byte chooses the options
// (the encoding among them), the rest is the source. Besides a few things
// every run must keep, the fast passes must give what the plain reference
// passes give, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "driver/run_sequence.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "reference/reference_passes.h"

namespace {

using icaddlint::RunOptions;

RunOptions optionsFrom(unsigned char bits) {
  RunOptions options;
  options.fixMode = (bits & 0x01) != 0;
  options.settings.keepAttributes = (bits & 0x02) != 0;
  options.settings.softReturns = (bits & 0x04) != 0;
  options.settings.insertParagraphs = (bits & 0x08) != 0;
  if ((bits & 0x10) != 0) options.named.add(icaddlint::SourceEncoding::kMac);
  if ((bits & 0x20) != 0) options.named.add(icaddlint::SourceEncoding::kCp437);
  // The two high bits choose one of today's encodings in place of the
  // classic tables; Latin-1 shares Windows-1252's path but for its table.
  if ((bits & 0xC0) != 0) {
    options.named = {};
    switch (bits >> 6) {
      case 1:
        options.named.add(icaddlint::SourceEncoding::kUtf8);
        break;
      case 2:
        options.named.add(icaddlint::SourceEncoding::kWindows1252);
        break;
      default:
        options.named.add(icaddlint::SourceEncoding::kUtf16);
        break;
    }
  }
  icaddlint::settleEncoding(options);
  return options;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "run_fuzzer: %s\n", what);
  std::abort();
}

// Both streams turn every line feed into CR LF, so a bare one means
// something went around the line-end translation.
bool everyLineFeedHasItsReturn(std::string_view text) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    if (at == 0 || text[at - 1] != '\r') return false;
  return true;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Result {
  std::int64_t errors = 0;
  std::string report;
  std::string target;
};

Result runWith(const RunOptions& options, std::string_view bytes, const icaddlint::Passes& passes) {
  icaddlint::MemoryInputSource source{std::string(bytes)};
  icaddlint::StringOutputStream report;
  icaddlint::StringOutputStream target;
  Result result;
  result.errors =
      icaddlint::runClassic(options.settings, source, report, options.fixMode ? &target : nullptr, passes);
  result.report = report.contents();
  result.target = target.contents();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  RunOptions options = optionsFrom(data[0]);
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Result fast = runWith(options, bytes, icaddlint::kPasses);

  require(fast.errors >= 0, "negative error count");
  std::string total = "\r\n\r\n **** TOTAL ERRORS DETECTED = " + std::to_string(fast.errors) + "\r\n";
  require(endsWith(fast.report, total), "the report does not end with the grand total of the run");
  require(everyLineFeedHasItsReturn(fast.report), "a line feed without CR in the report");
  if (options.fixMode) {
    require(fast.report.find("Making a Second Pass") == std::string::npos, "a second pass in a fix run");
    require(everyLineFeedHasItsReturn(fast.target), "a line feed without CR in the target");
  } else {
    require(fast.target.empty(), "a check run wrote a target");
  }

  const icaddlint::Passes plainPasses{icaddlint::reference::firstPass, icaddlint::reference::secondPass,
                                      icaddlint::reference::firstPass};
  Result plain = runWith(options, bytes, plainPasses);
  require(fast.errors == plain.errors, "the fast passes count differently from the plain ones");
  require(fast.report == plain.report, "the fast passes report differently from the plain ones");
  require(fast.target == plain.target, "the fast passes repair differently from the plain ones");
  return 0;
}
