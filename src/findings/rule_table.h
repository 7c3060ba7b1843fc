#pragma once

// The one table of the rules: a row per kind of finding. The enum Rule, the
// rule information (id, grading, one-line description, help), the dispatch
// of the modern messages and the classic report's texts are all made from it.

// X(name, id, grading, message, classic, description, help)
//   name         the enumerator of Rule
//   id           stable, for tools ("tag-not-started"); a rule that goes
//                keeps its id unused
//   grading      kE, kW, kN, kWc or kEn (see rules.cc)
//   message      the function of render/messages.cc that words its finding
//   classic      the classic report's text of it in render/classic_report.cc,
//                or noClassicText: the classic report does not list it
//   description  one line, for rule lists (SARIF shortDescription)
//   help         what to do about it
// The order is the order of Rule, in which the rules are listed; the rules
// that name a tag begin it (namesTag), the repairs end it (isRepair). Adding a
// rule: a row here, its message (and classic text, if the classic report
// lists it), its explanation in rule_explanations.cc, the code that raises
// it and its test; the schema's ruleId list and the manual page (man_rules)
// follow, their cross-checks in tests/render say where.
#define ICADDLINT_RULES(X)                                                                                   \
  /* Patterns of tag usage */                                                                                \
  X(kTagStartedTwice, "tag-started-twice", kE, tagStartedTwice, classicTagStartedTwice,                      \
    "A paired tag is started while it is open already.",                                                     \
    "End the first one before the second begins; the fix run ends it there.")                                \
  X(kTagOutsideContainer, "tag-outside-container", kE, tagOutsideContainer, classicTagOutsideContainer,      \
    "A tag stands outside the tag that must contain it.",                                                    \
    "Put it inside its container (a <litem> inside a <list>); the fix run inserts the container.")           \
  X(kTagInsideTag, "tag-inside-tag", kE, tagInsideTag, classicTagInsideTag,                                  \
    "A paragraph, list or heading (or a contents entry) is started inside another one, which cannot hold "   \
    "it.",                                                                                                   \
    "End the enclosing tag first (no <list> inside a <para>); the fix run ends it there.")                   \
  X(kTagNotStarted, "tag-not-started", kE, tagNotStarted, classicTagNotStarted,                              \
    "An end tag has no open start tag.", "Add the start tag or remove the end tag; the fix run removes it.") \
  X(kMemberNotEnded, "member-not-ended", kE, memberNotEnded, classicMemberNotEnded,                          \
    "A container is ended while one of its members is still open.",                                          \
    "End the member (</litem>) before its container (</list>); the fix run does.")                           \
  X(kTagNeverFinished, "tag-never-finished", kE, tagNeverFinished, classicTagNeverFinished,                  \
    "A paired tag is still open at the end of the file.",                                                    \
    "Add its end tag; the fix run adds it at the end.")                                                      \
  X(kTagMismatch, "tag-mismatch", kE, tagMismatch, classicTagMismatch,                                       \
    "The fix run met an end tag that does not match the innermost open tag.",                                \
    "Check the nesting of the tags around this place in the source.")                                        \
  X(kUnterminatedTag, "unterminated-tag", kEn, unterminatedTag, classicUnterminatedTag,                      \
    "A \"<\" is not followed by \">\" within 65 characters.",                                                \
    "Write a \"<\" in text as &lt;, or close the tag.")                                                      \
  X(kTagsInterlaced, "tags-interlaced", kE, tagsInterlaced, classicTagsInterlaced,                           \
    "Two tags overlap instead of nesting.", "End the inner tag before the outer one.")                       \
  X(kNoParagraphTags, "no-paragraph-tags", kWc, noParagraphTags, classicNoParagraphTags,                     \
    "The file has no <para> tags.",                                                                          \
    "Tag the paragraphs, or let the fix run insert <para> with /p (--paragraphs).")                          \
  X(kNoHeadingTags, "no-heading-tags", kWc, noHeadingTags, classicNoHeadingTags,                             \
    "The file has no heading tags (<h1> to <h6>).", "Tag the headings of the document.")                     \
  X(kFixAdvice, "fix-advice", kN, fixAdvice, classicFixAdvice,                                               \
    "Tag pattern errors can be repaired by the fix run.", "Run with /f (--fix) to write a repaired copy.")   \
  /* Character usage */                                                                                      \
  X(kShortLines, "short-lines", kWc, shortLines, classicShortLines,                                          \
    "Every line is short: the file probably has soft returns.",                                              \
    "Join the lines if they are soft returns; the fix run closes nothing at line ends (--repair=classic "    \
    "needs /c).")                                                                                            \
  X(kNoLineFeeds, "no-line-feeds", kWc, noLineFeeds, classicNoLineFeeds,                                     \
    "The file has no line feeds: probably a Macintosh file.", "Fix the file with /m (--encoding=mac).")      \
  X(kBadFile, "bad-file", kWc, badFile, classicBadFile, "Some \"<\" characters have no \">\".",              \
    "Write a \"<\" in text as &lt;, or close the tags.")                                                     \
  X(kControlCharacter, "control-character", kE, controlCharacter, classicControlCharacter,                   \
    "A control character stands in the file.",                                                               \
    "Remove it; only tabs and line ends belong in a plain text file.")                                       \
  X(kFormFeed, "form-feed", kWc, formFeed, classicFormFeed,                                                  \
    "The file has form feeds: probably a print image file.",                                                 \
    "Use the text the document was printed from instead.")                                                   \
  X(kEscapeCharacter, "escape-character", kWc, escapeCharacter, classicEscapeCharacter,                      \
    "The file has escape characters: probably a print image file.",                                          \
    "Use the text the document was printed from instead.")                                                   \
  X(kHighBitCharacter, "high-bit-character", kE, highBitCharacter, classicHighBitCharacter,                  \
    "A character above 126 stands in the file.",                                                             \
    "Write it as its entity; /h (--encoding=cp437) or /m (--encoding=mac) translate the classic code "       \
    "pages.")                                                                                                \
  X(kMacintoshCharacter, "macintosh-character", kW, macintoshCharacter, classicMacintoshCharacter,           \
    "A character that Macintosh word processors leave behind.", "Fix the file with /m (--encoding=mac).")    \
  X(kMarkupResidue, "markup-residue", kW, markupResidue, classicMarkupResidue,                               \
    "A character that rarely stands in text but often remains of other markup.",                             \
    "Check whether it belongs to the text or is left from earlier markup.")                                  \
  X(kStrayGreaterThan, "stray-greater-than", kE, strayGreaterThan, classicStrayGreaterThan,                  \
    "A \">\" stands in the text instead of &gt;.", "Write it as &gt;.")                                      \
  X(kStrayAmpersand, "stray-ampersand", kE, strayAmpersand, classicStrayAmpersand,                           \
    "An \"&\" followed by a blank stands in the text instead of &amp;.", "Write it as &amp;.")               \
  X(kBlankLines, "blank-lines", kW, blankLines, classicBlankLines, "Several returns in a row.",              \
    "Nothing is wrong with them, but they may show a file that does not keep to the ICADD/Texas standards.") \
  X(kBlankLinesComparison, "single-returns", kN, blankLinesComparison, classicBlankLinesComparison,          \
    "How many single returns the file has, for comparison with the runs of returns.", "No action needed.")   \
  X(kUntaggedText, "untagged-text", kWc, untaggedText, classicUntaggedText,                                  \
    "Over 10 percent of the text is not enclosed in legal tags.",                                            \
    "Tag the text, or let the fix run insert <para> with /p (--paragraphs) if everything else is tagged.")   \
  /* Tag census */                                                                                           \
  X(kUnknownTag, "unknown-tag", kE, unknownTag, classicUnknownTag,                                           \
    "A text in angle brackets that is not an ICADD/Texas tag.",                                              \
    "Replace or remove it; /g (--global-replace) rewrites tags by the rules of IMPROVE.RUL.")                \
  X(kGlobalReplaceAdvice, "global-replace-advice", kN, globalReplaceAdvice, classicGlobalReplaceAdvice,      \
    "Illegal tags can be rewritten or removed by the global-replace rules.",                                 \
    "Run with /g (--global-replace); adapt IMPROVE.RUL to your files.")                                      \
  /* Character usage of a decoded source: where a finding names a character, */                              \
  /* character holds its code point; an ill-formed sequence is its text. */                                  \
  X(kByteOrderMarkAtStart, "byte-order-mark", kN, byteOrderMarkAtStart, classicByteOrderMarkAtStart,         \
    "The file begins with a byte order mark, which the run drops.",                                          \
    "No action needed; the repaired copy has none.")                                                         \
  X(kInvalidUtf8, "invalid-utf8", kE, invalidUtf8, classicInvalidUtf8,                                       \
    "Bytes that are not well-formed UTF-8; they are kept as they stand.",                                    \
    "Check that the file is UTF-8; if it is Windows-1252, use /w (--encoding=windows-1252).")                \
  X(kUndefinedWindows1252, "undefined-windows-1252", kE, undefinedWindows1252, classicUndefinedWindows1252,  \
    "A byte that Windows-1252 leaves undefined; it is kept as it stands.",                                   \
    "Check that the file is Windows-1252, and remove or replace the byte.")                                  \
  X(kInvalidUtf16, "invalid-utf16", kE, invalidUtf16, classicInvalidUtf16,                                   \
    "A UTF-16 surrogate without its partner, or an odd byte at the end.",                                    \
    "Check the file; the fix run writes the unit as a numeric character reference.")                         \
  X(kByteOrderMarkInside, "byte-order-mark-inside", kW, byteOrderMarkInside, classicByteOrderMarkInside,     \
    "A byte order mark (U+FEFF) inside the file, which the run drops.",                                      \
    "Remove it; it is often left where files were joined.")                                                  \
  X(kNoEntity, "no-entity", kWc, noEntity, classicNoEntity, "A character that has no ICADD entity.",         \
    "Replace it with text or an entity; the fix run writes it as a numeric character reference (&#x20AC;).") \
  X(kNumericReference, "numeric-reference", kWc, numericReference, classicNumericReference,                  \
    "A numeric character reference (&#x20AC;) in the text.",                                                 \
    "Replace it with text or an entity: ICADD texts name characters by their entities.")                     \
  /* Repairs of the fix run */                                                                               \
  X(kRepairEndTagInserted, "repair-end-tag-inserted", kN, repairEndTagInserted, noClassicText,               \
    "The fix run inserted an end tag to repair the tag patterns.",                                           \
    "Check that the tag now ends where the text means it to.")                                               \
  X(kRepairStartTagInserted, "repair-start-tag-inserted", kN, repairStartTagInserted, noClassicText,         \
    "The fix run inserted the container a tag must stand in.",                                               \
    "Check that the container begins where the text means it to.")                                           \
  X(kRepairParagraphInserted, "repair-paragraph-inserted", kN, repairParagraphInserted, noClassicText,       \
    "The fix run inserted <para> in front of untagged text (/p).", "Check that the text is a paragraph.")    \
  X(kRepairItemContinued, "repair-item-continued", kN, repairItemContinued, noClassicText,                   \
    "The fix run began a new list item after a line end closed one.",                                        \
    "Check that the line is an item of its own.")                                                            \
  X(kRepairLineEndClosing, "repair-line-end-closing", kN, repairLineEndClosing, noClassicText,               \
    "The fix run ended an open tag at a line end, as its end tag is missing.",                               \
    "Use /c (--soft-returns) if the file's lines are broken by soft returns.")                               \
  X(kRepairEndTagDropped, "repair-end-tag-dropped", kN, repairEndTagDropped, noClassicText,                  \
    "The fix run dropped an end tag whose start tag is not open.",                                           \
    "Check whether a start tag is missing before it.")                                                       \
  X(kRepairUnknownTagDropped, "repair-unknown-tag-dropped", kN, repairUnknownTagDropped, noClassicText,      \
    "The fix run dropped a text in angle brackets that is no ICADD/Texas tag.",                              \
    "Rewrite such tags with /g (--global-replace) if they carry meaning.")                                   \
  X(kRepairAttributesStripped, "repair-attributes-stripped", kN, repairAttributesStripped, noClassicText,    \
    "The fix run removed the attributes of a paired tag.", "Use /a (--keep-attributes) to keep them.")       \
  X(kRepairTagEmptied, "repair-tag-emptied", kW, repairTagEmptied, noClassicText,                            \
    "A tag that holds text in the source holds none in the repaired copy.",                                  \
    "Usually a line end closed the tag before its text: fix with /c (--soft-returns) if the lines are "      \
    "broken by soft returns.")                                                                               \
  X(kRepairTextLost, "repair-text-lost", kW, repairTextLost, noClassicText,                                  \
    "Text of the source that the repaired copy lacks: the fix run took it for a tag and dropped it.",        \
    "Write a \"<\" that begins no tag as &lt;, and close every tag.")                                        \
  X(kRepairTagDeleted, "repair-tag-deleted", kN, repairTagDeleted, noClassicText,                            \
    "The fix run removed a tag so that the tags nest.", "Check whether the tag belongs elsewhere.")          \
  X(kRepairTextEscaped, "repair-text-escaped", kN, repairTextEscaped, noClassicText,                         \
    "The fix run wrote a \"<\" or \">\" of the text as &lt; or &gt;.",                                       \
    "No action needed; write them so in the source to keep it clean.")
