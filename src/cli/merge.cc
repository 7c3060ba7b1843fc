/*
 * Joins the JSON reports of several shards into one report in the requested format. Each report is
 * parsed and turned back into FileReport objects, which are then sorted by their place in the
 * common list and checked for duplicates. The exit status is worked out from the joined files, and
 * the document is rendered to standard output or to a report file. Faults in the input surface as
 * exceptions from the converters and are caught in one place, before any output is opened.
 */
#include "cli/merge.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "findings/file_report.h"
#include "render/formats.h"
#include "render/text.h"
#include "tags/tag_table.h"
#include "version.h"

namespace icaddlint {

namespace {

using nlohmann::json;

// A shard report that is not what a shard writes.
struct BadReport {
  // Finishes a sentence in the error message, so it is worded as a clause beginning with "it" or
  // "its".
  std::string why;
};

// For keys a report must have. The reference points into object, which has to stay alive while it
// is used.
const json& member(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end()) throw BadReport{std::string("it has no \"") + name + "\""};
  return *found;
}

// For keys a report may leave out; null counts as absent. A value that is no number throws a json
// exception, which mergeShardReports turns into a message.
int64_t numberOr(const json& object, const char* name, int64_t otherwise) {
  auto found = object.find(name);
  return found == object.end() || found->is_null() ? otherwise : found->get<int64_t>();
}

Place placeOf(const json& object) {
  Place place;
  // The defaults mean "not known": 0 for lines and columns, but -1 for the offset, since byte 0 is
  // a real place.
  place.position = numberOr(object, "position", 0);
  place.line = numberOr(object, "classicLine", 0);
  place.sourceLine = numberOr(object, "line", 0);
  place.sourceColumn = numberOr(object, "column", 0);
  place.sourceOffset = numberOr(object, "byteOffset", -1);
  place.sourceEndLine = numberOr(object, "endLine", 0);
  place.sourceEndColumn = numberOr(object, "endColumn", 0);
  // The report gives a length where Place holds an end: offset 100 with length 7 ends at 107.
  // Without both values the end keeps its default.
  if (int64_t length = numberOr(object, "byteLength", -1); length >= 0 && place.sourceOffset >= 0)
    place.sourceEndOffset = place.sourceOffset + length;
  place.sourceDisplayColumn = numberOr(object, "displayColumn", 0);
  place.sourceByteColumn = numberOr(object, "byteColumn", 0);
  if (auto fingerprint = object.find("fingerprint"); fingerprint != object.end())
    place.fingerprint = std::stoull(fingerprint->get<std::string>(), nullptr, 16);
  // Set only when the key is there, so an absent key stays distinct from a false one if the
  // field's default says so.
  if (auto listed = object.find("inBaseline"); listed != object.end()) place.inBaseline = listed->get<bool>();
  return place;
}

// A tag as the report names it ("<para>", "</para>", or the text of one
// that names no tag) back to its code.
TagCode tagCodeOf(const std::string& text) {
  // The table holds only start tags, so an end tag is recognised by building its name: "<para>"
  // without its "<" is "para>", and "</" before it gives "</para>". Its code is the start tag's
  // plus kEndTagOffset.
  for (TagCode code = 0; code < kTagCount; ++code) {
    std::string name = TagTable[code].name;
    if (text == name) return code;
    if (text == "</" + name.substr(1)) return code + kEndTagOffset;
  }
  // Names that are not in the table share this one code, so their differences do not survive in
  // it.
  return kUnknownTagBase;
}

// Rebuilds one finding. Missing optional keys leave the defaults of Finding, while a missing
// required key or an unknown rule rejects the whole report.
Finding findingOf(const json& object) {
  Rule rule;
  std::string id = member(object, "ruleId").get<std::string>();
  if (!ruleById(id, rule))
    throw BadReport{"it names the rule \"" + id + "\", which this version does not have"};
  Finding finding(rule);
  std::string severity = member(object, "severity").get<std::string>();
  // The level is stored only where the report differs from the severity the rule has by itself, as
  // when a configuration changed it.
  if (severity != severityName(finding.severity()))
    finding.level = static_cast<int8_t>(severity == "error"     ? Severity::kError
                                        : severity == "warning" ? Severity::kWarning
                                                                : Severity::kNote);
  // A finding about the whole file has no position. Only its fingerprint and baseline mark are
  // taken over, and the other fields of its place keep their defaults.
  if (!member(object, "wholeFile").get<bool>()) {
    finding.place = placeOf(object);
  } else {
    Place whole = placeOf(object);
    finding.place.fingerprint = whole.fingerprint;
    finding.place.inBaseline = whole.inBaseline;
  }
  if (auto related = object.find("related"); related != object.end()) finding.related = placeOf(*related);
  if (auto tag = object.find("tag"); tag != object.end()) finding.tag = tagCodeOf(tag->get<std::string>());
  if (auto other = object.find("otherTag"); other != object.end())
    finding.other = tagCodeOf(other->get<std::string>());
  finding.character = static_cast<int>(numberOr(object, "character", -1));
  if (auto text = object.find("text"); text != object.end()) finding.text = text->get<std::string>();
  finding.targetOffset = numberOr(object, "targetOffset", -1);
  finding.count = numberOr(object, "count", 0);
  finding.extra = numberOr(object, "extra", 0);
  for (const json& place : member(object, "occurrences")) finding.occurrences.push_back(placeOf(place));
  finding.occurrencesNotListed = numberOr(object, "occurrencesNotListed", 0);
  return finding;
}

// The bytes of a base64 text, as the reports give a name that is not UTF-8.
std::string fromBase64(const std::string& text) {
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int value = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (value < 0) throw BadReport{"its nameBytes \"" + text + "\" is not base64"};
    // Old bits run off the top of the 32 without harm: they were emitted before, and at most 6
    // bits are still waiting when a character is added.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

// Rebuilds the report of one file. The keys read through member() are required, so a report
// without one of them is refused and not joined with gaps.
FileReport fileOf(const json& object) {
  FileReport file;
  file.name = member(object, "name").get<std::string>();
  // The name's own bytes, where "name" could not give them.
  if (auto bytes = object.find("nameBytes"); bytes != object.end())
    file.name = fromBase64(bytes->get<std::string>());
  // The file's place in the list that was cut into shards; -1 where the report gives none. Sorting
  // and the search for duplicates rest on it.
  file.index = numberOr(object, "index", -1);
  file.fixRun = member(object, "fixRun").get<bool>();
  const json& options = member(object, "options");
  file.settings.globalReplace = member(options, "globalReplace").get<bool>();
  file.settings.softReturns = member(options, "softReturns").get<bool>();
  file.settings.keepAttributes = member(options, "keepAttributes").get<bool>();
  file.settings.insertParagraphs = member(options, "paragraphs").get<bool>();
  // A null encoding leaves the setting as it starts out, while a name that is not known is an
  // error.
  if (const json& encoding = member(options, "encoding"); !encoding.is_null()) {
    SourceEncoding named = SourceEncoding::kNone;
    if (!sourceEncodingByName(encoding.get<std::string>(), named))
      throw BadReport{"it names the encoding \"" + encoding.get<std::string>() + "\""};
    file.settings.encoding = named;
  }
  if (auto detected = options.find("encodingDetected"); detected != options.end())
    file.settings.encodingDetected = detected->get<bool>();
  if (auto failure = object.find("failure"); failure != object.end())
    file.failure = failure->get<std::string>();
  for (const json& finding : member(object, "findings")) file.findings.push_back(findingOf(finding));
  // Counts findings that were left out of the list, keyed by rule id in the report and by the
  // rule's number in memory.
  for (const auto& [id, count] : member(object, "notListed").items()) {
    Rule rule;
    if (!ruleById(id, rule))
      throw BadReport{"it names the rule \"" + id + "\", which this version does not have"};
    file.notListed[static_cast<std::size_t>(rule)] = count.get<int64_t>();
  }
  const json& statistics = member(object, "statistics");
  Statistics& counts = file.statistics;
  counts.characters = member(statistics, "characters").get<int64_t>();
  counts.lines = member(statistics, "lines").get<int64_t>();
  counts.longestLine = member(statistics, "longestLine").get<int64_t>();
  counts.enclosedCharacters = member(statistics, "enclosedCharacters").get<int64_t>();
  counts.notEnclosedCharacters = member(statistics, "notEnclosedCharacters").get<int64_t>();
  counts.strayGreaterThan = member(statistics, "strayGreaterThan").get<int64_t>();
  counts.strayAmpersand = member(statistics, "strayAmpersand").get<int64_t>();
  counts.unterminatedTags = member(statistics, "unterminatedTags").get<int64_t>();
  const json& runs = member(statistics, "returnRuns");
  // Stops at the shorter of the two, so neither array is read past its end; entries the report
  // lacks keep their initial value.
  for (std::size_t i = 0; i < counts.returnRuns.size() && i < runs.size(); ++i)
    counts.returnRuns[i] = runs[i].get<int64_t>();
  for (const json& entry : member(object, "census"))
    file.census.push_back({member(entry, "tag").get<std::string>(), member(entry, "count").get<int64_t>(),
                           member(entry, "legal").get<bool>()});
  // The totals are taken from the report and not counted from its findings, because the list may
  // be incomplete, as notListed shows.
  const json& totals = member(object, "totals");
  file.errors = member(totals, "errors").get<int64_t>();
  file.warnings = member(totals, "warnings").get<int64_t>();
  file.notes = member(totals, "notes").get<int64_t>();
  file.classicErrors = numberOr(totals, "classicErrors", 0);
  return file;
}

// Returns false only when the file cannot be opened; the caller then asks the system for the
// reason.
bool readWhole(const std::string& path, System& system, std::string& text) {
  std::unique_ptr<InputSource> input = system.openInput(path);
  if (input == nullptr) return false;
  text = readRest(*input);
  return true;
}

}  // namespace

// Returns the exit status of the run. One unusable report stops the whole merge, so a joined
// report never silently lacks a shard that was named.
int mergeShardReports(const Request& request, System& system) {
  OutputStream& err = system.standardError();
  ReportDocument document;
  // The joined report carries the version of the program that joins, whatever version wrote the
  // shards.
  document.toolVersion = kVersion;
  document.baseDirectory = system.realPath(".");
  for (const std::string& path : request.sources) {
    std::string text;
    if (!readWhole(path, system, text)) {
      std::string why = system.lastFailure();
      err.print("icaddlint: cannot read the shard report %s%s%s; nothing was written.\n",
                printableName(path).c_str(), why.empty() ? "" : ": ", why.c_str());
      return kExitTrouble;
    }
    try {
      // Text that is not JSON throws here. The catch below also covers values of the wrong type
      // met deeper in the converters.
      json shard = json::parse(text);
      // A cheap test that comes before the files are read, so another tool's JSON gets a fitting
      // message and not one about a missing key.
      if (member(member(shard, "tool"), "name") != "icaddlint")
        throw BadReport{"it was not written by icaddlint"};
      for (const json& file : member(shard, "files")) document.files.push_back(fileOf(file));
    } catch (const json::exception& fault) {
      err.print(
          "icaddlint: %s is not a JSON report of icaddlint (%s); give the --format=json reports of the "
          "shards. Nothing was written.\n",
          printableName(path).c_str(), printableName(fault.what()).c_str());
      return kExitTrouble;
    } catch (const BadReport& fault) {
      err.print("icaddlint: %s is not a shard report this version can join: %s. Nothing was written.\n",
                printableName(path).c_str(), printableName(fault.why).c_str());
      return kExitTrouble;
    }
  }
  // The files in the order of the list the shards were cut from.
  std::stable_sort(document.files.begin(), document.files.end(),
                   [](const FileReport& a, const FileReport& b) { return a.index < b.index; });
  // After the sort, equal indices are neighbours, so comparing each file with the one before it is
  // enough: 0, 1, 1 is caught at the third. Negative indices are let through, as files without a
  // place in a list all share -1.
  for (std::size_t i = 1; i < document.files.size(); ++i) {
    if (document.files[i].index >= 0 && document.files[i].index == document.files[i - 1].index) {
      err.print(
          "icaddlint: the file %s is in two shard reports; give each shard's report once. Nothing was "
          "written.\n",
          printableName(document.files[i].name).c_str());
      return kExitTrouble;
    }
  }
  // The highest status of the files wins, so this depends on the numeric order of the exit
  // constants. In each file a failure is looked at before its error count.
  int status = kExitClean;
  for (const FileReport& file : document.files)
    status = std::max(status, !file.failure.empty() ? kExitTrouble
                              : file.errors > 0     ? kExitErrorsFound
                                                    : kExitClean);
  // Declared outside the if because out points into this object until the end. It is opened only
  // now, so a rejected shard leaves the report file untouched.
  std::unique_ptr<OutputFile> reportFile;
  OutputStream* out = &system.standardOutput();
  if (request.report) {
    reportFile = system.openOutputFile(*request.report);
    if (reportFile == nullptr) {
      err.print("icaddlint: cannot open the reporting file %s; nothing was written.\n",
                printableName(*request.report).c_str());
      return kExitTrouble;
    }
    out = &reportFile->stream();
  }
  // Has to be set before the rendering writes to the stream.
  out->setDosLineEnds(false);
  renderDocument(request.format, document, *out);
  std::string reason;
  // The stream is closed first, and the report file is committed only if that went well or the
  // reader closed the pipe. A closed pipe is not counted as a failure, since a reader such as head
  // may stop early.
  if ((!out->close() && out->status() != OutputStream::Status::kPipeClosed) ||
      (reportFile != nullptr && !reportFile->commit(reason))) {
    err.print("icaddlint: cannot write the joined report: %s\n", out->failure().c_str());
    return kExitTrouble;
  }
  // exitZero hides only the status for errors found; a file with a failure still makes the run end
  // with kExitTrouble.
  return request.exitZero && status == kExitErrorsFound ? kExitClean : status;
}

}  // namespace icaddlint
