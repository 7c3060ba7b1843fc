/*
 * Lists how often each tag occurred: first the unknown ones, each an error, then the legal ones,
 * and last some advice if there were unknown tags. Names come from the registry or the tag table
 * and counts from the census, with the tag code linking the two.
 */
#include "report/tag_census.h"

namespace icaddlint {

namespace {

void writeText(OutputStream& report, const char* text) {
  for (; *text != '\0'; ++text) report.print("%c", *text);
}

void writeUnknownTags(OutputStream& report, const TagCensus& census,
                      const UnknownTagRegistry& registry, int32_t& errorCount) {
  // Entry k of the registry is counted under code kUnknownTagBase + k, so both must number the
  // tags alike. A tag adds one error however often it occurs.
  for (std::size_t k = 0; k < registry.size(); ++k) {
    report.print("\n");
    report.print("*** Not legal ");
    ++errorCount;
    report.print("Tag ");
    for (char c : registry.text(k)) report.print("%c", c);
    report.print(" occurs %i times", census.count(kUnknownTagBase + static_cast<TagCode>(k)));
  }
}

void writeLegalTags(OutputStream& report, const TagCensus& census) {
  for (TagCode code = 0; code < kEndTagOffset; ++code) {
    if (census.count(code) != 0) {
      report.print("\nLegal Tag ");
      writeText(report, TagTable[code].name);
      report.print(" occurs %i times", census.count(code));
    }
    if (census.count(code + kEndTagOffset) != 0) {
      report.print("\nLegal Tag </");
      // An end tag shares its start tag's table entry, kEndTagOffset codes lower. The name's first
      // character is skipped because the opening printed above replaces it.
      writeText(report, TagTable[code].name + 1);
      report.print(" occurs %i times", census.count(code + kEndTagOffset));
    }
  }
}

}  // namespace

void writeTagCensus(OutputStream& report, const TagCensus& census,
                    const UnknownTagRegistry& registry, int32_t& errorCount) {
  report.print("\n\n---------------      Tag Census       ---------------");
  writeUnknownTags(report, census, registry, errorCount);
  writeLegalTags(report, census);
  if (registry.size() == 0) return;
  report.print("\n\n**** You can get rid of illegal tags by fixing the file");
  report.print("\nusing the /g option. You probably will have to modify IMPROVE.RUL");
  report.print("\nto change some tags and to strip out other tags. See the documentation");
  report.print("\nfor further guidance.");
}

}  // namespace icaddlint
