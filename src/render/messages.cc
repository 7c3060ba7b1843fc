/*
 * Builds the English sentence for a finding from its rule, tags, counts and text. The rule number
 * selects a function from a table generated out of the rule list, and these functions share small
 * helpers that count, quote and name tags, characters and places. A second entry point words
 * several findings of one cause as a single sentence and falls back on the ordinary message where
 * it has no wording of its own. Nothing here keeps state between calls. What the tag, other, count
 * and extra fields of a finding mean differs from rule to rule, so each function has to match what
 * its rule stores there.
 */
#include "render/messages.h"

#include <cstdio>
#include <iterator>

#include "encoding/characters.h"
#include "findings/residue.h"
#include "render/text.h"
#include "tags/tag_table.h"

namespace icaddlint {

namespace {

std::string number(int64_t n) { return std::to_string(n); }

// "1 time", "3 times".
std::string counted(int64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so 0 reads "0 times".
  return number(n) + " " + (n == 1 ? one : many);
}

std::string times(int64_t n) { return counted(n, "time", "times"); }

// " (3 times)" after a name, nothing when the finding carries no count.
std::string timesInParentheses(int64_t n) { return n > 0 ? " (" + times(n) + ")" : std::string(); }

// Masks the code to its low byte, so the text is four characters long and fits the buffer with its
// terminator: 9 gives "0x09".
std::string hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code) & 0xFFu);
  return text;
}

// A text from the file, quoted on one line: control characters written as
// C escapes, the rest by the UTF-8 rule of render/text.h.
std::string quoted(const std::string& text) {
  // The escapes are put in before the conversion to UTF-8. Bytes from 0x80 up pass through the
  // loop unchanged, so that the conversion still sees whole sequences.
  std::string visible;
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up would compare as negative and be taken for a
    // control character.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      visible += "\\n";
    } else if (c == '\r') {
      visible += "\\r";
    } else if (c == '\t') {
      visible += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      visible += escape;
    } else {
      visible += c;
    }
  }
  std::string shown(1, '"');
  shown += toUtf8(visible);
  shown += '"';
  return shown;
}

std::string tag(TagCode code) { return tagText(code, {}); }

// A tag text that names no tag comes from the file: kept on one line.
std::string unknownTagText(const Finding& finding) {
  // Prefers the text as it stood in the file, and falls back on the text of the tag code when the
  // finding carries none.
  std::string text = finding.text.empty() ? tagText(finding.tag, {}) : finding.text;
  std::string shown = quoted(text);
  // Strips the two quotation marks that the quoting added. They are there even for an empty text,
  // so the size is at least 2 and the subtraction cannot wrap.
  return shown.substr(1, shown.size() - 2);
}

// "line 7, column 1" as an editor shows the source, else the classic line.
std::string placeText(const Place& place) {
  EditorPlace at = editorPlace(place);
  std::string text = "line " + number(at.line);
  // A column of 0 means that none is known, and the text then names the line alone.
  if (at.column > 0) text += ", column " + number(at.column);
  return text;
}

// Adds the low five bits to "@" (0x40), the usual caret naming: code 12 gives Ctrl-L and code 27
// gives Ctrl-[.
std::string controlName(int code) {
  char name[16];
  std::snprintf(name, sizeof name, "Ctrl-%c", static_cast<char>((code & 0x1F) + '@'));
  return name;
}

// Only codes 0 to 31 get a Ctrl name. Code 127 falls through to the plain form, "character 127
// (0x7F)", and so does a negative code.
std::string characterName(int code) {
  if (code >= 0 && code < 0x20) return "control character " + number(code) + " (" + controlName(code) + ")";
  return "character " + number(code) + " (" + hex(code) + ")";
}

// "equal sign (=)": the name both reports give a residue character.
std::string residueText(int code) {
  const char* name = residueName(code);
  // The null test is needed because a std::string must not be built from a null pointer;
  // characters without a residue name are given by their code instead.
  return name != nullptr ? std::string(name) : characterName(code);
}

// The block a tag begins, in words: "the paragraph" for <para>.
std::string blockWords(TagCode code) {
  std::string name = tag(code);
  if (name == "<para>") return "the paragraph";
  if (name == "<list>") return "the list";
  // The length is tested first, so that reading the second character stays inside the name. This
  // covers the levels from <h1> to <h6>.
  if (name.size() == 4 && name[1] == 'h') return "the heading";
  if (name.compare(0, 4, "<toc") == 0) return "the contents entry";
  // Any other tag has no wording here and is named by its own text, so the sentence reads "end <b>
  // first".
  return name;
}

// Shared shapes of the messages.

// "removed "<x y>", which ...": a repair that took text out of the copy.
std::string removed(const Finding& f, const char* why) { return "removed " + quoted(f.text) + why; }

