/*
 * Holds a constant table with one row of help text for each finding rule and hands out the row for
 * a given rule. A row carries the rule, what the finding says, why it matters to braille and
 * large-print readers, a faulty and a repaired sample, the command options that go with the
 * samples, the remedy, and what a run of the tool can do about it. Lookup uses the rule's numeric
 * value as the index, so the order of rows is what ties a text to its rule. A check run during
 * compilation walks the table and stops the build when a row is out of place.
 */
#include "findings/rule_explanations.h"

#include <array>
#include <cstddef>

namespace icaddlint {

namespace {

using namespace std::string_view_literals;

// Goes into the options place of rows whose finding tells what a fix run did, such as an inserted
// or dropped end tag: the faulty sample shows such a finding only when a fix run works on it.
// Being a pointer and not a literal, it cannot be joined to a neighbouring string in the table.
// Rows that need one more option, such as those for --paragraphs, therefore spell out the whole
// text, and a change to the options here or to the output name fixed.txt has to be repeated in
// those rows by hand.
constexpr const char* kFix = "--fix -o fixed.txt";
// What only the classic fix pass does: the modern --fix repairs by the
// fewest edits, closes nothing at line ends and loses no text.
constexpr const char* kClassicFix = "--fix --repair=classic -o fixed.txt";

// In the order of Rule; the static check below keeps it so.
constexpr std::array<RuleExplanation, kRuleCount> kExplanations = {{
    {Rule::kTagStartedTwice,
     "A paired tag is started again while it is still open: its end tag is missing before the second start "
     "tag. The finding names the first start as well.",
     "Braille and large-print software turns each paired tag into a unit of layout (a paragraph, an item, "
     "a bold passage). A tag that never ends swallows the text after it, so two items print as one, or "
     "everything after the bold word comes out bold.",
     "<list><litem>One <litem>Two</litem></list>\n", "<list><litem>One</litem> <litem>Two</litem></list>\n",
     "", "Put the end tag where the first one ends, before the second start tag.",
     "A fix run (--fix) inserts the end tag in front of the second start tag."},
    {Rule::kTagOutsideContainer,
     "A tag that may only stand inside another one stands outside it: <litem> and <lhead> belong inside a "
     "<list>.",
     "A list item without its list cannot be laid out as a list: the transcription software loses the "
     "indentation and numbering that make the list readable by touch or in large type.",
     "<para>Bring:</para>\n<litem>bread</litem>\n",
     "<para>Bring:</para>\n<list><litem>bread</litem></list>\n", "",
     "Start the container (<list>) before the first item and end it after the last.",
     "A fix run (--fix) inserts the missing start tag of the container."},
    {Rule::kTagInsideTag,
     "Some tags divide the text into blocks that cannot hold one another. <para>, <list> and the headings "
     "<h1> to <h6> form one such group (zone 1 of the ICADD/Texas tags), the table of contents tags <toc> "
     "and <toc1> to <toc6> another (zone 2). A tag of a group is started while another tag of the same "
     "group is open.",
     "Blocks that hold each other have no layout in braille or large print: the software ends the first "
     "block at an unforeseen place or runs the two together, and the reader loses the structure.",
     "<para>Bring: <list><litem>bread</litem></list></para>\n",
     "<para>Bring:</para>\n<list><litem>bread</litem></list>\n", "",
     "End the open block before the new one begins: here end the paragraph before the list.",
     "A fix run (--fix) ends the open block in front of the new one."},
    {Rule::kTagNotStarted, "An end tag stands where no tag of its kind is open.",
     "The end tag ends nothing, or it ends the wrong tag in software that pairs tags loosely; either way "
     "the structure the reader is given is not the one meant.",
     "<para>Some <b>bold</b></b> text.</para>\n", "<para>Some <b>bold</b> text.</para>\n", "",
     "Remove the end tag, or add the start tag it belongs to.", "A fix run (--fix) removes the end tag."},
    {Rule::kMemberNotEnded,
     "A container is ended while one of its members is still open: a </list> comes while its last <litem> "
     "has not been ended.",
     "The last item then has no end inside its list, and the software that lays out the list may carry the "
     "item's indentation into the text that follows.",
     "<list><litem>One</litem><litem>Two</list>\n", "<list><litem>One</litem><litem>Two</litem></list>\n", "",
     "End the member before its container: </litem> before </list>.",
     "A fix run (--fix) inserts the member's end tag."},
    {Rule::kTagNeverFinished,
     "A paired tag is started and never ended: the file ends while it is still open.",
     "Everything from the start tag to the end of the file belongs to the tag: one paragraph, one heading "
     "or one bold passage that runs to the last page.",
     "<h1>Title</h1>\n<para>The only paragraph.\n", "<h1>Title</h1>\n<para>The only paragraph.</para>\n", "",
     "Add the end tag where the tag's text ends.",
     "A fix run (--fix) ends the tag at the end of the file, or at the end of its line (unless /c, "
     "--soft-returns)."},
    {Rule::kTagMismatch,
     "A fix run met an end tag that does not end the innermost open tag, in a way it cannot repair by "
     "closing the inner tag first. It keeps the end tag and goes on.",
     "The repaired copy still has tags that end out of order, which the transcription software reads as a "
     "structure other than the one meant.",
     "<para><b><it>word</para></b>\n", "<para><b><it>word</it></b></para>\n", kClassicFix,
     "End the tags in the reverse order of their start tags, innermost first.", ""},
    {Rule::kUnterminatedTag,
     "A \"<\" is not followed by \">\" within 65 characters, so it begins no tag that the check can read. "
     "The text is quoted in the finding.",
     "A \"<\" in the text is taken for the start of a tag, and the text after it may vanish from the braille "
     "or large-print copy as a tag that was never closed.",
     "<para>The sum is smaller when a<bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmn "
     "holds.</para>\n",
     "<para>The sum is smaller when a&lt;bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmn "
     "holds.</para>\n",
     "", "Write a \"<\" that belongs to the text as &lt;, or add the \">\" that closes the tag.", ""},
    {Rule::kTagsInterlaced,
     "Two tags overlap instead of nesting: the outer tag is ended while the inner one is still open.",
     "Overlapping tags have no layout: the transcription software ends one of them at a place the author "
     "did not mean, so emphasis or structure lands on the wrong words.",
     "<para><b>bold <it>both</b> italic</it></para>\n",
     "<para><b>bold <it>both</it></b><it> italic</it></para>\n", "",
     "End the inner tag before the outer one, and start it again after it if the text needs it.",
     "A fix run (--fix) ends the inner tag in front of the outer end tag."},
    {Rule::kNoParagraphTags, "The file has no <para> tag at all.",
     "Without paragraph tags the transcription software cannot tell paragraphs apart: the text comes out "
     "as one block, or broken at every line end of the file.",
     "<h1>Title</h1>\nThe text of the chapter.\n", "<h1>Title</h1>\n<para>The text of the chapter.</para>\n",
     "", "Tag each paragraph with <para> and </para>.",
     "A fix run with /p (--fix --paragraphs) inserts <para> in front of untagged text."},
    {Rule::kNoHeadingTags, "The file has no heading tag (<h1> to <h6>).",
     "Headings are what a braille reader finds a place by, and what large print sets apart; a file without "
     "them may be an excerpt, or its headings may be untagged.",
     "<para>The text of the chapter.</para>\n",
     "<h1>Chapter one</h1>\n<para>The text of the chapter.</para>\n", "",
     "Tag the headings of the document (<h1> for the title, <h2> for its parts, and so on).", ""},
    {Rule::kFixAdvice,
     "The check of the tags found errors: tag pattern errors, or no paragraph or heading tags at all. A fix "
     "run repairs tag pattern errors; the note follows any of these errors.",
     "Tag pattern errors make the braille or large-print copy lose its structure; a fix run writes a "
     "repaired copy, which it checks again.",
     "<h1>Title</h1>\n<para>A paragraph that is never ended, on a line long enough to be taken for a "
     "paragraph of its own.\n",
     "<h1>Title</h1>\n<para>A paragraph that is ended, on a line long enough to be taken for a paragraph of "
     "its own.</para>\n",
     "", "Repair the errors listed, by hand or with a fix run; the note goes with them.",
     "A fix run (--fix -o TARGET) writes a repaired copy and leaves the source as it is."},
    {Rule::kShortLines,
     "No line of the file has 90 characters or more. A file whose paragraphs are single lines has long "
     "lines; one where every line is short was probably saved with a return at the end of every line (soft "
     "returns made hard).",
     "A return at the end of every line ends the tags at every line end in the classic fix run, and may be "
     "read as a line break in the braille or large-print copy, which has lines of another length.",
     "<para>A paragraph saved\nwith a return at the\nend of every line.</para>\n",
     "<para>A paragraph saved with its text on one line, as a word processor keeps it, whatever the width "
     "of the window.</para>\n",
     "", "Join the lines of each paragraph, or check that the file really has short lines (a poem).",
     "The modern --fix closes nothing at line ends; the classic fix run (and --repair=classic) leaves the "
     "tags open at line ends with /c (--soft-returns)."},
    {Rule::kNoLineFeeds,
     "The file has no line feed: its lines end in carriage returns alone, as Macintosh files did.",
     "Read as it is, the whole file is one line: places in the report are all on line 1, and a fix run "
     "cannot end tags at line ends.",
     "<para>One.</para>\r<para>Two.</para>\r", "<para>One.</para>\n<para>Two.</para>\n", "",
     "Save the file with line feeds (Unix) or carriage return and line feed (DOS, Windows) line ends.",
     "/m (--encoding=mac) reads a Macintosh file with its line ends and its character set."},
    {Rule::kBadFile,
     "Some \"<\" characters have no \">\" within 65 characters; the finding counts them. Each is also "
     "listed as an unterminated tag.",
     "Many such characters mean the file is not tagged text at all, or that \"<\" is used in the text; "
     "either way the transcription software will take text for tags.",
     "<para>The sum is smaller when a<bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmn "
     "holds.</para>\n",
     "<para>The sum is smaller when a&lt;bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmn "
     "holds.</para>\n",
     "", "Write each \"<\" of the text as &lt;, and close every tag.", ""},
    {Rule::kControlCharacter,
     "A control character (a character below 32 other than a tab or a line end) stands in the file; the "
     "finding names it as Ctrl and a letter.",
     "Control characters have no meaning in the text, and braille and large-print software either drops "
     "them or takes them for its own commands.",
     "<para>Ring the bell\x07 now.</para>\n", "<para>Ring the bell now.</para>\n", "",
     "Remove the character.", ""},
    {Rule::kFormFeed,
     "The file has form feeds (Ctrl-L), which end pages in print image files: text laid out for a printer "
     "page by page.",
     "A print image has the print's page breaks, running heads and page numbers in its text; the braille "
     "or large-print copy has pages of its own, and those remains end up in its text.",
     "<para>Page one.</para>\n\x0C<para>Page two.</para>\n",
     "<para>Page one.</para>\n<para>Page two.</para>\n", "",
     "Use the text the document was printed from, or remove the page breaks and page remains.", ""},
    {Rule::kEscapeCharacter,
     "The file has escape characters (Ctrl-[), which begin printer commands in print image files.",
     "The printer commands remain in the text of the braille or large-print copy as stray letters.",
     "\x1B&l0O<para>Text.</para>\n", "<para>Text.</para>\n", "",
     "Use the text the document was printed from, or remove the printer commands.", ""},
    {Rule::kHighBitCharacter,
     "A byte above 126 stands in a file read byte by byte. What character it is depends on the character "
     "set the file was written in, which plain text does not record.",
     "The transcription software reads ICADD texts as ASCII: an accented letter or a curly quote that is "
     "not written as its entity comes out as a wrong character or as nothing in braille and large print.",
     "<para>caf\xE9</para>\n", "<para>caf&eacute;</para>\n", "--encoding=bytes",
     "Write the character as its entity (&eacute;).",
     "The modern form reads a UTF-8 or Windows-1252 file as such by itself (--encoding=auto); else "
     "read the file in its character set and the characters become entities in a fix run: "
     "--encoding=utf-8 (/u), --encoding=windows-1252 (/w), --encoding=cp437 (/h) for DOS files, "
     "--encoding=mac (/m) for Macintosh files."},
    {Rule::kMacintoshCharacter,
     "A byte that Macintosh word processors often left in text (their curly quotes, dashes and spaces) "
     "stands in a file read byte by byte.",
     "If the file comes from a Macintosh, all its characters above 126 mean something other than they do "
     "elsewhere, and come out wrong in braille and large print.",
     "<para>\xD2Quoted\xD3</para>\n", "<para>&ldquo;Quoted&rdquo;</para>\n", "--encoding=bytes",
     "Write the characters as their entities.",
     "/m (--encoding=mac) reads the file as a Macintosh file; a fix run then writes the entities."},
    {Rule::kMarkupResidue,
     "A character that seldom stands in running text but often remains of other markup (word processor "
     "codes, TeX, e-mail) stands in the file: = @ \\ ^ _ ` | ~ { or }.",
     "Remains of other markup are read out or embossed as they stand, and break the text for the reader.",
     "<para>The _underlined_ word.</para>\n", "<para>The <it>underlined</it> word.</para>\n", "",
     "Check each: keep it where it belongs to the text, else replace the old markup by its tag.", ""},
    {Rule::kStrayGreaterThan, "A \">\" stands in the text, outside a tag.",
     "The transcription software may take it for the end of a tag and drop the text before it.",
     "<para>5 > 3</para>\n", "<para>5 &gt; 3</para>\n", "", "Write it as &gt;.", ""},
    {Rule::kStrayAmpersand,
     "An \"&\" followed by a blank stands in the text; an \"&\" begins an entity such as &eacute;.",
     "The transcription software may take it for the start of an entity and misread the text after it.",
     "<para>Salt & pepper</para>\n", "<para>Salt &amp; pepper</para>\n", "", "Write it as &amp;.", ""},
    {Rule::kBlankLines,
     "Several returns stand in a row (blank lines); the finding counts the runs of each length.",
     "Blank lines mean nothing to the transcription software, which spaces blocks by their tags; many of "
     "them show a file laid out by hand rather than tagged.",
     "<para>One.</para>\n\n\n<para>Two.</para>\n", "<para>One.</para>\n<para>Two.</para>\n", "",
     "Nothing needs to be done; remove the blank lines if the file is meant to be tagged only.", ""},
    {Rule::kBlankLinesComparison,
     "How many single returns the file has, beside the runs of returns, to compare them: a file with many "
     "runs and few single returns was laid out by blank lines.",
     "It shows whether blank lines or tags divide the file.", "<para>One.</para>\n\n\n<para>Two.</para>\n",
     "<para>One.</para>\n<para>Two.</para>\n", "", "Nothing needs to be done.", ""},
    {Rule::kUntaggedText, "More than a tenth of the visible characters stand outside every paired tag.",
     "Untagged text has no layout of its own in braille or large print: the software runs it into the "
     "block before or after it, or drops its paragraph breaks.",
     "<h1>Title</h1>\nAll of this text stands outside the tags.\n",
     "<h1>Title</h1>\n<para>All of this text stands inside a paragraph.</para>\n", "",
     "Tag the text: paragraphs with <para>, headings with <h1> to <h6>, lists with <list> and <litem>.",
     "A fix run with /p (--fix --paragraphs) inserts <para> in front of untagged text, once the rest is "
     "tagged."},
    {Rule::kUnknownTag,
     "A text in angle brackets is not a tag of the ICADD/Texas set (see --list-tags): a tag of HTML, of "
     "a word processor, or a typing error.",
     "The transcription software knows the ICADD/Texas tags only; any other tag is dropped, or worse "
     "embossed as text.",
     "<para>Some <strong>strong</strong> words.</para>\n", "<para>Some <b>strong</b> words.</para>\n", "",
     "Replace the tag by the ICADD/Texas tag that means the same, or remove it.",
     "/g (--global-replace) rewrites tags by the rules of IMPROVE.RUL, which can be adapted; a fix run "
     "(--fix) drops the tags that remain unknown."},
    {Rule::kGlobalReplaceAdvice,
     "The file has tags that are not ICADD/Texas tags, which the rules of IMPROVE.RUL may rewrite or "
     "remove.",
     "Unknown tags are lost or embossed as text in the braille or large-print copy.",
     "<para>Some <strong>strong</strong> words.</para>\n", "<para>Some <b>strong</b> words.</para>\n", "",
     "Replace the tags by hand, or let the rules do it.",
     "/g (--global-replace) rewrites the file by the rules of IMPROVE.RUL first; add rules there for the "
     "tags of your files."},
    {Rule::kByteOrderMarkAtStart,
     "The file begins with a byte order mark (U+FEFF), which editors write to say the file is Unicode. "
     "The run drops it.",
     "Older transcription software reads the mark as three stray characters at the start of the text.",
     "\xEF\xBB\xBF<para>Text.</para>\n", "<para>Text.</para>\n", "--encoding=utf-8",
     "Nothing needs to be done: a repaired copy has no mark. Save the file without it (\"UTF-8\" rather "
     "than \"UTF-8 with BOM\") if other software needs that.",
     ""},
    {Rule::kInvalidUtf8,
     "Bytes of a file read as UTF-8 are not well-formed UTF-8. They are kept as they stand.",
     "Such bytes have no character: they come out as nothing, or as wrong characters, in braille and "
     "large print. Often the file is not UTF-8 at all but Windows-1252.",
     "<para>caf\xE9</para>\n", "<para>caf\xC3\xA9</para>\n", "--encoding=utf-8",
     "Check which character set the file is in; replace the bytes by the characters meant.",
     "If the file is Windows-1252, read it with --encoding=windows-1252 (/w)."},
    {Rule::kUndefinedWindows1252,
     "A byte of a file read as Windows-1252 is one of the five (81, 8D, 8F, 90 and 9D, in hexadecimal) that "
     "Windows-1252 leaves undefined. It is kept as it stands.",
     "The byte stands for no character, so the braille or large-print copy gets none or a wrong one; the "
     "file may be in another character set.",
     "<para>caf\x81</para>\n", "<para>caf&eacute;</para>\n", "--encoding=windows-1252",
     "Check which character set the file is in, and remove or replace the byte.", ""},
    {Rule::kInvalidUtf16,
     "A file read as UTF-16 has a surrogate without its partner, or an odd byte at its end.",
     "The unit stands for no character; the text around it may have been cut or joined badly.",
     "\xFF\xFE<\0p\0a\0r\0a\0>\0x\0\0\xD8<\0/\0p\0a\0r\0a\0>\0\n\0"sv,
     "\xFF\xFE<\0p\0a\0r\0a\0>\0x\0<\0/\0p\0a\0r\0a\0>\0\n\0"sv, "--encoding=utf-16",
     "Check the file at that place, and save it again from the program that made it.",
     "A fix run (--fix) writes the unit as a numeric character reference, to be replaced by hand."},
    {Rule::kByteOrderMarkInside,
     "A byte order mark (U+FEFF) stands inside the file, not at its start. The run drops it.",
     "It is invisible in an editor but may come out as a stray character; it is usually left where two "
     "files were joined.",
     "<para>One.</para>\n\xEF\xBB\xBF<para>Two.</para>\n", "<para>One.</para>\n<para>Two.</para>\n",
     "--encoding=utf-8", "Remove the mark, an invisible character, at that place.", ""},
    {Rule::kNoEntity,
     "A character of the file has no ICADD entity, so it cannot be written in the ASCII that ICADD texts "
     "are read in.",
     "The transcription software cannot render the character; a braille transcriber has to decide how to "
     "write it (a word, a symbol of the braille code).",
     "<para>It costs 5 \xE2\x82\xAC.</para>\n", "<para>It costs 5 euros.</para>\n", "--encoding=utf-8",
     "Replace the character by text or by an entity.",
     "A fix run (--fix) writes it as a numeric character reference (&#x20AC;), to be replaced later."},
    {Rule::kNumericReference,
     "A numeric character reference (&#x20AC; or &#8364;) stands in the text. ICADD texts name characters "
     "by their entities.",
     "The transcription software may not know numeric references, and embosses them as they stand.",
     "<para>It costs 5 &#x20AC;.</para>\n", "<para>It costs 5 euros.</para>\n", "--encoding=utf-8",
     "Replace the reference by text or by the character's entity.", ""},
    {Rule::kRepairEndTagInserted,
     "A fix run inserted an end tag: where a tag was started again, a block began inside another, a "
     "container ended before its member, or at the end of the file.",
     "The fix run guesses where the tag ends; where it guesses wrong, the braille or large-print copy has "
     "the wrong structure.",
     "<para><b>bold</para>\n", "<para><b>bold</b></para>\n", kFix,
     "Check that the tag now ends where the text means it to; in the source, put the end tag there.", ""},
    {Rule::kRepairStartTagInserted,
     "A fix run inserted the container a tag must stand in: a <list> in front of a <litem> outside one.",
     "The fix run guesses where the list begins; where it guesses wrong, items of one list are split.",
     "<para>Bring:</para><litem>bread</litem>\n", "<para>Bring:</para><list><litem>bread</litem></list>\n",
     kFix, "Check that the container begins and ends where the text means it to.", ""},
    {Rule::kRepairParagraphInserted, "A fix run with /p inserted <para> in front of text outside every tag.",
     "The fix run takes each run of untagged text for a paragraph, which may join or split what the "
     "author meant as paragraphs.",
     "<h1>Title</h1>\nUntagged text.\n", "<h1>Title</h1>\n<para>Untagged text.</para>\n",
     "--fix -o fixed.txt --paragraphs",
     "Check that the text is a paragraph; tag the paragraphs in the source.", ""},
    {Rule::kRepairItemContinued,
     "A fix run with /p began a new list item after a line end closed the item before it.",
     "Each line of the list becomes an item of its own, which is wrong where an item spans lines.",
     "<list><litem>one\ntwo\n</list>\n", "<list><litem>one</litem>\n<litem>two</litem>\n</list>\n",
     "--fix --repair=classic -o fixed.txt --paragraphs",
     "Check that the line is an item of its own; tag the items in the source.",
     "A fix run with /c (--soft-returns) does not close items at line ends."},
    {Rule::kRepairLineEndClosing,
     "A fix run ended an open tag at the end of its line, as its end tag is missing from the file.",
     "Where the file's lines end at soft returns, the tags end in the middle of their text, and the braille "
     "or large-print copy loses the rest of the paragraph's structure.",
     "<para><b>bold\n</para>\n", "<para><b>bold</b>\n</para>\n", kClassicFix,
     "Add the end tags that are missing.",
     "Use /c (--soft-returns) if the file's lines are broken by soft returns: the tags then stay open at "
     "line ends."},
    {Rule::kRepairEndTagDropped, "A fix run dropped an end tag whose start tag is not open.",
     "Where the start tag is missing rather than the end tag wrong, the repaired copy lacks a unit of the "
     "structure.",
     "<para>Some <b>bold</b></b> text.</para>\n", "<para>Some <b>bold</b> text.</para>\n", kFix,
     "Check whether a start tag is missing before it.", ""},
    {Rule::kRepairUnknownTagDropped,
     "A fix run dropped a text in angle brackets that is not an ICADD/Texas tag.",
     "The tag may have carried meaning (emphasis, a heading) that the repaired copy then lacks.",
     "<para>Some <strong>strong</strong> words.</para>\n", "<para>Some <b>strong</b> words.</para>\n", kFix,
     "Replace such tags by ICADD/Texas tags where they carry meaning.",
     "/g (--global-replace) rewrites them by the rules of IMPROVE.RUL first."},
    {Rule::kRepairAttributesStripped,
     "A fix run removed the attributes of a paired start tag (<para class=\"x\"> became <para>).",
     "The transcription software does not read attributes; where they carried meaning, it is lost.",
     "<para class=\"note\">Text.</para>\n", "<para>Text.</para>\n", kFix,
     "Nothing needs to be done, unless the attributes are needed later.",
     "/a (--keep-attributes) keeps them."},
    {Rule::kRepairTagEmptied,
     "A tag that holds text in the source holds none in the repaired copy: the fix run ended it before its "
     "text, usually at a line end that comes right after the start tag.",
     "The text loses its tag: a heading or a bold passage prints as plain text in braille and large print.",
     "<para><b>\nbold</para>\n", "<para><b>bold</b></para>\n", kClassicFix,
     "Put the start tag on the line of its text, or add the end tag.",
     "Use /c (--soft-returns) if the file's lines are broken by soft returns."},
    {Rule::kRepairTextLost,
     "Text of the source is missing from the repaired copy: a \"<\" in the text began what the fix run "
     "took for a tag, and the fix run dropped it with the text that followed.",
     "Text is lost from the braille or large-print copy without a trace.", "<para>x <3 y</para>\n",
     "<para>x &lt;3 y</para>\n", kClassicFix,
     "Write a \"<\" that begins no tag as &lt;, and close every tag.",
     "--strict keeps the old target when the repaired copy lacks text of the source."},
    {Rule::kRepairTagDeleted,
     "A fix run removed a tag so that the tags nest: the fewest insertions and deletions that make them a "
     "tree the check accepts deleted this one.",
     "A tag in the wrong place, such as a paragraph inside a list item, would make the check and the "
     "braille translation lose their way; without it the structure holds, but the tag's meaning is gone.",
     "<list><litem><para>An item.</para></litem></list>\n", "<list><litem>An item.</litem></list>\n", kFix,
     "Check whether the tag belongs elsewhere, and move it there.", ""},
    {Rule::kRepairTextEscaped,
     "A fix run wrote a \"<\" that begins no tag, or a \">\" in the text, as &lt; or &gt;, so that the "
     "text around it is not read as a tag.",
     "A \"<\" in the text makes a checker or a translator take what follows for a tag and drop it.",
     "<para>x < y</para>\n", "<para>x &lt; y</para>\n", kFix,
     "Write a \"<\" or \">\" of the text as &lt; or &gt; in the source.", ""},
}};

// Compares the rule written in each row with the row's position, which is what the lookup by index
// relies on. Only that field is looked at: a row that names the right rule but carries its
// neighbour's texts or samples still passes, so whoever moves or copies rows has to match the
// words to the rule. It must stay constexpr and read nothing but constexpr data, because its one
// use is in a static_assert, which needs the answer while compiling.
constexpr bool inRuleOrder() {
  // The bound is the array's declared length, kRuleCount, not the number of rows typed in. A
  // surplus row does not compile at all. A row left out in the middle moves the later ones up:
  // without the kTagOutsideContainer row, index 1 would hold kTagInsideTag, whose value is 2, and
  // the comparison fails there. Two swapped rows fail at the first of the two. Position 0 has to
  // hold kTagStartedTwice, so that rule has the value 0, and each row after it has to be one
  // higher than the last.
  for (std::size_t i = 0; i < kExplanations.size(); ++i)
    if (kExplanations[i].rule != static_cast<Rule>(i)) return false;
  // Reached only when no position disagreed. As the positions all differ, this also proves that no
  // rule has two rows and that each value from 0 up to kRuleCount - 1 has one, so duplicates and
  // gaps need no check of their own.
  return true;
}
// Turns a misplaced row into a build error with this message, so the order costs nothing at run
// time and a wrong explanation cannot reach a report through a shifted index. It has to stand
// after both the table and the function body, since a constexpr function can be evaluated in a
// constant expression only once it is defined. To add a rule, put its row at the same place in the
// table as its enumerator has in Rule; a row appended at the end passes only if the enumerator is
// the last one too.
static_assert(inRuleOrder(), "every rule needs its explanation, in the order of Rule");

}  // namespace

// Indexes the table directly, with no search: kTagInsideTag has the value 2 and gets the third
// row. The index is not checked at run time, so rule must be a real enumerator below kRuleCount; a
// number cast to Rule from elsewhere has to be tested by the caller first, as reading past the
// array is undefined behaviour. The reference points into constant data that lasts as long as the
// program, so callers may keep it and have nothing to free. The table sits in the unnamed
// namespace, which makes this function the way to it from other source files.
const RuleExplanation& ruleExplanation(Rule rule) { return kExplanations[static_cast<std::size_t>(rule)]; }

}  // namespace icaddlint
