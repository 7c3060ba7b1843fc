#include "export/document_tree.h"
#include "driver/driver.h"
#include "driver/memory_system.h"
#include "export/facts_as_written.h"
#include "export/writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace icaddlint::exporting {
namespace {

// The document as a short line: each element by a name, its children in
// brackets, text in quotes.
class ShapeSink : public DocumentSink {
 public:
  void open(const Element& e) override { shape += name(e) + "["; }
  void text(std::string_view utf8) override { shape += "\"" + std::string(utf8) + "\""; }
  void close(const Element&) override { shape += "]"; }
  std::string shape;

 private:
  static std::string name(const Element& e) {
    std::string level = std::to_string(e.level);
    switch (e.kind) {
      case Kind::kSection:
        return "sec" + level;
      case Kind::kHeading:
        return "h" + level;
      case Kind::kBlockHeading:
        return "bh" + level;
      case Kind::kParagraph:
        return "p";
      case Kind::kList:
        return "list";
      case Kind::kListHead:
        return "lh";
      case Kind::kListItem:
        return "li";
      case Kind::kTocList:
        return "toclist";
      case Kind::kTocItem:
        return "toc" + level;
      case Kind::kTocTitle:
        return "toctitle";
      case Kind::kBlockQuote:
        return "bq";
      case Kind::kBox:
        return "box";
      case Kind::kNote:
        return "note";
      case Kind::kFootnote:
        return "fn:" + e.id;
      case Kind::kNoteRef:
        return "ref:" + e.target;
      case Kind::kFigure:
        return "fig";
      case Kind::kTitle:
        return "title";
      case Kind::kAuthor:
        return "author";
      case Kind::kTitlePhrase:
        return "ti";
      case Kind::kAuthorPhrase:
        return "au";
      case Kind::kEmphasis:
        return "em";
      case Kind::kStrong:
        return "strong";
      case Kind::kCode:
        return "code";
      case Kind::kDefinition:
        return "dfn";
      case Kind::kOtherEmphasis:
        return "other";
      case Kind::kLanguage:
        return "lang:" + e.value;
      case Kind::kPageBreak:
        return "page:" + e.value;
      case Kind::kAnchor:
        return "anchor:" + e.id;
      case Kind::kLink:
        return "link:" + e.target;
      case Kind::kUnmapped:
        return "span:" + e.value;
    }
    return "?";
  }
};

std::string shapeOf(const std::string& source, Outline* outline = nullptr) {
  ShapeSink sink;
  Outline built = buildDocument(source, scanFacts(source), sink);
  if (outline != nullptr) *outline = built;
  return sink.shape;
}

struct MappingCase {
  const char* source;
  const char* shape;
};

class MappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MappingTest, GivesTheElements) {
  EXPECT_EQ(shapeOf(GetParam().source), GetParam().shape) << GetParam().source;
}

