// The document tree over any text: its elements nest, every one is closed,
// no block stands in a phrase (a list item aside, which holds both) and
// no text stands directly in a block that holds only blocks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "export/document_tree.h"

namespace {

using icaddlint::exporting::DocumentSink;
using icaddlint::exporting::Element;
using icaddlint::exporting::Kind;

void fail(const char* what) {
  std::fprintf(stderr, "export_fuzzer: %s\n", what);
  std::abort();
}

bool blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t') return false;
  return true;
}

bool isBlock(Kind kind) {
  switch (kind) {
    case Kind::kSection: case Kind::kHeading: case Kind::kBlockHeading: case Kind::kParagraph: case Kind::kList:
    case Kind::kListHead: case Kind::kListItem: case Kind::kTocList: case Kind::kTocItem: case Kind::kTocTitle:
    case Kind::kBlockQuote: case Kind::kBox: case Kind::kNote: case Kind::kFootnote: case Kind::kFigure:
    case Kind::kTitle: case Kind::kAuthor:
      return true;
    default:
      return false;
  }
}

class CheckingSink : public DocumentSink {
 public:
  void open(const Element& e) override {
    if (!open_.empty()) {
      Kind parent = open_.back();
      bool phraseParent = icaddlint::exporting::takesPhrases(parent) && parent != Kind::kListItem;
      if (phraseParent && isBlock(e.kind)) fail("a block inside a phrase");
      if (e.kind == Kind::kSection && parent != Kind::kSection) fail("a section inside a block");
      bool list = parent == Kind::kList || parent == Kind::kTocList;
      bool item = e.kind == Kind::kListItem || e.kind == Kind::kListHead || e.kind == Kind::kTocItem ||
                  e.kind == Kind::kPageBreak || e.kind == Kind::kAnchor;
      if (list && !item) fail("something other than an item in a list");
    } else if (e.kind != Kind::kSection) {
      fail("something outside every section");
    }
    open_.push_back(e.kind);
  }
  void text(std::string_view utf8) override {
    if (open_.empty()) fail("text outside every element");
    if (!icaddlint::exporting::takesPhrases(open_.back()) && !blank(utf8)) fail("text directly in a block");
  }
  void close(const Element& e) override {
    if (open_.empty() || open_.back() != e.kind) fail("a close that does not match the open element");
    open_.pop_back();
  }
  bool done() const { return open_.empty(); }

 private:
  std::vector<Kind> open_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckingSink sink;
  icaddlint::exporting::buildDocument(text, icaddlint::exporting::scanFacts(text), sink);
  if (!sink.done()) fail("elements left open");
  return 0;
}
