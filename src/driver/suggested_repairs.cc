// The edits a fix run would make, for the HTML page of a check run.
#include <algorithm>

#include "driver/file_run.h"
#include "driver/run_sequence.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint {

namespace {

// The copy is not wanted, only the record of its edits.
class DiscardingOutputStream : public OutputStream {
 public:
  DiscardingOutputStream() : OutputStream(false) {}

 protected:
  Status sink(const char*, std::size_t, std::string&) override { return Status::kOk; }
};

}  // namespace

FileReport suggestRepairs(std::string_view stream, const RunSettings& settings) {
  RunSettings least = settings;
  least.leastRepair = true;
  least.globalReplace = false;  // stream is the text the check read, already rewritten
  ViewInputSource input(stream);
  DiscardingOutputStream copy;
  FileReport repairs = runForTools(least, input, &copy);
  // The check's own findings are in the report beside; only the edits are kept.
  repairs.findings.erase(std::remove_if(repairs.findings.begin(), repairs.findings.end(),
                                        [](const Finding& finding) { return !isRepair(finding.rule); }),
                         repairs.findings.end());
  repairs.census.clear();
  return repairs;
}

}  // namespace icaddlint
