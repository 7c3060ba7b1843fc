// The document tree over any text: its elements nest, every one is closed,
// no block stands in a phrase (a list item aside, which holds both) and
// no text stands directly in a block that holds only blocks. Read in small
// blocks, the text gives the exports it gives read whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "export/document_tree.h"
#include "export/writers.h"

namespace {

using icaddlint::exporting::DocumentSink;
using icaddlint::exporting::Element;
using icaddlint::exporting::Kind;

void fail(const char* what) {
  std::fprintf(stderr, "export_fuzzer: %s\n", what);
  std::abort();
}

// Empty text counts as blank.
bool blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t') return false;
  return true;
}

// The kinds that may not open inside a phrase. A kind not named here falls to the default and
// passes that check.
bool isBlock(Kind kind) {
  switch (kind) {
    case Kind::kSection:
    case Kind::kHeading:
    case Kind::kBlockHeading:
    case Kind::kParagraph:
    case Kind::kList:
    case Kind::kListHead:
    case Kind::kListItem:
    case Kind::kTocList:
    case Kind::kTocItem:
    case Kind::kTocTitle:
    case Kind::kBlockQuote:
    case Kind::kBox:
    case Kind::kNote:
    case Kind::kFootnote:
    case Kind::kFigure:
    case Kind::kTitle:
    case Kind::kAuthor:
      return true;
    default:
      return false;
  }
}

// Keeps the kinds of the open elements as a stack, the innermost last. Each open is judged against
// its parent alone, which is enough because the parent was judged the same way when it opened.
class CheckingSink : public DocumentSink {
 public:
  void open(const Element& e) override {
    if (!open_.empty()) {
      Kind parent = open_.back();
      bool phraseParent = icaddlint::exporting::takesPhrases(parent) && parent != Kind::kListItem;
      if (phraseParent && isBlock(e.kind)) fail("a block inside a phrase");
      // Sections stand only at the top or directly in another section; several at the top are
      // accepted.
      if (e.kind == Kind::kSection && parent != Kind::kSection) fail("a section inside a block");
      bool list = parent == Kind::kList || parent == Kind::kTocList;
      // Page breaks and anchors may stand among the items of a list.
      bool item = e.kind == Kind::kListItem || e.kind == Kind::kListHead || e.kind == Kind::kTocItem ||
                  e.kind == Kind::kPageBreak || e.kind == Kind::kAnchor;
      if (list && !item) fail("something other than an item in a list");
    } else if (e.kind != Kind::kSection) {
      fail("something outside every section");
    }
    // Pushed only after the checks, which need the parent at the back of the stack.
    open_.push_back(e.kind);
  }
  void text(std::string_view utf8) override {
    if (open_.empty()) fail("text outside every element");
    if (!icaddlint::exporting::takesPhrases(open_.back()) && !blank(utf8)) fail("text directly in a block");
  }
  void close(const Element& e) override {
    // The test for an empty stack comes first because back() needs an element.
    if (open_.empty() || open_.back() != e.kind) fail("a close that does not match the open element");
    open_.pop_back();
  }
  bool done() const { return open_.empty(); }

 private:
  std::vector<Kind> open_;
};

// A few bytes a read, never in place.
class TrickleSource : public icaddlint::InputSource {
 public:
  // Keeps a view, not a copy, so the text must outlive the source.
  explicit TrickleSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    // At most 3 bytes, whatever the capacity: a text of 7 bytes is read as 3, 3, 1 and then 0 for
    // the end.
    std::size_t n = std::min({capacity, std::size_t{3}, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The XHTML and DTBook of text, read whole (block 0) or in blocks.
std::string exportsOf(std::string_view text, std::size_t block) {
  using namespace icaddlint::exporting;
  // Two sources over the same text, because scanning for facts uses up the first and writeExports
  // needs to read from the start.
  TrickleSource facts(text), copy(text);
  DocumentFacts found = block == 0 ? scanFacts(text) : scanFacts(facts, block);
  // The name, language and time are fixed, so that the two runs being compared get the same
  // values.
  Metadata metadata = metadataFor(found, "book.txt", "en", "2027-01-02T00:00:00Z");
  icaddlint::StringOutputStream page(false), book(false);
  // The targets hold pointers to page and book, which must live until writeExports is done.
  std::vector<ExportTarget> targets{{Format::kXhtml, &page, nullptr}, {Format::kDtbook, &book, nullptr}};
  Outline outline = block == 0 ? writeExports(text, found, metadata, targets)
                               : writeExports(copy, found, metadata, targets);
  // Joins the identifier, both exports and the findings with their lines, so that one string
  // comparison covers them all.
  std::string all = found.identifier + page.contents() + book.contents();
  for (const ExportFinding& finding : outline.findings) all += std::to_string(finding.line) + finding.message;
  return all;
}

}  // namespace

// Checks the structure first, through CheckingSink, then compares the exports. The first byte sets
// the block size but, unlike in the other fuzzers, also stays part of the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckingSink sink;
  icaddlint::exporting::buildDocument(text, icaddlint::exporting::scanFacts(text), sink);
  if (!sink.done()) fail("elements left open");
  // Ranges from 1 to 64 and is never 0, which exportsOf takes to mean reading whole. A text that
  // begins with 'A' (65) gives blocks of 2.
  std::size_t block = size == 0 ? 1 : 1 + data[0] % 64;
  if (exportsOf(text, block) != exportsOf(text, 0)) fail("read in blocks, the text gives other exports");
  return 0;
}