// "inserted </para> ...": a repair that put a tag into the copy.
std::string inserted(const Finding& f, const char* why) { return "inserted " + tag(f.tag) + why; }

// The count goes in front of the colon: 3 form feeds read "form feeds (Ctrl-L) (3 times): the file
// is probably a print image", and the parentheses with the count vanish when it is 0.
std::string printImage(const Finding& f, const char* what) {
  std::string text = std::string(what) + timesInParentheses(f.count);
  return text + ": the file is probably a print image; use the text it was printed from";
}

// The messages of the rules, each named in its row of the rule table.

std::string tagStartedTwice(const Finding& f) {
  std::string text = tag(f.tag) + " is started again while the one before is still open";
  // The related place is where the open tag was started. When it names no position, the
  // parenthesis is left out.
  if (!f.related.wholeFile()) text += " (started at " + placeText(f.related) + ")";
  return text + ": end it first with " + endTagText(f.tag);
}

// Here the other tag is the container that is missing. In the next function it is the tag that is
// open around this one, so the two advise opposite things: start it, or end it.
std::string tagOutsideContainer(const Finding& f) {
  return tag(f.tag) + " must be inside " + tag(f.other) + ": start " + tag(f.other) + " before it";
}

std::string tagInsideTag(const Finding& f) {
  return tag(f.tag) + " cannot start inside " + tag(f.other) + ": end " + blockWords(f.other) + " first";
}

std::string tagNotStarted(const Finding& f) {
  return endTagText(f.tag) + " ends a tag that is not open: remove it, or add its start tag";
}

// The tag is the member still open, and the other is the block whose end tag has been reached. The
// missing end tag therefore belongs in front of the block's end tag.
std::string memberNotEnded(const Finding& f) {
  return tag(f.tag) + " must be ended before " + endTagText(f.other) + ": add " + endTagText(f.tag) +
         " in front of it";
}

std::string tagNeverFinished(const Finding& f) {
  return tag(f.tag) + " is started here but never ended: add " + endTagText(f.tag) + " where its text ends";
}

// The roles are those of the overlap message below: the other tag is the one being ended, and the
// tag is the one left open inside it.
std::string tagMismatch(const Finding& f) {
  return endTagText(f.other) + " comes while " + tag(f.tag) + " is open inside it: end " + tag(f.tag) +
         " first";
}

std::string unterminatedTag(const Finding& f) {
  return "\"<\" not closed by \">\" within 65 characters: " + quoted(f.text);
}

std::string tagsInterlaced(const Finding& f) {
  return tag(f.tag) + " and " + tag(f.other) + " overlap: " + endTagText(f.other) + " comes while " +
         tag(f.tag) + " is still open; end " + tag(f.tag) + " first";
}

std::string noParagraphTags(const Finding&) {
  return "the file has no <para> tags; tag its paragraphs, or fix it with /p (--paragraphs)";
}

std::string noHeadingTags(const Finding&) { return "the file has no heading tags (<h1> to <h6>)"; }

// A count of 0 means that no number is given, and the sentence then starts with the plain plural.
std::string fixAdvice(const Finding& f) {
  return (f.count > 0 ? counted(f.count, "tag pattern error", "tag pattern errors") + " in this file"
                      : std::string("tag pattern errors")) +
         " can be repaired by a fix run: /f (--fix)";
}

// The count holds a length here, that of the longest line in characters, and not a number of
// occurrences.
std::string shortLines(const Finding& f) {
  return "no line has 90 characters or more (the longest has " + number(f.count) +
         "): the file probably has soft returns, which a fix run leaves as they are (with --repair=classic, "
         "give it /c (--soft-returns))";
}

std::string noLineFeeds(const Finding&) {
  return "the file has no line feeds: it is probably a Macintosh file; fix it with /m (--encoding=mac)";
}

// The verb is part of the counted words, so it agrees with the number: "1 "<" character has", but
// "2 "<" characters have".
std::string badFile(const Finding& f) {
  return counted(f.count, "\"<\" character has", "\"<\" characters have") +
         " no \">\" within 65 characters: write a \"<\" of the text as &lt;";
}

std::string controlCharacter(const Finding& f) {
  return characterName(f.character) + " used " + times(f.count) + ": remove it";
}

std::string formFeed(const Finding& f) { return printImage(f, "form feeds (Ctrl-L)"); }

std::string escapeCharacter(const Finding& f) { return printImage(f, "escape characters (Ctrl-[)"); }

std::string highBitCharacter(const Finding& f) {
  return characterName(f.character) + " used " + times(f.count) +
         ": write it as its entity, or name the file's encoding with --encoding";
}

