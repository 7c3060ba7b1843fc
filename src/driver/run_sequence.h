#pragma once

// One source through the passes and every section of the report: the classic
// run, and the same for the formats for tools.

#include <array>
#include <cstdint>
#include <optional>

#include "findings/file_report.h"
#include "findings/occurrence_log.h"
#include "findings/rule_filter.h"
#include "findings/sink.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "scan/first_pass.h"
#include "scan/second_pass.h"

namespace icaddlint {

// The two reading passes of a run. Tests put plain ones in their place to
// show that the fast ones give the same result.
// The pass that learns, before a fix pass, which start tags their own end
// tags close needs only the tags: any pass that applies the tag-pattern
// rules as a check run does will do.
struct Passes {
  void (*firstPass)(PassContext&);
  void (*secondPass)(PassContext&);
  void (*tagPatternPass)(PassContext&);
};
inline constexpr Passes kPasses{runFirstPass, runSecondPass, runTagPatternPass};

// What a fix run tells beyond its findings.
struct RepairSummary {
  // The first tag that held text in the source and holds none in the copy.
  std::optional<Finding> emptiedTag;
  // The first text of the source the copy lacks, taken for a tag.
  std::optional<Finding> lostText;
  // A repair by the fewest edits checks its source for the report: what
  // that check found, by rule, none switched off; what the source had.
  std::optional<std::array<int64_t, kRuleCount>> sourceFindings;
};

// One source through the passes and every section, its findings to sink in
// the order of the classic report. Given a target, the run is a fix run
// and writes the repaired copy there. With log, every occurrence of a
// counted character or tag is noted too. With facts, what the reading
// showed about UTF-8 is put there. Gives back the count of the errors the
// classic report counts; the sink has the modern form's counts.
int64_t runSource(const RunSettings& settings, InputSource& source, FindingSink& sink, OutputStream* target,
                  OccurrenceLog* log = nullptr, const Passes& passes = kPasses, SourceFacts* facts = nullptr,
                  RepairSummary* repairs = nullptr);

// The same, with every occurrence located in the source, for the formats
// for tools; the name is left to the caller. Given disabled, the findings
// of the rules it switches off are left out, the census keeping its lines.
FileReport runForTools(const RunSettings& settings, InputSource& source, OutputStream* target,
                       const Passes& passes = kPasses, RepairSummary* repairs = nullptr,
                       const DisabledRules* disabled = nullptr);

// The same, with the classic report written to report.
int64_t runClassic(const RunSettings& settings, InputSource& source, OutputStream& report,
                   OutputStream* target, const Passes& passes = kPasses, SourceFacts* facts = nullptr,
                   RepairSummary* repairs = nullptr);

}  // namespace icaddlint
