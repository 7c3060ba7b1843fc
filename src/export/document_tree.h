#pragma once

// The document tree of the exports, read from the tags of a repaired copy and
// handed on as a stream of nested elements.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_source.h"

namespace icaddlint::exporting {

// What a tagged book is made of, in the terms every export shares. The
// builder reads the tags of a checked copy and hands these on as a stream
// of nested elements, so that a writer needs no more memory than the
// nesting is deep; only the navigation (headings, pages) is kept whole.
enum class Kind : uint8_t {
  kSection,       // level 1-6; holds the heading of that rank, or value "untitled" none
  kHeading,       // level 1-6, of the enclosing section; id for the navigation
  kBlockHeading,  // level 1-6, a heading inside a box, note, quotation or figure
  kParagraph,
  kList,
  kListHead,
  kListItem,
  kTocList,   // a run of table-of-contents entries
  kTocItem,   // level 1-6
  kTocTitle,  // <toc>
  kBlockQuote,
  kBox,
  kNote,      // id
  kFootnote,  // id
  kNoteRef,   // target: the id of the footnote; its text is the note's number
  kFigure,
  kTitle,         // <ti> standing as a block
  kAuthor,        // <au> standing as a block
  kTitlePhrase,   // <ti> inside a paragraph
  kAuthorPhrase,  // <au> inside a paragraph
  kEmphasis,
  kStrong,
  kCode,
  kDefinition,
  kOtherEmphasis,  // <other>
  kLanguage,       // value: the language tag
  kPageBreak,      // id; value: the page's label, also its text
  kAnchor,         // id; empty
  kLink,           // target: the id linked to
  kUnmapped,       // value: the class naming the tag; its text kept
};

// Elements that take text and phrases directly (the rest take blocks).
bool takesPhrases(Kind kind);

struct Element {
  Kind kind = Kind::kParagraph;
  int level = 0;
  std::string id;
  std::string value;
  std::string target;
};

// Receives the document in order. Text is UTF-8, not escaped.
class DocumentSink {
 public:
  virtual ~DocumentSink() = default;
  virtual void open(const Element& element) = 0;
  virtual void text(std::string_view utf8) = 0;
  virtual void close(const Element& element) = 0;
};

// What a first look at the copy finds: the metadata a writer puts in
// front of the text, the anchors that cross references may name, and an
// identifier that stays the same for the same text.
struct DocumentFacts {
  std::string title;                 // of the first <ti>, blanks collapsed; empty when none
  std::string author;                // of the first <au>
  std::string identifier;            // "urn:uuid:..." made from the text
  std::vector<std::string> anchors;  // sorted, as written in <anchor>
  bool hasPages = false;
};
// The copy is read in blocks of that many bytes (from its first byte).
constexpr std::size_t kExportBlock = std::size_t{1} << 18;
DocumentFacts scanFacts(InputSource& copy, std::size_t block = kExportBlock);
DocumentFacts scanFacts(std::string_view copy);

struct NavigationEntry {
  int level = 0;
  std::string id;
  std::string label;
};

// What cannot be carried over as it means: kept as text, and told.
struct ExportFinding {
  int64_t line = 0;
  std::string message;
};

struct Outline {
  std::vector<NavigationEntry> headings;
  std::vector<NavigationEntry> pages;
  std::vector<ExportFinding> findings;
};

// Reads the copy's tags and entities and hands the document to sink:
// sections nested by the headings, text outside every block made into
// paragraphs, a block inside a paragraph standing between two parts of it.
// twoThreads: the copy is read and its text decoded on a thread of its own
// (where there are threads), beside the building; the same document.
Outline buildDocument(InputSource& copy, const DocumentFacts& facts, DocumentSink& sink,
                      std::size_t block = kExportBlock, bool twoThreads = false);
Outline buildDocument(std::string_view copy, const DocumentFacts& facts, DocumentSink& sink);

// A language tag as BCP 47 shapes them: "en", "fr-CA".
bool isLanguageTag(std::string_view text);

// The character an entity name ("eacute", no '&' or ';') stands for, or 0.
char32_t entityCharacter(std::string_view name);

// Appends the UTF-8 bytes of c.
void appendUtf8(std::string& out, char32_t c);

}  // namespace icaddlint::exporting