std::string macintoshCharacter(const Finding& f) {
  return characterName(f.character) + " is common in Macintosh files; fix the file with /m (--encoding=mac)";
}

// The backquote gets an extra hint, as it is often typed for an apostrophe or a quotation mark.
std::string markupResidue(const Finding& f) {
  std::string text =
      residueText(f.character) + " used " + times(f.count) + "; it may be left from other markup";
  if (f.character == '`') text += "; perhaps it should be an apostrophe (') or a quote (\")";
  return text;
}

std::string strayGreaterThan(const Finding& f) {
  return "\">\" stands in the text instead of &gt;" + timesInParentheses(f.count);
}

std::string strayAmpersand(const Finding& f) {
  return "\"&\" followed by a blank stands in the text instead of &amp;" + timesInParentheses(f.count);
}

// The extra field holds the length of the run and the count how often that length occurs: 3 and 2
// give "3 returns in a row (2 times)". Lengths from 10 up share one wording, so a 10 is not
// printed as an exact length.
std::string blankLines(const Finding& f) {
  std::string run =
      f.extra >= 10 ? std::string("more than 9 returns in a row") : number(f.extra) + " returns in a row";
  return run + timesInParentheses(f.count);
}

std::string blankLinesComparison(const Finding& f) {
  return counted(f.count, "single return", "single returns") + ", for comparison with the runs of returns";
}

std::string untaggedText(const Finding& f) {
  std::string text = "over 10 percent of the text is not enclosed in legal tags";
  // The count is the characters outside legal tags, the extra field those inside. With both at 0
  // there are no figures to show, and the sentence goes without them.
  if (f.count > 0 || f.extra > 0) {
    text += " (" + counted(f.count, "character", "characters") + " outside, " + number(f.extra) + " inside)";
  }
  return text + "; tag it, or fix the file with /p (--paragraphs) once everything else is tagged";
}

std::string unknownTag(const Finding& f) {
  return "unknown tag " + unknownTagText(f) + timesInParentheses(f.count) +
         ": replace it by an ICADD/Texas tag, or remove it";
}

std::string globalReplaceAdvice(const Finding&) {
  return "tags that are not ICADD/Texas tags can be rewritten or removed with /g (--global-replace) "
         "by the rules of IMPROVE.RUL";
}

std::string byteOrderMarkAtStart(const Finding&) {
  return "the byte order mark at the start of the file is dropped";
}

std::string invalidUtf8(const Finding& f) {
  return "bytes " + hexBytes(f.text) + " are not well-formed UTF-8" + timesInParentheses(f.count) +
         "; they are kept as they stand";
}

std::string undefinedWindows1252(const Finding& f) {
  // The character is turned into a string of one byte, because the helper formats bytes: 129
  // becomes the single byte 0x81.
  return "byte " + hexBytes(std::string(1, static_cast<char>(f.character))) +
         " is undefined in Windows-1252" + timesInParentheses(f.count) + ": remove or replace it";
}

std::string invalidUtf16(const Finding& f) {
  return "UTF-16 bytes " + hexBytes(f.text) + " are not well-formed" + timesInParentheses(f.count);
}

std::string byteOrderMarkInside(const Finding& f) {
  return "a byte order mark (U+FEFF) inside the file is dropped" + timesInParentheses(f.count) +
         ": remove it";
}

std::string noEntity(const Finding& f) {
  // The character is a code point here, not a byte, so it is named through codePointName rather
  // than the byte-sized hex form above.
  return codePointName(f.character) + " has no ICADD entity" + timesInParentheses(f.count) +
         "; the fix run writes it as a numeric character reference";
}

std::string numericReference(const Finding& f) {
  return "numeric character reference to " + codePointName(f.character) + timesInParentheses(f.count) +
         ": write the character as text or as its entity";
}

std::string repairEndTagInserted(const Finding& f) { return inserted(f, ""); }

std::string repairStartTagInserted(const Finding& f) {
  return inserted(f, ", the container the next tag must stand in");
}

std::string repairParagraphInserted(const Finding& f) { return inserted(f, " in front of untagged text"); }

std::string repairItemContinued(const Finding& f) {
  return inserted(f, " to continue the list after a line end");
}

std::string repairLineEndClosing(const Finding& f) {
  return inserted(f, " at the line end, as the tag has no end tag");
}

std::string repairEndTagDropped(const Finding& f) {
  return removed(f, ", which ends a tag that is not open");
}

std::string repairUnknownTagDropped(const Finding& f) { return removed(f, ", which is no ICADD/Texas tag"); }

std::string repairAttributesStripped(const Finding& f) { return "removed the attributes " + quoted(f.text); }

// Takes nothing out, so it does not use the shared "removed" wording; it reports the place where a
// start tag is left without content.
std::string repairTagEmptied(const Finding& f) {
  return "the repaired copy leaves " + tag(f.tag) + " started here without its text";
}

