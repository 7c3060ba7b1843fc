/*
 * Writes a whole report as one SARIF log, in a single pass straight through a JsonWriter.
 * renderSarif opens the run and has the rule table, the invocation, the artifacts and the results
 * written in turn. The parts refer to one another by position: a file's index is its place in
 * document.files and a rule's index is its enum value, so the tables must keep exactly those
 * orders. Every helper closes what it opens, which lets callers put them one after another inside
 * an open object or array.
 */
#include "encoding/source_encoding.h"
#include "findings/fingerprint.h"
#include "render/explanation.h"
#include "render/json_writer.h"
#include "render/messages.h"
#include "render/renderers.h"
#include "render/text.h"
#include "version.h"

namespace icaddlint {

namespace {

constexpr const char* kSarifSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// Text goes inside an object because SARIF wants a message object, not a bare string. The key can
// be changed since a fix calls the same object its description.
void message(JsonWriter& json, const std::string& text, const char* key = "message") {
  json.key(key);
  json.beginObject(true);
  json.string("text", text);
  json.endObject();
}

// A name as given is relative to the folder the run started in, which
// SARIF calls %SRCROOT%; "./" in front of it says nothing and is left off,
// so that the paths of "-r ." are those code scanning knows.
std::string relativeName(std::string_view name) {
  // Repeats for stacked prefixes: ".//./a.txt" loses "./" and the spare slash, then "./" again,
  // and gives "a.txt". The size test leaves a bare "./" as it is.
  while (name.size() > 2 && name[0] == '.' && name[1] == '/') {
    // Slashes after the removed "./" must go too, or ".//a.txt" would become "/a.txt", which reads
    // as an absolute path.
    name.remove_prefix(2);
    while (!name.empty() && name[0] == '/') name.remove_prefix(1);
  }
  return std::string(name);
}

// An absolute name gets a complete URI and no base; other names are given relative to %SRCROOT%.
// Artifacts and locations both come through here, so a file has the same URI wherever the log
// names it.
void uriMembers(JsonWriter& json, const FileReport& file) {
  if (!file.name.empty() && file.name[0] == '/') {
    json.string("uri", fileUri(file.name));
  } else {
    json.string("uri", fileUri(relativeName(file.name)));
    json.string("uriBaseId", "%SRCROOT%");
  }
}

// The index must be the file's position in document.files, because writeArtifacts lists the files
// in that order.
void artifactLocation(JsonWriter& json, const FileReport& file, std::size_t index) {
  json.key("artifactLocation");
  json.beginObject(true);
  uriMembers(json, file);
  json.number("index", static_cast<int64_t>(index));
  json.endObject();
}

// A region covers what a finding names (a tag from its "<" through its
// ">", a character, the bytes of an ill-formed sequence), in text and in
// bytes, which agree. A whole-file place is given line 1, as viewers want
// a region to show; a place the locator missed keeps the classic line, and
// its region is that line.
void physicalLocation(JsonWriter& json, const FileReport& file, std::size_t index, const Place& place) {
  json.key("physicalLocation");
  json.beginObject();
  artifactLocation(json, file, index);
  EditorPlace at = editorPlace(place);
  json.key("region");
  json.beginObject(true);
  json.number("startLine", at.line);
  // Without a column only startLine is written, which in SARIF means the whole line.
  if (!place.wholeFile() && at.column > 0) {
    json.number("startColumn", at.column);
    // Both end line and end column are needed for a range; otherwise the region is one character
    // wide. SARIF's endColumn lies just past the region, so a lone character at column 7 ends at
    // 8. An omitted endLine means the same line as the start.
    bool ranged = place.sourceEndLine > 0 && place.sourceEndColumn > 0;
    if (ranged && place.sourceEndLine != at.line) json.number("endLine", place.sourceEndLine);
    json.number("endColumn", ranged ? place.sourceEndColumn : at.column + 1);
    if (place.sourceOffset >= 0) {
      json.number("byteOffset", place.sourceOffset);
      // The end offset is exclusive: 120 to 125 gives 5 bytes. An end before the start counts as
      // no known end, and the length is then 1.
      json.number("byteLength", place.sourceEndOffset >= place.sourceOffset
                                    ? place.sourceEndOffset - place.sourceOffset
                                    : 1);
    }
  }
  json.endObject();
  json.endObject();
}

// The part of the report a rule belongs to, as code scanning's filters
// show it.
const char* ruleTag(Rule rule) {
  // The tests go from the highest range of the enum down, so each one catches only what those
  // above it left. They rely on the order of the Rule values: a rule added between two of these
  // bounds takes the tag of the range it lands in. Repairs are asked for first, ahead of the
  // ranges.
  if (isRepair(rule)) return "repair";
  if (rule >= Rule::kByteOrderMarkAtStart) return "encoding";
  if (rule >= Rule::kUnknownTag) return "tag-census";
  if (rule >= Rule::kShortLines) return "character-usage";
  return "tag-pattern";
}

void writeRule(JsonWriter& json, Rule rule) {
  const RuleInfo& info = ruleInfo(rule);
  json.beginObject();
  json.string("id", info.id);
  json.key("shortDescription");
  json.beginObject(true);
  json.string("text", info.description);
  json.endObject();
  json.key("fullDescription");
  json.beginObject(true);
  json.string("text", explanationSummary(rule));
  json.endObject();
  json.key("help");
  json.beginObject();
  json.string("text", explanationText(rule));
  json.string("markdown", explanationMarkdown(rule));
  json.endObject();
  json.key("defaultConfiguration");
  json.beginObject(true);
  // This is the rule's default level; each result also states the level of its own finding.
  json.string("level", severityName(info.severity()));
  json.endObject();
  json.key("properties");
  json.beginObject(true);
  json.key("tags");
  json.beginArray(true);
  json.string(ruleTag(rule));
  json.endArray();
  json.endObject();
  json.endObject();
}

void writeDriver(JsonWriter& json, const ReportDocument& document) {
  json.key("tool");
  json.beginObject();
  json.key("driver");
  json.beginObject();
  json.string("name", document.toolName);
  json.string("version", document.toolVersion);
  json.string("semanticVersion", document.toolVersion);
  json.string("informationUri", kInformationUri);
  json.key("rules");
  json.beginArray();
  // All rules are written, whether or not they found anything, so that position r in the table is
  // rule r. ruleIndex in the results and the index of associatedRule depend on this.
  for (int rule = 0; rule < kRuleCount; ++rule) writeRule(json, static_cast<Rule>(rule));
  json.endArray();
  json.endObject();
  json.endObject();
}

// A repair that inserts or removes text at located places of the source,
// as a fix a viewer can show or apply.
void writeFix(JsonWriter& json, const FileReport& file, std::size_t index, const Finding& finding,
              const std::string& text) {
  // For a repair, related is not a second place to show but the last byte to delete. When it is a
  // whole-file place, nothing is deleted and the repair is an insertion.
  bool deletion = !finding.related.wholeFile();
  const Place& first = finding.place;
  // Returns before any key is written, so a repair without usable offsets leaves its result valid,
  // just without fixes.
  if (first.sourceOffset < 0 || (deletion && finding.related.sourceOffset < first.sourceOffset)) return;
  json.key("fixes");
  json.beginArray();
  json.beginObject();
  message(json, text, "description");
  json.key("artifactChanges");
  json.beginArray();
  json.beginObject();
  artifactLocation(json, file, index);
  json.key("replacements");
  json.beginArray();
  json.beginObject();
  json.key("deletedRegion");
  json.beginObject(true);
  json.number("byteOffset", first.sourceOffset);
  // Both ends of a deletion are included, hence the 1 added: bytes 40 through 44 make a length of
  // 5. An insertion has length 0 and goes in front of the byte at the offset. sourceEditOf in
  // repair_edits.cc reckons the same way.
  json.number("byteLength", deletion ? finding.related.sourceOffset - first.sourceOffset + 1 : 0);
  json.endObject();
  // A character of the text written as its entity is replaced, not removed.
  if (!deletion || finding.rule == Rule::kRepairTextEscaped) {
    json.key("insertedContent");
    json.beginObject(true);
    json.string("text", finding.text);
    json.endObject();
  }
  json.endObject();
  json.endArray();
  json.endObject();
  json.endArray();
  json.endObject();
  json.endArray();
}

// Writes one result for one place. Only the location, fingerprint and baseline state follow that
// place; the message, level, fix and related location come from the finding and are the same for
// all its occurrences.
void writeResult(JsonWriter& json, const FileReport& file, std::size_t index, const Finding& finding,
                 const std::string& text, const Place& place, bool withBaseline) {
  json.beginObject();
  json.string("ruleId", ruleInfo(finding.rule).id);
  json.number("ruleIndex", static_cast<int64_t>(finding.rule));
  json.string("level", severityName(finding.severity()));
  message(json, text);
  json.key("locations");
  json.beginArray();
  json.beginObject();
  physicalLocation(json, file, index, place);
  json.endObject();
  json.endArray();
  // A fingerprint of 0 means there is none, and the member is left out.
  if (place.fingerprint != 0) {
    json.key("partialFingerprints");
    json.beginObject(true);
    json.string("icaddlint/v1", fingerprintText(place.fingerprint));
    json.endObject();
  }
  // The state is taken from the place, so two occurrences of one finding can differ, one
  // "unchanged" and the other "new".
  if (withBaseline) json.string("baselineState", place.inBaseline ? "unchanged" : "new");
  // A repair's related place is the end of its deletion, already used by the fix, so it must not
  // appear as a related location as well.
  if (isRepair(finding.rule)) {
    writeFix(json, file, index, finding, text);
  } else if (!finding.related.wholeFile()) {
    json.key("relatedLocations");
    json.beginArray();
    json.beginObject();
    json.number("id", 1);
    physicalLocation(json, file, index, finding.related);
    message(json, relatedPlaceMessage(finding));
    json.endObject();
    json.endArray();
  }
  json.endObject();
}

void writeResults(JsonWriter& json, const ReportDocument& document) {
  json.key("results");
  json.beginArray();
  for (std::size_t index = 0; index < document.files.size(); ++index) {
    const FileReport& file = document.files[index];
    for (const Finding& finding : file.findings) {
      std::string text = findingMessage(finding);
      // A finding without listed occurrences gives one result at its own place. With three listed
      // it gives three, all with the same text, and its own place gets no separate result.
      if (finding.occurrences.empty())
        writeResult(json, file, index, finding, text, finding.place, document.withBaseline);
      for (const Place& place : finding.occurrences)
        writeResult(json, file, index, finding, text, place, document.withBaseline);
    }
  }
  json.endArray();
}

// rule is null when the notice concerns the file itself, such as a failure; the notice then has no
// associatedRule. The pointer is used only during the call.
void notification(JsonWriter& json, const FileReport& file, std::size_t index, Severity level,
                  const std::string& text, const Rule* rule) {
  json.beginObject();
  json.string("level", severityName(level));
  message(json, text);
  json.key("locations");
  json.beginArray();
  json.beginObject();
  physicalLocation(json, file, index, Place{});
  json.endObject();
  json.endArray();
  if (rule != nullptr) {
    json.key("associatedRule");
    json.beginObject(true);
    json.string("id", ruleInfo(*rule).id);
    json.number("index", static_cast<int64_t>(*rule));
    json.endObject();
  }
  json.endObject();
}

// What the results do not show: files that could not be done, and the
// occurrences and findings counted past the listing limit.
void writeInvocation(JsonWriter& json, const ReportDocument& document) {
  bool successful = true;
  // One file that failed makes the whole run unsuccessful. Findings, however severe, do not.
  for (const FileReport& file : document.files) successful = successful && file.failure.empty();
  json.key("invocations");
  json.beginArray();
  json.beginObject();
  json.boolean("executionSuccessful", successful);
  json.key("toolExecutionNotifications");
  json.beginArray();
  for (std::size_t index = 0; index < document.files.size(); ++index) {
    const FileReport& file = document.files[index];
    if (!file.failure.empty()) notification(json, file, index, Severity::kError, file.failure, nullptr);
    for (const Finding& finding : file.findings) {
      // Counts of occurrences belong to a finding, while the counts of whole findings further down
      // belong to a rule within the file. Both get a notice only when above zero.
      if (finding.occurrencesNotListed <= 0) continue;
      notification(json, file, index, Severity::kNote,
                   occurrencesNotListedMessage(finding.occurrencesNotListed), &finding.rule);
    }
    for (int r = 0; r < kRuleCount; ++r) {
      // notListed is indexed by the rule's enum value, which is why r can be cast back to the
      // Rule.
      int64_t count = file.notListed[static_cast<std::size_t>(r)];
      if (count <= 0) continue;
      Rule rule = static_cast<Rule>(r);
      notification(json, file, index, Severity::kNote, findingsNotListedMessage(count), &rule);
    }
  }
  json.endArray();
  json.endObject();
  json.endArray();
}

// SARIF names encodings as IANA does.
const char* sarifEncodingName(SourceEncoding encoding) {
  // There is no default case, so compilers that check switches over enums can point out an
  // encoding added without a name. kNone falls through to the empty string.
  switch (encoding) {
    case SourceEncoding::kUtf8:
      return "UTF-8";
    case SourceEncoding::kWindows1252:
      return "windows-1252";
    case SourceEncoding::kLatin1:
      return "ISO-8859-1";
    case SourceEncoding::kUtf16:
      return "UTF-16";
    case SourceEncoding::kCp437:
      return "IBM437";
    case SourceEncoding::kMac:
      return "macintosh";
    case SourceEncoding::kNone:
      break;
  }
  return "";
}

// Every file gets an entry, even one that failed. Skipping one would shift the files after it away
// from the indexes used in the locations.
void writeArtifacts(JsonWriter& json, const ReportDocument& document) {
  json.key("artifacts");
  json.beginArray();
  for (const FileReport& file : document.files) {
    json.beginObject();
    json.key("location");
    json.beginObject(true);
    uriMembers(json, file);
    json.endObject();
    json.key("roles");
    json.beginArray(true);
    json.string("analysisTarget");
    json.endArray();
    // The encoding the file was read with; a file read as bytes has none.
    SourceEncoding encoding = file.settings.encoding;
    if (decodesSource(encoding)) json.string("encoding", sarifEncodingName(encoding));
    json.key("properties");
    json.beginObject(true);
    json.boolean("encodingDetected", file.settings.encodingDetected);
    json.endObject();
    json.endObject();
  }
  json.endArray();
}

}  // namespace

void renderSarif(const ReportDocument& document, OutputStream& out) {
  JsonWriter json(out);
  json.beginObject();
  json.string("$schema", kSarifSchema);
  json.string("version", "2.1.0");
  json.key("runs");
  json.beginArray();
  json.beginObject();
  writeDriver(json, document);
  writeInvocation(json, document);
  // %SRCROOT% is given a value only when the base directory is an absolute path. Otherwise the
  // relative URIs keep naming the base and whoever reads the log has to supply it.
  if (!document.baseDirectory.empty() && document.baseDirectory[0] == '/') {
    json.key("originalUriBaseIds");
    json.beginObject();
    json.key("%SRCROOT%");
    json.beginObject(true);
    std::string base = document.baseDirectory;
    // The closing slash matters when URIs are resolved: against "/work/src" the name "a.txt" would
    // become "/work/a.txt", against "/work/src/" it becomes "/work/src/a.txt".
    if (base.back() != '/') base += '/';
    json.string("uri", fileUri(base));
    json.endObject();
    json.endObject();
  }
  writeArtifacts(json, document);
  writeResults(json, document);
  // Tells viewers the unit of startColumn and endColumn: code points, not UTF-16 units, which
  // differ on a line with characters beyond U+FFFF.
  json.string("columnKind", "unicodeCodePoints");
  json.endObject();
  json.endArray();
  json.endObject();
  json.finish();
}

}  // namespace icaddlint
