#include <array>

#include "findings/finding.h"

namespace icaddlint {

namespace {

// The same in both forms: an error the classic report counts, a warning, a note.
constexpr Grading kE = {Severity::kError, true};
constexpr Grading kW = {Severity::kWarning, false};
constexpr Grading kN = {Severity::kNote, false};
// A guess about the whole file, or a character often but not always wrong:
// a warning of the modern form that the classic report counts as an error.
constexpr Grading kWc = {Severity::kWarning, true};
// A fault at a place that the classic report lists without counting it.
constexpr Grading kEn = {Severity::kError, false};

// In the order of Rule. Ids are stable: a rule that goes keeps its id unused.
constexpr std::array<RuleInfo, kRuleCount> kRules = {{
    {"tag-started-twice", kE, "A paired tag is started while it is open already.",
     "End the first one before the second begins; the fix run ends it there."},
    {"tag-outside-container", kE, "A tag stands outside the tag that must contain it.",
     "Put it inside its container (a <litem> inside a <list>); the fix run inserts the container."},
    {"tag-inside-tag", kE, "A paragraph, list or heading (or a contents entry) is started inside another one, which cannot hold it.",
     "End the enclosing tag first (no <list> inside a <para>); the fix run ends it there."},
    {"tag-not-started", kE, "An end tag has no open start tag.",
     "Add the start tag or remove the end tag; the fix run removes it."},
    {"member-not-ended", kE, "A container is ended while one of its members is still open.",
     "End the member (</litem>) before its container (</list>); the fix run does."},
    {"tag-never-finished", kE, "A paired tag is still open at the end of the file.",
     "Add its end tag; the fix run adds it at the end."},
    {"tag-mismatch", kE, "The fix run met an end tag that does not match the innermost open tag.",
     "Check the nesting of the tags around this place in the source."},
    {"unterminated-tag", kEn, "A \"<\" is not followed by \">\" within 65 characters.",
     "Write a \"<\" in text as &lt;, or close the tag."},
    {"tags-interlaced", kE, "Two tags overlap instead of nesting.",
     "End the inner tag before the outer one."},
    {"no-paragraph-tags", kWc, "The file has no <para> tags.",
     "Tag the paragraphs, or let the fix run insert <para> with /p (--paragraphs)."},
    {"no-heading-tags", kWc, "The file has no heading tags (<h1> to <h6>).",
     "Tag the headings of the document."},
    {"fix-advice", kN, "Tag pattern errors can be repaired by the fix run.",
     "Run with /f (--fix) to write a repaired copy."},
    {"short-lines", kWc, "Every line is short: the file probably has soft returns.",
     "Join the lines if they are soft returns; the fix run closes nothing at line ends (--repair=classic needs /c)."},
    {"no-line-feeds", kWc, "The file has no line feeds: probably a Macintosh file.",
     "Fix the file with /m (--encoding=mac)."},
    {"bad-file", kWc, "Some \"<\" characters have no \">\".",
     "Write a \"<\" in text as &lt;, or close the tags."},
    {"control-character", kE, "A control character stands in the file.",
     "Remove it; only tabs and line ends belong in a plain text file."},
    {"form-feed", kWc, "The file has form feeds: probably a print image file.",
     "Use the text the document was printed from instead."},
    {"escape-character", kWc, "The file has escape characters: probably a print image file.",
     "Use the text the document was printed from instead."},
    {"high-bit-character", kE, "A character above 126 stands in the file.",
     "Write it as its entity; /h (--encoding=cp437) or /m (--encoding=mac) translate the classic code pages."},
    {"macintosh-character", kW, "A character that Macintosh word processors leave behind.",
     "Fix the file with /m (--encoding=mac)."},
    {"markup-residue", kW, "A character that rarely stands in text but often remains of other markup.",
     "Check whether it belongs to the text or is left from earlier markup."},
    {"stray-greater-than", kE, "A \">\" stands in the text instead of &gt;.",
     "Write it as &gt;."},
    {"stray-ampersand", kE, "An \"&\" followed by a blank stands in the text instead of &amp;.",
     "Write it as &amp;."},
    {"blank-lines", kW, "Several returns in a row.",
     "Nothing is wrong with them, but they may show a file that does not keep to the ICADD/Texas standards."},
    {"single-returns", kN, "How many single returns the file has, for comparison with the runs of returns.",
     "No action needed."},
    {"untagged-text", kWc, "Over 10 percent of the text is not enclosed in legal tags.",
     "Tag the text, or let the fix run insert <para> with /p (--paragraphs) if everything else is tagged."},
    {"unknown-tag", kE, "A text in angle brackets that is not an ICADD/Texas tag.",
     "Replace or remove it; /g (--global-replace) rewrites tags by the rules of IMPROVE.RUL."},
    {"global-replace-advice", kN, "Illegal tags can be rewritten or removed by the global-replace rules.",
     "Run with /g (--global-replace); adapt IMPROVE.RUL to your files."},
    {"byte-order-mark", kN, "The file begins with a byte order mark, which the run drops.",
     "No action needed; the repaired copy has none."},
    {"invalid-utf8", kE, "Bytes that are not well-formed UTF-8; they are kept as they stand.",
     "Check that the file is UTF-8; if it is Windows-1252, use /w (--encoding=windows-1252)."},
    {"undefined-windows-1252", kE, "A byte that Windows-1252 leaves undefined; it is kept as it stands.",
     "Check that the file is Windows-1252, and remove or replace the byte."},
    {"invalid-utf16", kE, "A UTF-16 surrogate without its partner, or an odd byte at the end.",
     "Check the file; the fix run writes the unit as a numeric character reference."},
    {"byte-order-mark-inside", kW, "A byte order mark (U+FEFF) inside the file, which the run drops.",
     "Remove it; it is often left where files were joined."},
    {"no-entity", kWc, "A character that has no ICADD entity.",
     "Replace it with text or an entity; the fix run writes it as a numeric character reference (&#x20AC;)."},
    {"numeric-reference", kWc, "A numeric character reference (&#x20AC;) in the text.",
     "Replace it with text or an entity: ICADD texts name characters by their entities."},
    {"repair-end-tag-inserted", kN, "The fix run inserted an end tag to repair the tag patterns.",
     "Check that the tag now ends where the text means it to."},
    {"repair-start-tag-inserted", kN, "The fix run inserted the container a tag must stand in.",
     "Check that the container begins where the text means it to."},
    {"repair-paragraph-inserted", kN, "The fix run inserted <para> in front of untagged text (/p).",
     "Check that the text is a paragraph."},
    {"repair-item-continued", kN, "The fix run began a new list item after a line end closed one.",
     "Check that the line is an item of its own."},
    {"repair-line-end-closing", kN, "The fix run ended an open tag at a line end, as its end tag is missing.",
     "Use /c (--soft-returns) if the file's lines are broken by soft returns."},
    {"repair-end-tag-dropped", kN, "The fix run dropped an end tag whose start tag is not open.",
     "Check whether a start tag is missing before it."},
    {"repair-unknown-tag-dropped", kN, "The fix run dropped a text in angle brackets that is no ICADD/Texas tag.",
     "Rewrite such tags with /g (--global-replace) if they carry meaning."},
    {"repair-attributes-stripped", kN, "The fix run removed the attributes of a paired tag.",
     "Use /a (--keep-attributes) to keep them."},
    {"repair-tag-emptied", kW, "A tag that holds text in the source holds none in the repaired copy.",
     "Usually a line end closed the tag before its text: fix with /c (--soft-returns) if the lines are broken by soft returns."},
    {"repair-text-lost", kW, "Text of the source that the repaired copy lacks: the fix run took it for a tag and dropped it.",
     "Write a \"<\" that begins no tag as &lt;, and close every tag."},
    {"repair-tag-deleted", kN, "The fix run removed a tag so that the tags nest.",
     "Check whether the tag belongs elsewhere."},
    {"repair-text-escaped", kN, "The fix run wrote a \"<\" or \">\" of the text as &lt; or &gt;.",
     "No action needed; write them so in the source to keep it clean."},
}};

}  // namespace

const RuleInfo& ruleInfo(Rule rule) { return kRules[static_cast<std::size_t>(rule)]; }

bool ruleById(std::string_view id, Rule& rule) {
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    if (id != kRules[i].id) continue;
    rule = static_cast<Rule>(i);
    return true;
  }
  return false;
}

}  // namespace icaddlint