// Gives a few bytes a read, and never its bytes in place, as a file read
// back in blocks would.
class TrickleSource : public InputSource {
 public:
  TrickleSource(std::string bytes, std::size_t most) : bytes_(std::move(bytes)), most_(most) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    std::size_t n = std::min({capacity, most_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t most_;
  std::size_t at_ = 0;
};

// What the writers make of a copy read whole, and read in blocks of block
// bytes, a few at a time; the writers on threads of their own from a copy
// of threadsFrom bytes (0: always), as writeExports has them.
std::string exportsOf(const std::string& source, std::size_t block,
                      std::size_t threadsFrom = std::numeric_limits<std::size_t>::max()) {
  DocumentFacts facts;
  if (block == 0) {
    facts = scanFacts(source);
  } else {
    TrickleSource input(source, 3);
    facts = scanFacts(input, block);
  }
  Metadata metadata = metadataFor(facts, "book.txt", "en", "2027-01-02T00:00:00Z");
  StringOutputStream page(false), book(false);
  std::vector<ExportTarget> targets{{Format::kXhtml, &page, nullptr}, {Format::kDtbook, &book, nullptr}};
  Outline outline;
  if (block == 0) {
    outline = writeExports(source, facts, metadata, targets, threadsFrom);
  } else {
    TrickleSource input(source, 3);
    outline = writeExports(input, facts, metadata, targets, threadsFrom);
  }
  std::string all = facts.identifier + facts.title + "\n" + page.contents() + book.contents();
  for (const NavigationEntry& entry : outline.headings) all += entry.id + "=" + entry.label + "\n";
  for (const ExportFinding& finding : outline.findings)
    all += std::to_string(finding.line) + ":" + finding.message;
  return all;
}

// A copy read in blocks gives what it gives read whole, whatever the block
// size: tags, entities, characters, blank lines and a link's line cut by a
// block's end, and long runs of text handed on in parts.
TEST_P(MappingTest, AreTheSameReadInBlocks) {
  std::string source = GetParam().source;
  std::string whole = exportsOf(source, 0);
  for (std::size_t block : {1, 2, 7, 64})
    EXPECT_EQ(exportsOf(source, block), whole) << source << " in blocks of " << block;
}

// The writers on threads of their own write what they write on the
// builder's: every element, its strings and the text, in order.
TEST_P(MappingTest, AreTheSameOnThreads) {
  std::string source = GetParam().source;
  std::string alone = exportsOf(source, 0);
  EXPECT_EQ(exportsOf(source, 0, 0), alone) << source;
  EXPECT_EQ(exportsOf(source, 7, 0), alone) << source << " in blocks of 7";
}

// Loose text, entities, characters, links, notes, headings and pages.
std::string mixedBook(int parts) {
  std::string source = "<ti>Long &amp; loose</ti>\r\n";
  for (int i = 0; i < parts; ++i) {
    source += "loose text &eacute;e\xCC\x81 \xE2\x80\x9C " + std::to_string(i) + "\r\n";
    if (i % 7 == 0) source += "  \r\n\t\r\n";
    if (i % 9 == 0) source += "<anchor id=a" + std::to_string(i) + "> <xref id=a0> linked words\n";
    if (i % 11 == 0) source += "<para>a paragraph &#32;\n \n<note>and a note\n\nin it</note> \x01 on</para>";
    if (i % 13 == 0) source += "<h2>Heading\nover lines</h2><pp>" + std::to_string(i) + "</pp>";
  }
  return source;
}

TEST(ReadingInBlocks, CutsLongTextOnlyWhereNothingChanges) {
  std::string source = mixedBook(40);
  std::string whole = exportsOf(source, 0);
  for (std::size_t block : {1, 3, 16, 100, 1000})
    EXPECT_EQ(exportsOf(source, block), whole) << "in blocks of " << block;
}

// A book whose document fills many of the blocks handed to the writers'
// threads, and more than the few they hold in flight.
TEST(WritersOnThreads, WriteWhatTheyWriteAlone) {
  std::string source = mixedBook(25000);
  ASSERT_GT(source.size(), std::size_t{1} << 20);
  std::string alone = exportsOf(source, 0);
  EXPECT_EQ(exportsOf(source, 0, 0), alone);
  EXPECT_EQ(exportsOf(source, 4096, 0), alone) << "in blocks of 4096";
  // By size: a copy this large is written on threads.
  EXPECT_EQ(exportsOf(source, 0, kSmallFileLimit), alone);
}

// The first look taken as the copy is written, in pieces of any size,
// finds what the look at the finished copy finds, and the bytes pass as
// they would, DOS line ends made on the way.
TEST(FactsAsWritten, FindWhatTheLookAtTheCopyFinds) {
  std::string text = mixedBook(3000) + "<au>An Author</au><ipp>";
  for (bool dos : {false, true}) {
    StringOutputStream direct(dos), passed(dos);
    std::optional<DocumentFacts> facts;
    {
      FactsAsWritten look(passed);
      for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 70001 + 1) {
        std::string_view piece = std::string_view(text).substr(at, step);
        look.write(piece);
        direct.write(piece);
      }
      EXPECT_TRUE(look.close());
      facts = look.facts();
    }
    ASSERT_EQ(passed.contents(), direct.contents());
    DocumentFacts expected = scanFacts(direct.contents());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->identifier, expected.identifier);
    EXPECT_EQ(facts->title, expected.title);
    EXPECT_EQ(facts->author, "An Author");
    EXPECT_EQ(facts->anchors, expected.anchors);
    EXPECT_GT(facts->anchors.size(), 100u);
    EXPECT_TRUE(facts->hasPages);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, MappingTest,
    ::testing::Values(
        // Headings nest sections by their rank; a skipped rank gets a section.
        MappingCase{"<h1>A</h1><para>x</para><h2>B</h2><h1>C</h1>",
                    "sec1[h1[\"A\"]p[\"x\"]sec2[h2[\"B\"]]]sec1[h1[\"C\"]]"},
        MappingCase{"<h1>A</h1><h3>B</h3>", "sec1[h1[\"A\"]sec2[sec3[h3[\"B\"]]]]"},
        // A heading with no text gives its section, with no heading.
        MappingCase{"<h1> </h1><para>x</para>", "sec1[p[\"x\"]]"},
        // A block where none may stand gives no element: its text goes on.
        MappingCase{"<toc1>a <para>b</para></toc1>", "sec1[toclist[toc1[\"a \"\"b\"]]]"},
        MappingCase{"<list><litem>a</litem><note>n</note></list>", "sec1[list[li[\"a\"]li[note[p[\"n\"]]]]]"},
        // Text before the first heading stands in a section of its own.
        MappingCase{"<para>x</para><h1>A</h1>", "sec1[p[\"x\"]]sec1[h1[\"A\"]]"},
        // Text outside every block: a paragraph up to each blank line.
        MappingCase{"<h1>A</h1>\none\ntwo\n\nthree\n", "sec1[h1[\"A\"]p[\"one\ntwo\"]p[\"three\n\"]]"},
        MappingCase{"<h1>A</h1>\n<para></para>\n", "sec1[h1[\"A\"]]"},
        // Lists, their heads and items; an empty list gives none.
        MappingCase{"<list><lhead>H</lhead>\n<litem>a</litem>\n<litem>b</litem></list>",
                    "sec1[list[lh[\"H\"]li[\"a\"]li[\"b\"]]]"},
        MappingCase{"<h1>A</h1><list></list><para>x</para>", "sec1[h1[\"A\"]p[\"x\"]]"},
        // A block inside a paragraph ends it; the paragraph goes on after it.
        MappingCase{"<para>a <note>n</note> b</para>", "sec1[p[\"a \"]note[p[\"n\"]]p[\" b\"]]"},
        MappingCase{"<para><b>a <bq>q</bq> b</b></para>",
                    "sec1[p[strong[\"a \"]]bq[p[strong[\"q\"]]]p[strong[\" b\"]]]"},
        MappingCase{"<para>a<fig>f</fig></para>", "sec1[p[\"a\"]fig[p[\"f\"]]]"},
        MappingCase{"<para>a<box>x</box>\n</para>", "sec1[p[\"a\"]box[p[\"x\"]]]"},
        // A footnote: its reference where it stands, the note after the
        // paragraph, or after the heading it stands in.
        MappingCase{"<para>a<fn>n</fn> b</para>", "sec1[p[\"a\"ref:fn-1[\"1\"]]fn:fn-1[p[\"n\"]]p[\" b\"]]"},
        MappingCase{"<h1>A<fn>n</fn></h1><para>x</para>",
                    "sec1[h1[\"A\"ref:fn-1[\"1\"]]fn:fn-1[p[\"n\"]]p[\"x\"]]"},
        MappingCase{"<fn>n</fn>", "sec1[fn:fn-1[p[\"n\"]]]"},
        // Headings inside a box are no sections.
        MappingCase{"<h1>A</h1><box><h2>B</h2><para>x</para></box>",
                    "sec1[h1[\"A\"]box[bh2[\"B\"]p[\"x\"]]]"},
        // Phrases.
        MappingCase{"<para><it>i</it><b>b</b><lit>l</lit><term>t</term><other>o</other></para>",
                    "sec1[p[em[\"i\"]strong[\"b\"]code[\"l\"]dfn[\"t\"]other[\"o\"]]]"},
        MappingCase{"<para><lang lang=fr>oui</lang> <lang de>ja</lang></para>",
                    "sec1[p[lang:fr[\"oui\"]\" \"lang:de[\"ja\"]]]"},
        // A language around paragraphs goes into each of them.
        MappingCase{"<lang fr><para>a</para><para>b</para></lang>",
                    "sec1[p[lang:fr[\"a\"]]p[lang:fr[\"b\"]]]"},
        // Entities become their characters.
        MappingCase{"<para>caf&eacute; &amp; &#x2014; &#8364; &lt;b&gt;</para>",
                    "sec1[p[\"caf\xC3\xA9 & \xE2\x80\x94 \xE2\x82\xAC <b>\"]]"},
        // Print pages, numbered or counted on.
        MappingCase{"<pp>12</pp><h1>A</h1><para>x<pp>13</pp>y</para><ipp>",
                    "sec1[page:12[\"12\"]]sec1[h1[\"A\"]p[\"x\"page:13[\"13\"]\"y\"]page:14[\"14\"]]"},
        MappingCase{"<h1>A<pp>ii</pp></h1>", "sec1[h1[\"A\"page:ii[\"ii\"]]]"},
        // Anchors and the references to them.
        MappingCase{"<anchor id=x><para>see <xref id=x></para>",
                    "sec1[anchor:a-x[]p[\"see \"link:a-x[\"x\"]]]"},
        MappingCase{"<anchor id=x><para><xref id=x>The fox\nran</para>",
                    "sec1[anchor:a-x[]p[link:a-x[\"The fox\"]\"\nran\"]]"},
        // The table of contents: a list of its entries, its title before it.
        MappingCase{"<toc>Contents</toc>\n<toc1>One</toc1>\n<toc2>Two</toc2>\n<para>x</para>",
                    "sec1[toctitle[\"Contents\"]toclist[toc1[\"One\"]toc2[\"Two\"]]p[\"x\"]]"},
        // Title and author: blocks of their own, or phrases in a paragraph.
        MappingCase{"<ti>T</ti><au>A</au><para>by <au>B</au></para>",
                    "sec1[title[\"T\"]author[\"A\"]p[\"by \"au[\"B\"]]]"},
        MappingCase{"<list><litem>a<note>n</note>b</litem></list>",
                    "sec1[list[li[\"a\"note[p[\"n\"]]\"b\"]]]"}));

struct UnmappedCase {
  const char* source;
  const char* shape;
  const char* finding;
};

class UnmappedTest : public ::testing::TestWithParam<UnmappedCase> {};

// What cannot be carried over keeps its text in a span and is told.
TEST_P(UnmappedTest, KeepsTheTextAndTellsIt) {
  Outline outline;
  EXPECT_EQ(shapeOf(GetParam().source, &outline), GetParam().shape);
  ASSERT_EQ(outline.findings.size(), 1u);
  EXPECT_NE(outline.findings[0].message.find(GetParam().finding), std::string::npos)
      << outline.findings[0].message;
}

INSTANTIATE_TEST_SUITE_P(
    Tags, UnmappedTest,
    ::testing::Values(
        UnmappedCase{"<para>a <foo>b</para>", "sec1[p[\"a \"span:tag-foo[\"<foo>\"]\"b\"]]",
                     "<foo> is no ICADD"},
        UnmappedCase{"<para><lang>x</lang></para>", "sec1[p[span:lang[\"x\"]]]", "names no language"},
        UnmappedCase{"<para>see <xref id=nowhere></para>",
                     "sec1[p[\"see \"span:xref[\"<xref id=nowhere>\"]]]", "which no <anchor> has"},
        UnmappedCase{"<anchor id=x><anchor id=x>", "sec1[anchor:a-x[]]", "named twice"}));

TEST(DocumentFacts, TakeTitleAuthorAndAnIdentifierOfTheText) {
  DocumentFacts facts =
      scanFacts("<ti>The  <it>Big</it>\nBook</ti><au>Ann &Eacute;</au><anchor id=b><anchor id=a>");
  EXPECT_EQ(facts.title, "The Big Book");
  EXPECT_EQ(facts.author, "Ann \xC3\x89");
  EXPECT_EQ(facts.anchors, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(facts.hasPages);
  EXPECT_EQ(facts.identifier,
            scanFacts("<ti>The  <it>Big</it>\nBook</ti><au>Ann &Eacute;</au><anchor id=b><anchor id=a>")
                .identifier);
  EXPECT_NE(facts.identifier, scanFacts("<ti>Another</ti>").identifier);
  EXPECT_EQ(facts.identifier.size(), std::string("urn:uuid:").size() + 36);
  EXPECT_TRUE(scanFacts("<ipp>").hasPages);
}

TEST(Outline, ListsHeadingsAndPagesForTheNavigation) {
  Outline outline;
  shapeOf("<h1>One <it>a</it></h1><pp>3</pp><h2>Two</h2>", &outline);
  ASSERT_EQ(outline.headings.size(), 2u);
  EXPECT_EQ(outline.headings[0].label, "One a");
  EXPECT_EQ(outline.headings[0].id, "h-1");
  EXPECT_EQ(outline.headings[1].level, 2);
  ASSERT_EQ(outline.pages.size(), 1u);
  EXPECT_EQ(outline.pages[0].label, "3");
  EXPECT_EQ(outline.pages[0].id, "page-1");
}

// Bytes that are not UTF-8 are read as Windows-1252; characters XML cannot
// hold are left out and told.
TEST(Text, BecomesUtf8ThatXmlHolds) {
  EXPECT_EQ(shapeOf("<para>Noe\xCC\x88l e&#x301;</para>"), "sec1[p[\"No\xC3\xABl \xC3\xA9\"]]")
      << "in Form C";
  Outline outline;
  EXPECT_EQ(shapeOf("<para>\x93q\x94 \xE9 \x01</para>", &outline),
            "sec1[p[\"\xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9 \"]]");
  EXPECT_EQ(outline.findings.size(), 1u);
}

// XHTML ranks a heading by the sections it stands in, so that none skips a
// rank; DTBook keeps the source's levels, with a level for the one skipped.
TEST(Writers, RankHeadingsAsEachFormatWants) {
  std::string source = "<h1>A</h1><h3>B</h3><box><h2>C</h2></box>";
  DocumentFacts facts = scanFacts(source);
  Metadata metadata = metadataFor(facts, "dir/book.txt", "en", "2027-01-02T00:00:00Z");
  EXPECT_EQ(metadata.title, "book");
  StringOutputStream page(false), book(false);
  writeXhtml(source, facts, metadata, page);
  writeDtbook(source, facts, metadata, book);
  EXPECT_NE(page.contents().find("<h1 id=\"h-1\">A</h1>"), std::string::npos) << page.contents();
  EXPECT_NE(page.contents().find("<div class=\"section\">\n<section>\n<h2 id=\"h-2\">B</h2>"),
            std::string::npos)
      << page.contents();
  EXPECT_NE(page.contents().find("<h3>C</h3>"), std::string::npos) << page.contents();
  EXPECT_NE(book.contents().find("<level2>\n<level3>\n<h3 id=\"h-2\">B</h3>"), std::string::npos)
      << book.contents();
  EXPECT_NE(book.contents().find("<sidebar render=\"optional\">\n<hd>C</hd>"), std::string::npos)
      << book.contents();
}

// A whole run in a world of files in memory, as the page makes its
// exports: the EPUB's entries stored, the mimetype first, and no scratch
// file (the repaired copy, the EPUB's text) left behind.
TEST(InMemoryRun, ExportsAsThePageMakesThem) {
  testing::MemorySystem world;
  world.files["book.txt"] = "<ti>Small</ti>\n<h1>One</h1>\n<para>Caf&eacute; text</para>\n";
  world.files["cleancr.rul"] = "";
  int status =
      runIcaddlint({"icaddlint", "-q", "--export=epub,dtbook", "--output-dir", "out", "book.txt"}, world);
  EXPECT_EQ(status, 0) << world.err.contents();
  std::vector<std::string> names;
  for (const auto& file : world.files) names.push_back(file.first);
  EXPECT_EQ(names, (std::vector<std::string>{"book.txt", "cleancr.rul", "out/book.epub", "out/book.xml"}));
  const std::string& epub = world.files["out/book.epub"];
  EXPECT_EQ(epub.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(epub.substr(30, 28), "mimetypeapplication/epub+zip");
  std::size_t content = epub.find("EPUB/content.xhtml");
  ASSERT_NE(content, std::string::npos);
  EXPECT_NE(epub.find("<h1 id=\"h-1\">One</h1>", content), std::string::npos);
  EXPECT_NE(epub.find("Caf\xC3\xA9 text", content), std::string::npos);
  EXPECT_NE(world.files["out/book.xml"].find("<doctitle>Small</doctitle>"), std::string::npos);
}

}  // namespace
}  // namespace icaddlint::exporting