std::string repairTextLost(const Finding& f) { return removed(f, ", text that the fix run read as a tag"); }

std::string repairTagDeleted(const Finding& f) { return removed(f, " so that the tags nest"); }

std::string repairTextEscaped(const Finding& f) {
  // Only ">" is told apart, and any other character is shown as "<". The finding's text is what
  // was written in its place, so a text of &lt; reads: wrote "<", which begins no tag, as "&lt;".
  return "wrote " + quoted(std::string(1, f.character == '>' ? '>' : '<')) + ", which begins no tag, as " +
         quoted(f.text);
}

using Message = std::string (*)(const Finding&);

// Takes just the message column from each row of the rule list, so the table follows the order of
// the rows. A function named there must be declared above this point, or the table does not
// compile.
#define ICADDLINT_RULE_MESSAGE(name, id, grading, message, ...) &message,
constexpr Message kMessages[] = {ICADDLINT_RULES(ICADDLINT_RULE_MESSAGE)};
#undef ICADDLINT_RULE_MESSAGE
// Stops the build when the number of rows and kRuleCount disagree. It cannot notice a wrong order,
// which the lookup below relies on.
static_assert(std::size(kMessages) == kRuleCount);

}  // namespace

// A finding about the whole file says so: its line 1, column 1 is no place.
std::string findingMessage(const Finding& f) {
  // The rule's value is the index, so the values must run from 0 in the order of the rows.
  std::string message = kMessages[static_cast<std::size_t>(f.rule)](f);
  // The prefix is for findings with no place of their own, no list of occurrences and no repair.
  // One that lists occurrences does point somewhere, so the prefix would mislead.
  if (f.place.wholeFile() && f.occurrences.empty() && !isRepair(f.rule)) return "the whole file: " + message;
  return message;
}

namespace {

// "3 items", "1 paragraph", "2 <b> tags": the things a tag begins.
std::string tagsCounted(TagCode code, int64_t n) {
  // Common tags are counted by what they begin, the rest by name: 3 of <litem> give "3 items",
  // while 2 of <b> give "2 <b> tags".
  std::string name = tag(code);
  if (name == "<para>") return counted(n, "paragraph", "paragraphs");
  if (name == "<litem>") return counted(n, "item", "items");
  if (name == "<lhead>") return counted(n, "list heading", "list headings");
  if (name == "<list>") return counted(n, "list", "lists");
  if (name.size() == 4 && name[1] == 'h') return counted(n, "heading", "headings");
  return number(n) + " " + name + (n == 1 ? " tag" : " tags");
}

}  // namespace

// The finding stands for the whole group, so only its tags are used in the special wordings, and
// details of a single place are dropped. Below 2 there is no group, and the ordinary message
// applies; the plural verbs in the cases rely on that.
std::string causeMessage(const Finding& f, int64_t count) {
  if (count < 2) return findingMessage(f);
  switch (f.rule) {
    case Rule::kTagStartedTwice:
      return tag(f.tag) + " is never ended: " + tagsCounted(f.tag, count) +
             " are started while the one before is still open";
    case Rule::kTagOutsideContainer:
      return tagsCounted(f.tag, count) + " stand outside " + tag(f.other) + ": start " + tag(f.other) +
             " before them";
    case Rule::kTagInsideTag:
      return tagsCounted(f.tag, count) + " start inside " + tag(f.other) + ": end " + blockWords(f.other) +
             " before each";
    case Rule::kTagNotStarted:
      // This end tag has no start to be counted by, so the number goes behind the sentence instead
      // of in front of a noun.
      return endTagText(f.tag) + " ends a tag that is not open, " + times(count);
    case Rule::kMemberNotEnded:
      return tagsCounted(f.tag, count) + " are not ended before " + endTagText(f.other);
    case Rule::kTagNeverFinished:
      return tagsCounted(f.tag, count) + " are started but never ended";
    case Rule::kTagsInterlaced:
      return tag(f.tag) + " and " + tag(f.other) + " overlap " + times(count);
    default:
      // Rules without a wording for groups get the ordinary message with the number behind it, so
      // a new rule works here without a case of its own.
      return findingMessage(f) + ", " + times(count);
  }
}

std::string occurrencesNotListedMessage(int64_t count) {
  return counted(count, "more occurrence", "more occurrences") + " not listed";
}

std::string findingsNotListedMessage(int64_t count) {
  return counted(count, "more finding", "more findings") + " of this rule not listed";
}

// Uses only the finding's tag, so the wording fits a related place that is an earlier start of
// that same tag.
std::string relatedPlaceMessage(const Finding& finding) { return tag(finding.tag) + " first started here"; }

}  // namespace icaddlint
