/*
 * Writes a report document as one JSON document, straight to the stream and without building a
 * tree first. The entry point opens the root object and hands each file to a function that passes
 * the same JsonWriter on to the writers of its options, findings, statistics and census. The
 * writer carries the nesting, so the calls must come in document order: a key before its value,
 * and an end for each begin. Unknown numbers of a place are written as null, while optional
 * members such as a tag or a failure are left out.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/source_encoding.h"
#include "findings/fingerprint.h"
#include "render/json_writer.h"
#include "render/messages.h"
#include "render/renderers.h"
#include "render/text.h"

namespace icaddlint {

namespace {

// Bumped when a member changes meaning or goes; new members keep it.
constexpr int64_t kFormatVersion = 2;

// Keeps the member in the object either way, so a reader finds the same keys for each place. The
// value is ignored when known is false, so a caller may pass a sentinel or a meaningless
// difference.
void numberOrNull(JsonWriter& json, const char* name, int64_t value, bool known) {
  json.key(name);
  if (known) {
    json.number(value);
  } else {
    json.null();
  }
}

// The members of a place: where an editor shows it in the source (null
// where the locator has not placed it), and the classic position and line.
// Columns count characters; displayColumn and byteColumn count as editors
// do. The range ends before endColumn on endLine, and takes byteLength bytes.
void placeMembers(JsonWriter& json, const Place& place) {
  // Lines count from 1, so 0 or less means not placed. The end and the editor columns also depend
  // on this test, while the column and the byte offset go by their own values: offset 0 is the
  // first byte and counts as known.
  bool located = place.sourceLine > 0;
  numberOrNull(json, "line", place.sourceLine, located);
  numberOrNull(json, "column", place.sourceColumn, place.sourceColumn > 0);
  numberOrNull(json, "byteOffset", place.sourceOffset, place.sourceOffset >= 0);
  numberOrNull(json, "endLine", place.sourceEndLine, located && place.sourceEndLine > 0);
  numberOrNull(json, "endColumn", place.sourceEndColumn, located && place.sourceEndColumn > 0);
  // The end offset is exclusive: 10 and 14 give 4 bytes, and equal offsets give 0, an empty range
  // rather than null. An end before the start gives null instead of a negative length.
  numberOrNull(json, "byteLength", place.sourceEndOffset - place.sourceOffset,
               place.sourceOffset >= 0 && place.sourceEndOffset >= place.sourceOffset);
  numberOrNull(json, "displayColumn", place.sourceDisplayColumn, located && place.sourceDisplayColumn > 0);
  numberOrNull(json, "byteColumn", place.sourceByteColumn, located && place.sourceByteColumn > 0);
  json.number("position", place.position);
  json.number("classicLine", place.line);
  // A fingerprint of 0 means none. Both members are left out rather than written as 0 or false, so
  // a missing inBaseline reads as false.
  if (place.fingerprint != 0) json.string("fingerprint", fingerprintText(place.fingerprint));
  if (place.inBaseline) json.boolean("inBaseline", true);
}

void placeObject(JsonWriter& json, const Place& place) {
  json.beginObject(true);
  placeMembers(json, place);
  json.endObject();
}

// A repair as the change of the source a reviewer can apply, as SARIF's
// fixes give it: the bytes replaced and the text put in their place.
void writeFix(JsonWriter& json, const Finding& finding) {
  if (!isRepair(finding.rule)) return;
  // A repair that takes bytes out names the last of them in its related place; one without a
  // related place only inserts.
  bool deletion = !finding.related.wholeFile();
  const Place& first = finding.place;
  // Must come before the key is written, since a key without a value would break the document. A
  // related place that has no offset (below 0) fails the same comparison as one that lies before
  // the start.
  if (first.sourceOffset < 0 || (deletion && finding.related.sourceOffset < first.sourceOffset)) return;
  // A deletion puts nothing back, except for escaped text, which replaces the bytes it takes out.
  bool inserts = !deletion || finding.rule == Rule::kRepairTextEscaped;
  json.key("fix");
  json.beginObject(true);
  json.number("byteOffset", first.sourceOffset);
  // Both ends are included, hence the 1: a place at offset 20 with its related place at 23
  // replaces 4 bytes. A length of 0 is a pure insertion in front of the offset.
  json.number("byteLength", deletion ? finding.related.sourceOffset - first.sourceOffset + 1 : 0);
  json.string("insertedText", inserts ? finding.text : std::string());
  json.endObject();
}

void writeFinding(JsonWriter& json, const Finding& finding) {
  const RuleInfo& info = ruleInfo(finding.rule);
  json.beginObject();
  json.string("ruleId", info.id);
  json.string("severity", severityName(finding.severity()));
  json.boolean("classicError", info.classicError());
  json.string("message", findingMessage(finding));
  json.boolean("wholeFile", finding.place.wholeFile());
  // A finding about the whole file leaves out the line and column members altogether instead of
  // writing them as null. Its fingerprint and baseline mark do not depend on a position, so they
  // are still written.
  if (!finding.place.wholeFile()) {
    placeMembers(json, finding.place);
  } else {
    if (finding.place.fingerprint != 0)
      json.string("fingerprint", fingerprintText(finding.place.fingerprint));
    if (finding.place.inBaseline) json.boolean("inBaseline", true);
  }
  if (!finding.related.wholeFile()) {
    json.key("related");
    placeObject(json, finding.related);
  }
  if (finding.tag != kNoTag) json.string("tag", tagText(finding.tag, finding.text));
  if (finding.other != kNoTag) json.string("otherTag", tagText(finding.other, {}));
  // Tested against 0 and not for truth, since character 0 is a real character; a negative value
  // means the finding names none.
  if (finding.character >= 0) json.number("character", finding.character);
  if (!finding.text.empty()) json.string("text", finding.text);
  if (finding.targetOffset >= 0) json.number("targetOffset", finding.targetOffset);
  writeFix(json, finding);
  json.number("count", finding.count);
  json.number("extra", finding.extra);
  json.key("occurrences");
  json.beginArray();
  for (const Place& place : finding.occurrences) placeObject(json, place);
  json.endArray();
  // Written even when it is 0, so a reader can tell a complete list of occurrences from a
  // shortened one.
  json.number("occurrencesNotListed", finding.occurrencesNotListed);
  json.endObject();
}

void writeOptions(JsonWriter& json, const RunSettings& settings) {
  json.key("options");
  json.beginObject();
  json.boolean("globalReplace", settings.globalReplace);
  json.boolean("softReturns", settings.softReturns);
  json.boolean("keepAttributes", settings.keepAttributes);
  json.boolean("paragraphs", settings.insertParagraphs);
  json.key("encoding");
  SourceEncoding encoding = settings.encoding;
  // No encoding is written as null, which keeps the member present beside encodingDetected.
  if (encoding == SourceEncoding::kNone) {
    json.null();
  } else {
    json.string(sourceEncodingName(encoding));
  }
  json.boolean("encodingDetected", settings.encodingDetected);
  json.endObject();
}

void writeStatistics(JsonWriter& json, const Statistics& statistics) {
  json.key("statistics");
  json.beginObject();
  json.number("characters", statistics.characters);
  json.number("lines", statistics.lines);
  json.number("longestLine", statistics.longestLine);
  json.number("enclosedCharacters", statistics.enclosedCharacters);
  json.number("notEnclosedCharacters", statistics.notEnclosedCharacters);
  json.number("strayGreaterThan", statistics.strayGreaterThan);
  json.number("strayAmpersand", statistics.strayAmpersand);
  json.number("unterminatedTags", statistics.unterminatedTags);
  json.key("returnRuns");
  json.beginArray(true);
  // The index in the array tells which run a number belongs to, so zeros are written too; skipping
  // them would shift the rest.
  for (int64_t runs : statistics.returnRuns) json.number(runs);
  json.endArray();
  json.endObject();
}

void writeCensus(JsonWriter& json, const std::vector<CensusEntry>& census) {
  json.key("census");
  json.beginArray();
  for (const CensusEntry& entry : census) {
    json.beginObject(true);
    json.string("tag", entry.tag);
    json.number("count", entry.count);
    json.boolean("legal", entry.legal);
    json.endObject();
  }
  json.endArray();
}

// Steps from sequence to sequence. A length of 0 marks bytes that form no sequence, and returning
// there also keeps the loop from standing still. Empty input counts as UTF-8.
bool isUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = utf8SequenceLength(bytes.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Packs three bytes into 24 bits and writes them as four digits of 6 bits, with "=" for those that
// a short last group lacks. The two bytes 61 FF give "Yf8=". Empty input gives an empty string.
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need 2 groups, so 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t left = bytes.size() - i;
    // The step through unsigned char matters where char is signed: a byte from 0x80 up would
    // otherwise set the high bits of the group.
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

void writeFile(JsonWriter& json, const FileReport& file) {
  json.beginObject();
  json.string("name", file.name);
  // The name above reads each byte that is not UTF-8 as Latin-1, as every
  // string here does, so "a\xFF" and the UTF-8 "a\xC3\xBF" read alike:
  // such a name comes with its bytes as well.
  if (!isUtf8(file.name)) json.string("nameBytes", base64(file.name));
  // A negative index means the file has none; 0 is a valid index.
  if (file.index >= 0) json.number("index", file.index);
  json.boolean("fixRun", file.fixRun);
  writeOptions(json, file.settings);
  if (!file.failure.empty()) json.string("failure", file.failure);
  json.key("findings");
  json.beginArray();
  for (const Finding& finding : file.findings) writeFinding(json, finding);
  json.endArray();
  json.key("notListed");
  json.beginObject(true);
  for (int rule = 0; rule < kRuleCount; ++rule) {
    int64_t count = file.notListed[static_cast<std::size_t>(rule)];
    // Rules that held nothing back are left out, so the object is empty when the list of findings
    // is complete. Members come in the order of the rule numbers.
    if (count > 0) json.number(ruleInfo(static_cast<Rule>(rule)).id, count);
  }
  json.endObject();
  writeStatistics(json, file.statistics);
  writeCensus(json, file.census);
  json.key("totals");
  json.beginObject(true);
  json.number("errors", file.errors);
  json.number("warnings", file.warnings);
  json.number("notes", file.notes);
  json.number("classicErrors", file.classicErrors);
  json.endObject();
  json.endObject();
}

}  // namespace

// With no files the document is still complete, with an empty array. The finish call must come
// last, after the root object is closed, as it ends the document.
void renderJson(const ReportDocument& document, OutputStream& out) {
  JsonWriter json(out);
  json.beginObject();
  json.number("formatVersion", kFormatVersion);
  json.key("tool");
  json.beginObject(true);
  json.string("name", document.toolName);
  json.string("version", document.toolVersion);
  json.endObject();
  json.key("files");
  json.beginArray();
  for (const FileReport& file : document.files) writeFile(json, file);
  json.endArray();
  json.endObject();
  json.finish();
}

}  // namespace icaddlint
