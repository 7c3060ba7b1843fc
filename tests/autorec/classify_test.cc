/*
 * Checks which Format classifyFormat gives for samples built in memory, and how much of a file it
 * reads to decide. The parameter suites pair sample bytes with an expected result and send them
 * through classify(), which wraps them in a MemoryProbe. Cut and corrupted containers follow,
 * where the classifier has to come to an end and may report only the container's own format or an
 * accepted one. SyntheticProbe then stands in for files of 4 GiB that exist only as a function,
 * and counts the bytes read. The last tests call isPlainAscii directly. Each test prepares the
 * data it changes, so none depends on the order of running.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "autorec/format_samples.h"
#include "autorec/non_text_samples.h"
#include "recognise/classify.h"
#include "recognise/text_heuristics.h"

namespace icaddlint::autorec {
namespace {

using samples::ByteOrder;
using samples::bytesOf;
using samples::ByteString;
using samples::CodePage;
using samples::concat;
using samples::encode;

// One sample with the result it must give. The suites for word processor files, other files and
// texts share this type, so caseName serves them all.
struct Case {
  // Becomes the last part of the test's name. GoogleTest takes only letters, digits and
  // underscores there, and the names within one instantiation must differ.
  std::string name;
  ByteString bytes;
  Format expected;
};

// Keeps the bytes out of the test listing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Hands the name on unchanged, so a case name with a space or hyphen would be rejected when the
// tests are registered. sampleName does the replacing for samples with freely written names.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which doesn't look into an unnamed
// namespace nested in the type's own. That is why the unnamed namespace is closed before this
// overload and reopened after it. A failed comparison then shows the number of the format.
void PrintTo(Format format, std::ostream* out) { *out << static_cast<int>(format); }

namespace {

// The probe is a temporary that lasts until classifyFormat returns. That is long enough, because
// the result is a plain Format value and keeps no hold on the bytes.
Format classify(const ByteString& bytes) { return classifyFormat(MemoryProbe(bytes)); }

// Works on its own copy, so the argument stays as it was. A size below the current length would
// cut the bytes off instead of padding them, so callers pass the final length, not the number of
// bytes to add.
ByteString padTo(ByteString bytes, std::size_t size, unsigned char fill) {
  bytes.resize(size, fill);
  return bytes;
}

// Holds only ASCII characters and CR LF line ends. The same text therefore serves as the plain
// ASCII sample and, with two bytes to a character, as the UTF-16 samples with and without a byte
// order mark.
const std::string kEnglish =
    "It was a bright cold day in April, and the clocks were striking thirteen.\r\n"
    "The hallway smelt of boiled cabbage and old rag mats. At one end of it a\r\n"
    "coloured poster, too large for indoor display, had been tacked to the wall.\r\n";

// The order of the entries matters: firstPart is the content of the entry before
// word/document.xml, so a large one moves the telling name further into the file. One case passes
// 100 * 1024 = 102,400 bytes for this.
ByteString docx(std::string firstPart = "<Types/>") {
  return samples::zipArchive({{"[Content_Types].xml", std::move(firstPart)},
                              {"_rels/.rels", "<Relationships/>"},
                              {"word/document.xml", "<w:document/>"},
                              {"word/styles.xml", "<w:styles/>"}});
}

// The mimetype entry has to come first. An archive with the same text media type in its second
// entry is expected to give kUnknown, and so is one built here with the spreadsheet type.
ByteString openDocument(std::string mimetype) {
  return samples::zipArchive({{"mimetype", std::move(mimetype)},
                              {"content.xml", "<office:document-content/>"},
                              {"META-INF/manifest.xml", "<manifest:manifest/>"}});
}

// The second line carries four bytes above 0x7F, so the whole is not plain ASCII. The texts
// further down that quote a PDF header, even together with the end marker, hold only plain
// characters and must stay kAscii.
const ByteString kPdf = bytesOf(
    "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n");

// --- Files of word processors and other non-text formats ---------------------

class AutorecWordProcessorFiles : public ::testing::TestWithParam<Case> {};

// A failure names the case through caseName and shows both formats as numbers.
TEST_P(AutorecWordProcessorFiles, AreRecognised) {
  EXPECT_EQ(classify(GetParam().bytes), GetParam().expected);
}

// Samples with zero bytes pass an explicit length, as a bare literal would end at the first zero:
// the WordPerfect prefix is 4 + 8 = 12 bytes. The control character before CompObj stands in a
// literal of its own, since a hex escape takes in all hex digits that follow and would swallow the
// C. A directory entry has 128 bytes, so a sector of 512 holds four. With the root as entry 0,
// WordDocument as the sixth stream is entry 6 and falls in the second sector. The 12 for large
// sectors is a power of two: 4096 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, AutorecWordProcessorFiles,
    ::testing::Values(
        Case{"Rtf",
             bytesOf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 "
                     "Hello, world.\\par\r\n}"),
             Format::kRtf},
        Case{"RtfAfterUtf8Mark", bytesOf("\xEF\xBB\xBF{\\rtf1\\ansi Hello\\par}"), Format::kRtf},
        Case{"WordPerfect51", padTo(bytesOf({"\xFFWPC\x10\x00\x00\x00\x01\x0A\x00\x01", 12}), 256, 0),
             Format::kWordPerfect5},
        Case{"WordForDos",
             concat({padTo(bytesOf({"\x31\xBE\x00\x00\x00\xAB", 6}), 128, 0),
                     bytesOf("Dear Sir,\r\nThank you for your letter.")}),
             Format::kWordForDos},
        Case{"PdfAtStart", kPdf, Format::kPdf},
        Case{"PdfAfterLeadingLine", concat({bytesOf("From the archive, item 12\r\n"), kPdf}), Format::kPdf},
        Case{"Utf16LittleEndianWithMark", samples::utf16(kEnglish, ByteOrder::kLittleEndian, true),
             Format::kUtf16},
        Case{"Utf16BigEndianWithMark", samples::utf16(kEnglish, ByteOrder::kBigEndian, true), Format::kUtf16},
        Case{"Utf16LittleEndianBare", samples::utf16(kEnglish, ByteOrder::kLittleEndian, false),
             Format::kUtf16},
        Case{"Utf16BigEndianBare", samples::utf16(kEnglish, ByteOrder::kBigEndian, false), Format::kUtf16},
        Case{"EbcdicParagraph",
             encode("The quarterly report of the accounts department is attached.\n"
                    "Please review the figures for the second quarter (April to June)\n"
                    "and return your comments to the finance office before the 30th.\n",
                    CodePage::kEbcdic037),
             Format::kEbcdic},
        // Tags and punctuation are bytes of ASCII letters in EBCDIC: "<ti>"
        // is 4C A3 89 6E, "</" 4C 61, "." 4B and "," 6B.
        Case{"EbcdicTaggedText",
             encode("<ti>The Long Journey</ti>\r\n"
                    "<para>When the <b>first</b> travellers reached the inn, they rested.</para>\r\n"
                    "<list>\r\n<litem>Bread &amp; water, 2 loaves</litem>\r\n"
                    "<litem>Maps (old, torn)</litem>\r\n</list>\r\n",
                    CodePage::kEbcdic037),
             Format::kEbcdic},
        Case{"WordStarAllSigns", samples::wordStar({}), Format::kWordStar},
        Case{"WordStarWithoutDotCommands", samples::wordStar({.dotCommands = false}), Format::kWordStar},
        Case{"WordStarWithoutSoftReturns", samples::wordStar({.softReturns = false}), Format::kWordStar},
        Case{"WordStarWithoutMarkedWordEnds", samples::wordStar({.markedWordEnds = false}),
             Format::kWordStar},
        Case{"WordForWindows", samples::compoundFile({u"WordDocument", u"1Table", u"Data"}),
             Format::kWordForWindows},
        Case{"WordForWindowsEntryInSecondDirectorySector",
             samples::compoundFile({u"1Table", u"\x05SummaryInformation", u"Data", u"ObjectPool",
                                    u"\x01"
                                    u"CompObj",
                                    u"WordDocument"}),
             Format::kWordForWindows},
        Case{"WordForWindowsLargeSectors", samples::compoundFile({u"1Table", u"WordDocument"}, 12),
             Format::kWordForWindows},
        Case{"Docx", docx(), Format::kWord2007},
        Case{"DocxWithDocumentPartPastTheHead", docx(std::string(100 * 1024, 'x')), Format::kWord2007},
        Case{"DocxCutBeforeItsCentralDirectory",
             samples::zipArchive({{"word/document.xml", "<w:document/>"}}, false), Format::kWord2007},
        Case{"OpenDocumentText", openDocument("application/vnd.oasis.opendocument.text"), Format::kWriter},
        Case{"OpenDocumentTextTemplate", openDocument("application/vnd.oasis.opendocument.text-template"),
             Format::kWriter}),
    caseName);

// --- Files that are no text at all ---------------------------------------------

class AutorecNonTextFiles : public ::testing::TestWithParam<samples::NonTextSample> {};

// The samples give their expected format as a number, so the result is cast before the comparison.
TEST_P(AutorecNonTextFiles, AreRecognised) {
  EXPECT_EQ(static_cast<int>(classify(GetParam().bytes)), GetParam().format);
}

// Turns a sample's free-form name into one GoogleTest accepts by replacing each other character
// with an underscore. Two names that differ only in such characters, say "a b" and "a-b", both
// become "a_b" and would clash as duplicates.
std::string sampleName(const ::testing::TestParamInfo<samples::NonTextSample>& info) {
  std::string name;
  // The cast is needed because isalnum has undefined behaviour for negative values, which a char
  // above 0x7F has where char is signed.
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Formats, AutorecNonTextFiles, ::testing::ValuesIn(samples::nonTextSamples()),
                         sampleName);

// The office documents keep their own numbers, and a ZIP archive of a text
// is an archive however its text reads.
TEST(AutorecZipArchives, OfficeDocumentsWinOverArchives) {
  EXPECT_EQ(classify(docx()), Format::kWord2007);
  EXPECT_EQ(classify(openDocument("application/vnd.oasis.opendocument.text")), Format::kWriter);
  // The media type of Writer files stands at the start of an entry's content here, but the entry
  // is called readme.txt. A search for the string without regard to the entry's name would wrongly
  // give kWriter.
  EXPECT_EQ(classify(samples::zipArchive({{"readme.txt",
                                           "application/vnd.oasis.opendocument.text is "
                                           "the media type of Writer files."}})),
            Format::kArchive);
  // The same trap for Word: the name of the document part appears as content, not as the name of
  // an entry.
  EXPECT_EQ(classify(samples::zipArchive({{"notes.txt", "word/document.xml"}})), Format::kArchive);
}

// --- Other files, and too little evidence for a refusal ----------------------

class AutorecOtherFiles : public ::testing::TestWithParam<Case> {};

// The results here are kUnknown throughout, even for the ZIP-based samples: a spreadsheet or
// workbook must not fall back to kArchive.
TEST_P(AutorecOtherFiles, AreAccepted) { EXPECT_EQ(classify(GetParam().bytes), GetParam().expected); }

// Near misses of the formats above. One WordStar sign alone is too little, while the earlier suite
// shows that two of the three are enough, whichever is left out. The UTF-32 mark FF FE 00 00
// begins with the UTF-16 mark FF FE, so the two zero bytes after it have to be looked at. In the
// workbook with an embedded object the WordDocument stream is passed apart from the top-level ones
// and must not count. A name that only begins with WordDocument must not match either.
INSTANTIATE_TEST_SUITE_P(
    Formats, AutorecOtherFiles,
    ::testing::Values(
        Case{"ExcelWorkbook", samples::compoundFile({u"Workbook", u"\x05SummaryInformation"}),
             Format::kUnknown},
        Case{"ExcelWorkbookWithEmbeddedWordObject",
             samples::compoundFile({u"Workbook", u"\x05SummaryInformation"}, 9,
                                   {u"\x01"
                                    u"CompObj",
                                    u"1Table", u"WordDocument"}),
             Format::kUnknown},
        Case{"StreamNamedLikeWordDocumentButLonger", samples::compoundFile({u"WordDocuments"}),
             Format::kUnknown},
        Case{"Spreadsheet", openDocument("application/vnd.oasis.opendocument.spreadsheet"), Format::kUnknown},
        Case{"OpenDocumentMimetypeNotFirst",
             samples::zipArchive({{"content.xml", "<office:document-content/>"},
                                  {"mimetype", "application/vnd.oasis.opendocument.text"}}),
             Format::kUnknown},

        Case{"Xlsx",
             samples::zipArchive({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}}),
             Format::kUnknown},
        Case{"Utf32WithMark",
             concat({bytesOf({"\xFF\xFE\0\0", 4}), bytesOf({"H\0\0\0e\0\0\0l\0\0\0l\0\0\0o\0\0\0", 20})}),
             Format::kUnknown},
        Case{"ShortEbcdic", encode("HELLO WORLD", CodePage::kEbcdic037), Format::kUnknown},
        Case{"WordStarDotCommandsOnly", samples::wordStar({.softReturns = false, .markedWordEnds = false}),
             Format::kUnknown},
        Case{"WordStarSoftReturnsOnly", samples::wordStar({.dotCommands = false, .markedWordEnds = false}),
             Format::kUnknown},
        Case{"WordStarMarkedWordEndsOnly", samples::wordStar({.dotCommands = false, .softReturns = false}),
             Format::kUnknown}),
    caseName);

// --- Texts: none may be refused ---------------------------------------------

class AutorecTextFiles : public ::testing::TestWithParam<Case> {};

// The expected value is kAscii or kUnknown throughout this suite, which is instantiated three
// times: for encodings, for texts that start like signatures and for tiny files.
TEST_P(AutorecTextFiles, AreAccepted) { EXPECT_EQ(classify(GetParam().bytes), GetParam().expected); }

// A text gives kAscii only if all its bytes are plain, including tab, form feed and a closing
// 0x1A; one accented letter is enough for kUnknown. Many samples carry a sign of WordStar by
// accident and guard against taking it for the real thing. In the sample with a UTF-8 mark the
// literal is split after the mark, because the C of the next word is a hex digit and would be read
// as part of the last escape.
INSTANTIATE_TEST_SUITE_P(
    Encodings, AutorecTextFiles,
    ::testing::Values(
        Case{"Ascii", bytesOf(kEnglish + "\tIndented line.\f\r\n\x1A"), Format::kAscii},
        Case{"IcaddTagged",
             bytesOf("<h1>The Long Journey</h1>\r\n"
                     "<para>When the <b>first</b> travellers reached the caf&eacute;, they "
                     "rested.</para>\r\n<list>\r\n<litem>Bread &amp; water</litem>\r\n"
                     "<litem>Maps</litem>\r\n</list>\r\n"),
             Format::kAscii},
        Case{"AsciiQuotingRtf", bytesOf("An RTF file starts like this:\r\n{\\rtf1\\ansi Hello\\par}\r\n"),
             Format::kAscii},
        Case{"AsciiQuotingPdfHeaderAtLineStart",
             bytesOf("The first line of the file reads\n%PDF-1.4\nfollowed by a comment.\n"), Format::kAscii},
        Case{"AsciiQuotingPdfHeaderAndEnd",
             bytesOf("A PDF file starts with %PDF-1.4 and its last line is\n%%EOF\n"), Format::kAscii},
        Case{"Latin1French",
             encode("Le château de la forêt était déjà célèbre à l'époque où les élèves\r\n"
                    "du lycée venaient y étudier l'histoire. Après la guerre, le\r\n"
                    "propriétaire, un vieil homme très généreux, offrit la bibliothèque\r\n"
                    "à la ville; on y trouve aujourd'hui des gravures du XVIIe siècle.\r\n",
                    CodePage::kLatin1),
             Format::kUnknown},
        // Many words end in an accented letter, as WordStar marks them, and
        // troff's dot commands look like WordStar's.
        Case{"Latin1SpanishTroffWithWordFinalAccents",
             encode(".po 1i\n.pl 11i\n"
                    "Él llegó tarde y comió allí. Después habló con José, que le contó por\n"
                    "qué se marchó así. Mañana sabrá si está aquí o allá; quizá vendrá\n"
                    "también su mamá, o quizá papá, y después irá él a la estación.\n"
                    "Nadie sabía qué pasó aquel día en el café; según Inés, Ramón llegó\n"
                    "tarde y habló poco, pero después cantó una canción que aprendió allá\n"
                    "en Perú, y todos aplaudieron cuando terminó su actuación.\n",
                    CodePage::kLatin1),
             Format::kUnknown},
        Case{"Latin1German",
             encode("Die Straße führt über die Brücke zum Schloß. Größere Häuser säumen\r\n"
                    "den Weg; dahinter öffnet sich ein grüner Hügel, auf dem im Frühjahr\r\n"
                    "Schafe weiden. Für Besucher gibt es ein Café mit Blick über das Tal.\r\n",
                    CodePage::kLatin1),
             Format::kUnknown},
        Case{"Windows1252Quotes",
             encode("It’s the “best” café in town – or so they say… The owner’s daughter\r\n"
                    "bakes croissants every morning; the price is €2 each.\r\n",
                    CodePage::kWindows1252),
             Format::kUnknown},
        Case{"Cp437BoxDrawing",
             encode("╔══════════════════════╗\r\n║ Menü du jour         ║\r\n"
                    "╚══════════════════════╝\r\n┌──────────┬──────────┐\r\n"
                    "│ Café     │ 2,50     │\r\n├──────────┼──────────┤\r\n"
                    "│ Crème    │ 3,00     │\r\n└──────────┴──────────┘\r\n"
                    "Temperatur: 20°C ± 2°, Größe: groß.\r\n",
                    CodePage::kCp437),
             Format::kUnknown},
        // In code page 437 "ì" is 0x8D: each line end looks like a soft return.
        Case{"Cp437ItalianWithUnixLineEnds",
             encode("Arriverò lunedì\nRipartirò martedì\nTornerò mercoledì\nPoi giovedì\n"
                    "La città è così bella che ci resterò più a lungo.\n",
                    CodePage::kCp437),
             Format::kUnknown},
        // Dot commands written on DOS, the rest added on Unix.
        Case{"Cp437TroffWithMixedLineEnds",
             encode(".po 1i\r\n.pl 11i\r\n.he 'Capitolo uno'\r\nArriverò lunedì\n"
                    "Ripartirò martedì\nTornerò mercoledì\nE poi, forse, giovedì\nNon lo so ancora.\n",
                    CodePage::kCp437),
             Format::kUnknown},
        // Nearly every word ends in a letter with bit 7 set.
        Case{"Cp1251RussianWithDotCommands",
             encode(".po 1i\r\n.pl 11i\r\nВ начале было слово, и слово было у Бога, и слово было\r\n"
                    "Бог. Оно было в начале у Бога. Все через него начало быть, и без\r\n"
                    "него ничто не начало быть, что начало быть. В нем была жизнь, и\r\n"
                    "жизнь была свет человеков. И свет во тьме светит, и тьма не объяла\r\n"
                    "его. Был человек, посланный от Бога; имя ему Иоанн.\r\n",
                    CodePage::kWindows1251),
             Format::kUnknown},
        Case{"MacRomanFrench",
             encode("L’été dernier, nous sommes allés à Genève… C’était très agréable.\r"
                    "Le garçon a reçu une lettre de sa sœur: “Viens vite!” disait-elle.\r"
                    "• Pain • Fromage • Vin — et voilà le déjeuner.\r",
                    CodePage::kMacRoman),
             Format::kUnknown},
        // "č" in UTF-8 ends in 0x8D: each line end looks like a soft return.
        Case{"Utf8CzechAndQuotes",
             bytesOf("Příliš žluťoučký kůň úpěl ďábelské ódy.\nklíč\nmíč\nmeč\nbič\n"
                     "Une “citation” naïve — 日本語のテキスト.\n"),
             Format::kUnknown},
        Case{"Utf8WithMark",
             bytesOf("\xEF\xBB\xBF"
                     "Café au lait, s’il vous plaît.\n"),
             Format::kUnknown},
        Case{"WordStarNondocumentMode",
             bytesOf(".op\r\n.pl 66\r\n.lm 5\r\nA plain file with dot commands only.\r\n.pa\r\n"),
             Format::kAscii}),
    caseName);

// Signatures made of letters, and "ustar" where a tar archive has it: the
// binary fields that follow them in their formats are missing.
INSTANTIATE_TEST_SUITE_P(
    TextsStartingLikeSignatures, AutorecTextFiles,
    ::testing::Values(
        Case{"Gif", bytesOf("GIF89a and GIF87a are the two versions of the format.\r\n"), Format::kAscii},
        Case{"Bmp", bytesOf("BMW and Audi\r\n"), Format::kAscii},
        Case{"MzWithNulLater",
             bytesOf(std::string("MZ Motorrad- und Zweiradwerk, Zschopau, 1906 to 2008; the "
                                 "rest of the\r\nline is lost.") +
                     '\0'),
             Format::kUnknown},
        Case{"Riff", bytesOf("RIFF  WAVE is how a wave file begins.\r\n"), Format::kAscii},
        Case{"Id3", bytesOf("ID3 tags name the artist and the title of a song.\r\n"), Format::kAscii},
        Case{"Ogg", bytesOf("OggS marks each page of an Ogg stream.\r\n"), Format::kAscii},
        Case{"Flac", bytesOf("fLaC opens every FLAC file.\r\n"), Format::kAscii},
        Case{"Bzip2", bytesOf("BZh9 opens a bzip2 stream of 900k blocks.\r\n"), Format::kAscii},
        Case{"Archive", bytesOf("!<arch>\nis the first line of a static library.\n"), Format::kAscii},
        Case{"CustardAtTarMagic", bytesOf(std::string(256, 'x') + "custard, cream and jam.\r\n"),
             Format::kAscii}),
    caseName);

// Files too short for a full signature. Four characters of the RTF or PDF mark, or the two letters
// PK, are still plain text and give kAscii. The empty file gives kUnknown, in line with
// isPlainAscii, which is false for no bytes. The sample ending in a zero byte needs its length of
// 4 spelled out, or the zero would be lost.
INSTANTIATE_TEST_SUITE_P(
    TinyFiles, AutorecTextFiles,
    ::testing::Values(Case{"Empty", {}, Format::kUnknown}, Case{"OneLetter", bytesOf("a"), Format::kAscii},
                      Case{"LineFeed", bytesOf("\n"), Format::kAscii},
                      Case{"OneAccentedLetter", bytesOf("\xE9"), Format::kUnknown},
                      Case{"TextEndingInNul", bytesOf({"ok.\0", 4}), Format::kUnknown},
                      Case{"ByteFF", bytesOf("\xFF"), Format::kUnknown},
                      Case{"HalfRtfMark", bytesOf("{\\rt"), Format::kAscii},
                      Case{"HalfPdfMark", bytesOf("%PDF"), Format::kAscii},
                      Case{"ZipLetters", bytesOf("PK"), Format::kAscii},
                      Case{"HalfCompoundSignature", bytesOf("\xD0\xCF\x11\xE0"), Format::kUnknown}),
    caseName);

// --- Damaged containers ---------------------------------------------------------

// Every prefix of a container is classified without reading out of bounds,
// and as nothing but the container's own format or an accepted one.
TEST(AutorecDamagedContainers, PrefixesAreClassifiedSafely) {
  // Keep these containers small: a container of n bytes is classified n + 1 times, and copying its
  // prefixes alone moves n * (n + 1) / 2 bytes.
  const std::vector<std::pair<ByteString, Format>> containers = {
      {docx(), Format::kWord2007},
      {openDocument("application/vnd.oasis.opendocument.text"), Format::kWriter},
      {samples::compoundFile({u"1Table", u"Data", u"ObjectPool", u"Extra", u"WordDocument"}),
       Format::kWordForWindows},
      {kPdf, Format::kPdf},
      {samples::zipArchive({{"notes.txt", "Some notes."}, {"more.txt", "More notes."}}), Format::kArchive}};
  for (const auto& [bytes, format] : containers) {
    // Both ends are included: length 0 is the empty file and the last round is the undamaged
    // container.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      // Each prefix is a copy of its own, not a view into the whole container. The bytes that were
      // cut off are thus not lying behind it, and a memory checker can notice a read past the end.
      const ByteString prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
      const Format found = classify(prefix);
      // kAscii is allowed because the first few bytes can be plain letters: "PK" and "%PDF" are. A
      // Word or Writer document cut short may not turn into kArchive, however, since that is
      // neither its own format nor an accepted one.
      EXPECT_TRUE(found == format || found == Format::kUnknown || found == Format::kAscii)
          << "prefix of " << length << " bytes gave " << static_cast<int>(found);
    }
  }
}

// Each byte of the structures set to 0xFF in turn: sizes, offsets and sector
// numbers then point anywhere.
TEST(AutorecDamagedContainers, CorruptFieldsAreClassifiedSafely) {
  const std::vector<std::pair<ByteString, Format>> containers = {
      {docx(), Format::kWord2007},
      {samples::compoundFile({u"1Table", u"Data", u"ObjectPool", u"Extra", u"WordDocument"}),
       Format::kWordForWindows}};
  for (const auto& [bytes, format] : containers) {
    // 1536 is 3 * 512. In the compound file this covers the header, the allocation table and the
    // first directory sector with its four entries. A shorter file is covered up to its last byte.
    for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 1536); ++at) {
      // Starts afresh from the intact bytes, so that just one byte is wrong at a time and the
      // message names the one at fault.
      ByteString damaged = bytes;
      damaged[at] = 0xFF;
      const Format found = classify(damaged);
      // Unlike in the test of prefixes, kAscii is no possible answer here: each damaged file
      // contains at least the byte 0xFF, which is not plain text.
      EXPECT_TRUE(found == format || found == Format::kUnknown) << "byte " << at;
    }
  }
}

TEST(AutorecDamagedContainers, LoopingDirectoryChainEnds) {
  // Four streams and the root make five entries, one more than a 512-byte sector holds, so the
  // directory runs over sectors 1 and 2. None is called WordDocument, as a match could end the
  // walk before it met the loop.
  ByteString file = samples::compoundFile({u"1Table", u"Data", u"ObjectPool", u"Extra"});
  // Entries of the allocation table have 4 bytes, so this sets entry 2, the successor of sector 2,
  // to 1. The chain then runs 1, 2, 1, 2 without an end mark.
  samples::putLe32(file, samples::compoundFatOffset() + 4 * 2, 1);
  EXPECT_EQ(classify(file), Format::kUnknown);
}

TEST(AutorecDamagedContainers, LoopingEntryTreeEnds) {
  ByteString file = samples::compoundFile({u"Workbook"});
  // Skips the 512-byte header, the sector of the allocation table and the 128-byte root entry:
  // 1152, where entry 1, the Workbook stream, begins.
  const std::size_t firstStream = 2 * 512 + 128;
  samples::putLe32(file, firstStream + 0x48, 1);  // its right sibling is itself
  EXPECT_EQ(classify(file), Format::kUnknown);
}

TEST(AutorecDamagedContainers, DirectorySectorPastTheEndOfTheFile) {
  ByteString file = samples::compoundFile({u"WordDocument"});
  // The header keeps the number of the first directory sector at 0x30. Sector n starts at (n + 1)
  // * 512, so sector 4000 would start at byte 2,048,512, far behind the end of this small file.
  // The name WordDocument is still among the bytes, but without a directory that leads to it, it
  // must not count.
  samples::putLe32(file, 0x30, 4000);
  EXPECT_EQ(classify(file), Format::kUnknown);
}

// --- Bounded reads ---------------------------------------------------------------

// A file of any size made up by a function, counting what is read of it.
class SyntheticProbe final : public FileProbe {
 public:
  // byteAt has to give the same byte for the same offset each time, or repeated reads would see a
  // changing file. The functions used below capture local byte strings by reference, so those must
  // outlive the probe.
  SyntheticProbe(std::uint64_t size, std::function<unsigned char(std::uint64_t)> byteAt)
      : size_(size), byteAt_(std::move(byteAt)) {}
  std::uint64_t size() const override { return size_; }
  // Reads up to the end of the file and returns the number of bytes delivered. That is less than
  // the buffer's size near the end and 0 from the end on; the rest of the buffer is left
  // untouched.
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> buffer) const override {
    std::size_t count = 0;
    for (; count < buffer.size() && offset + count < size_; ++count) buffer[count] = byteAt_(offset + count);
    // Bytes read twice count twice, so the limits in the tests below bound the total work and not
    // just the part of the file that was visited.
    bytesRead_ += count;
    return count;
  }
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  std::uint64_t size_;
  std::function<unsigned char(std::uint64_t)> byteAt_;
  // Mutable because readAt is const in the FileProbe interface and still has to count.
  mutable std::uint64_t bytesRead_ = 0;
};

// 4 GiB, or 4,294,967,296 bytes, is one more than 32 bits can hold, so offsets near the end need
// the full 64 bits. The 4 is widened before the shift, which would overflow an int.
constexpr std::uint64_t kHugeFile = std::uint64_t{4} << 30;

TEST(AutorecBoundedReads, TextReadsOnlyItsHead) {
  // Lines of 63 letters and a line feed, so the whole file is plain ASCII.
  const SyntheticProbe file(
      kHugeFile, [](std::uint64_t at) { return static_cast<unsigned char>(at % 64 == 63 ? '\n' : 'a'); });
  EXPECT_EQ(classifyFormat(file), Format::kAscii);
  // The limit leaves no allowance beyond the head: once that has been read in full, a look at the
  // end of the file for a ZIP record would already break it.
  EXPECT_LE(file.bytesRead(), kHeadSize);
}

// The end record claims a central directory of 4 GiB.
TEST(AutorecBoundedReads, HugeZipDirectoryIsReadInPart) {
  // An end record without a comment, 22 bytes long: signature, two zero disk numbers, two entry
  // counts of 1, the directory's size, its offset 0 and a comment length of 0. The size is
  // 0xFFFFFFF0, 16 bytes short of 4 GiB.
  ByteString end = bytesOf({"PK\x05\x06\0\0\0\0\x01\0\x01\0\xF0\xFF\xFF\xFF\0\0\0\0\0\0", 22});
  // Only the two ends of the file carry data: the signature of a local file header in the first 4
  // bytes and the end record in the last 22. All between is zero, so the claimed directory holds
  // no entry.
  const SyntheticProbe file(kHugeFile, [&end](std::uint64_t at) -> unsigned char {
    if (at < 4) return static_cast<unsigned char>("PK\x03\x04"[at]);
    if (at >= kHugeFile - end.size()) return end[at - (kHugeFile - end.size())];
    return 0;
  });
  EXPECT_EQ(classifyFormat(file), Format::kUnknown);
  // 2 MiB in total, against the nearly 4 GiB that the record asks for.
  EXPECT_LE(file.bytesRead(), 2 * 1024 * 1024u);
}

// Every allocation-table entry sends the directory on to the next sector.
TEST(AutorecBoundedReads, EndlessDirectoryChainIsCut) {
  // Only the first 512 bytes of this file are used, as a valid header that leads to the table and
  // the directory. The rest is made up below.
  const ByteString header = samples::compoundFile({u"Workbook"});
  const SyntheticProbe file(kHugeFile, [&header](std::uint64_t at) -> unsigned char {
    if (at < 512) return header[at];
    if (at < 1024) {
      // Entry k of the table holds k + 1: offset 512 gives 1, offset 516 gives 2 and offset 1020
      // gives 128. The chain reaches a new sector at each step, so watching for a repeated sector
      // would not stop it here.
      const std::uint64_t next = (at - 512) / 4 + 1;
      // Picks one byte of the little-endian number, the lowest at at % 4 == 0. This works without
      // subtracting 512 because the table starts at a multiple of 4.
      return static_cast<unsigned char>(next >> (8 * (at % 4)));
    }
    return 0;
  });
  EXPECT_EQ(classifyFormat(file), Format::kUnknown);
  // Beyond the head this allows 64 steps, each with a directory sector of 512 bytes and a table
  // entry of 4: 64 * 516 = 33,024 bytes.
  EXPECT_LE(file.bytesRead(), kHeadSize + 64 * (512 + 4));
}

// The test of plain ASCII looks at words of eight bytes: one byte that is not
// plain text fails it wherever it lies, and every control it allows passes.
TEST(AutorecPlainAscii, EachByteValueAtEachPlaceOfAWord) {
  const std::string allowed = "\t\r\n\f\x1A";
  // An int, because an unsigned char would wrap from 255 to 0 and the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const bool plain =
        (value >= 0x20 && value <= 0x7E) || allowed.find(static_cast<char>(value)) != std::string::npos;
    // 27 is 3 * 8 + 3: the places cover three whole words and a tail of three bytes.
    for (std::size_t at = 0; at < 27; ++at) {
      ByteString text = bytesOf("Twenty-seven bytes of text.");
      text[at] = static_cast<unsigned char>(value);
      EXPECT_EQ(isPlainAscii(text), plain) << "byte " << value << " at " << at;
    }
  }
  // No bytes are not a plain text, although no byte speaks against it. A check that merely looked
  // for a bad byte would return true.
  EXPECT_FALSE(isPlainAscii(ByteString()));
}

// Long texts go through blocks of 32 bytes and stretches of 128: one byte
// that is not plain text fails them at either end of a block or a stretch,
// after a stretch that passed, and in the tail that fills no block; the
// allowed controls pass there too.
TEST(AutorecPlainAscii, EachByteValueAtTheEdgesOfBlocksAndStretches) {
  const std::string allowed = "\t\r\n\f\x1A";
  ByteString plainText;
  // 300 bytes are two stretches of 128, one more block of 32 and a tail of 12. There are only
  // letters, so the byte put in below is the sole control or foreign byte of the first check.
  for (int k = 0; plainText.size() < 300; ++k) plainText.push_back(static_cast<unsigned char>('a' + k % 26));
  for (int value = 0; value < 256; ++value) {
    const bool plain =
        (value >= 0x20 && value <= 0x7E) || allowed.find(static_cast<char>(value)) != std::string::npos;
    // 0 and 31 are the ends of the first block, 32 starts the next, 127 and 128 lie on both sides
    // of the first stretch's end, and 150 is inside the second stretch. 255 and 256 surround the
    // end of that one, 287 closes the single block after it and 299 is the last byte of the tail.
    // Place 5 must stay out of this list: the line end written there would replace the tested
    // byte, and plain would no longer be the right answer.
    for (std::size_t at : {0, 31, 32, 127, 128, 150, 255, 256, 287, 299}) {
      ByteString text = plainText;
      text[at] = static_cast<unsigned char>(value);
      EXPECT_EQ(isPlainAscii(text), plain) << "byte " << value << " at " << at;
      // A line end early in the text sends the stretch block by block first.
      text[5] = '\n';
      EXPECT_EQ(isPlainAscii(text), plain) << "byte " << value << " at " << at << " after a line end";
    }
  }
}

}  // namespace
}  // namespace icaddlint::autorec
