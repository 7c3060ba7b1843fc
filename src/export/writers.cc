/*
 * Writes the tagged book as EPUB, DTBook or standalone XHTML, turning one stream of nested
 * elements into as many outputs as were asked for. writeExports sets up one writer for each
 * target, writes its head, runs buildDocument once, and then writes the tails. Each writer keeps a
 * stack of open elements, from which it picks tag names and fills or closes what must not stay
 * empty. The events reach the writers directly through FanOut, or as blocks of bytes over channels
 * to a thread for each writer. An EPUB's archive is made last, because its package and navigation
 * need the headings and pages that the build returns.
 */
#include "export/writers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/small_file.h"

#if !defined(__EMSCRIPTEN__)
#include <new>
#include <system_error>
#include <thread>

#include "export/channel.h"
#endif

namespace icaddlint::exporting {

namespace {

// The reference for each byte that needs one, or null.
const char* referenceFor(char c) {
  // The quotation mark is covered too, so the same escaping serves text and attribute values,
  // which attribute always puts in double quotes. An apostrophe needs nothing there.
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

// Must name the same four characters as referenceFor and anyNeedsReference. forEscapedPieces makes
// a string_view of what referenceFor returns for such a character, which a null would not allow.
bool needsReference(char c) { return c == '&' || c == '<' || c == '>' || c == '"'; }

// Whether any of the eight bytes at bytes needs a reference.
bool anyNeedsReference(const char* bytes) {
  // Compares eight bytes at once: the exclusive or turns a byte equal to the wanted character into
  // zero, and zeroByte marks the zero bytes.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t word;
  // Copied rather than read through a cast pointer, since the text may start at any address. The
  // byte order does not matter, as only the presence of a match is asked.
  std::memcpy(&word, bytes, 8);
  // Adding 0x7f to the low seven bits sets the high bit unless they are all zero, and or-ing x
  // back in covers bytes from 0x80 up. So 0x00 gives 0x7f and is marked, while 0x01 gives 0x80 and
  // 0x80 gives 0xff, and neither is. The sum is at most 0xfe, so nothing carries into the next
  // byte and the test is exact.
  auto zeroByte = [](uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh; };
  return (zeroByte(word ^ (kOnes * '&')) | zeroByte(word ^ (kOnes * '<')) | zeroByte(word ^ (kOnes * '>')) |
          zeroByte(word ^ (kOnes * '"'))) != 0;
}

// Calls take(piece) for the pieces of text as escaped: runs without a
// character to escape go at once, as a book is mostly such.
template <typename Take>
void forEscapedPieces(std::string_view text, Take take) {
  // start is the first byte not yet handed on, and stays put while i runs ahead. For "a<b" the
  // pieces are "a", then the reference at i = 1, which moves start to 2, then "b" after the loop.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight bytes at a time while none needs a reference.
    while (i + 8 <= text.size() && !anyNeedsReference(text.data() + i)) i += 8;
    // The steps of eight can land exactly on the end, where text[i] must not be read. The run
    // still pending is handed on after the loop.
    if (i >= text.size()) break;
    if (!needsReference(text[i])) continue;
    // Two characters to escape in a row leave nothing between them, and no empty piece is handed
    // on.
    if (i > start) take(text.substr(start, i - start));
    take(std::string_view(referenceFor(text[i])));
    start = i + 1;
  }
  if (start < text.size()) take(text.substr(start));
}

}  // namespace

// Appends to what out already holds and does not clear it.
void appendEscaped(std::string& out, std::string_view text) {
  forEscapedPieces(text, [&out](std::string_view piece) { out.append(piece); });
}

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

// The leading blank lets attributes be strung together after a tag's name, and lets nameOf cut the
// name off again at the first blank.
std::string attribute(const char* name, std::string_view value) {
  return std::string(" ") + name + "=\"" + escaped(value) + "\"";
}

// Looks at the letters but not at their order, so "xiv" and "mix" both count. An empty label does
// not.
bool isRoman(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label)
    if (std::strchr("ivxlcdmIVXLCDM", c) == nullptr) return false;
  return true;
}

// Plain ASCII digits throughout: "12" is a number, while "12a" and an empty label are not.
bool isNumber(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label)
    if (c < '0' || c > '9') return false;
  return true;
}

// What both XML writers share: the open elements with the name each was
// written with and whether anything but a heading went into it yet.
struct Open {
  // The kind lets a child see what it stands in, such as an item in a list, where the element's
  // name alone would not tell: XHTML writes both kinds of list as a div.
  Kind kind;
  std::string name;   // the element written, or empty for none
  std::string inner;  // a second element inside it, closed with it
  // Set on the parent when a child opens or text arrives. The DTBook writer reads it on closing to
  // decide whether an empty member is needed.
  bool content = false;
  bool listOpen = false;  // XHTML: the ul inside a list's div
  bool titled = false;    // a section with a heading
};

// Base of the two XML writers: the output, the stack of open elements and the escaping of text.
// begin and end are not part of the sink, so whoever makes a writer must call begin before the
// first event and end after the last one.
class XmlWriter : public DocumentSink {
 public:
  explicit XmlWriter(OutputStream& out) : out_(out) {}
  // The stream writes line feeds as they are (no DOS line ends).
  void text(std::string_view utf8) override {
    // Marks the innermost element only; its parents were marked when their children opened.
    if (!stack_.empty()) stack_.back().content = true;
    forEscapedPieces(utf8, [this](std::string_view piece) { out_.writeWithoutLineFeeds(piece); });
  }

 protected:
  // In pieces: a tag made whole first would be a string made for each.
  void startElement(const std::string& tag) {
    out_.put('<');
    out_.write(tag);
    out_.put('>');
  }
  void endElement(const std::string& name) {
    out_.put('<');
    out_.put('/');
    out_.write(name);
    out_.put('>');
  }
  // "h2 id=..." gives "h2" for the end tag. A tag without a blank is its own name, and an empty
  // one stays empty, which is how a missing inner element is recognised on closing.
  static std::string nameOf(const std::string& tag) { return tag.substr(0, tag.find(' ')); }
  const Open* parent() const { return stack_.empty() ? nullptr : &stack_.back(); }
  void markContent() {
    if (!stack_.empty()) stack_.back().content = true;
  }
  // Kinds that get a line feed before the start tag and after the end tag. Phrases must get none,
  // since a line feed beside them would become white space inside the running text.
  static bool blockKind(Kind kind) {
    return !takesPhrases(kind) || kind == Kind::kParagraph || kind == Kind::kHeading ||
           kind == Kind::kBlockHeading || kind == Kind::kListItem || kind == Kind::kListHead ||
           kind == Kind::kTocItem || kind == Kind::kTocTitle || kind == Kind::kTitle || kind == Kind::kAuthor;
  }

  OutputStream& out_;
  // The innermost open element is last. Pointers into it, such as the one parent returns, hold
  // only until the next push_back.
  std::vector<Open> stack_;
};

// Writes DTBook, whose rules on what may stand where are stricter than HTML's. That is why several
// kinds choose their element by the parent's name, and why close fills elements that would
// otherwise be empty.
class DtbookWriter : public XmlWriter {
 public:
  using XmlWriter::XmlWriter;

  void begin(const Metadata& m) {
    out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out_.write("<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\" version=\"2005-2\"" +
               attribute("xml:lang", m.language) + ">\n<head>\n");
    auto meta = [&](const char* name, const std::string& content) {
      out_.write("<meta" + attribute("name", name) + attribute("content", content) + "/>\n");
    };
    meta("dtb:uid", m.identifier);
    meta("dc:Title", m.title);
    if (!m.author.empty()) meta("dc:Creator", m.author);
    // Keeps the date in front of the time: the first ten characters of a stamp shaped
    // YYYY-MM-DDThh:mm:ssZ. A shorter value is taken whole.
    meta("dc:Date", m.modified.substr(0, 10));
    meta("dc:Publisher", "icaddlint");
    meta("dc:Identifier", m.identifier);
    meta("dc:Language", m.language);
    meta("dc:Format", "ANSI/NISO Z39.86-2005");
    out_.write("</head>\n<book>\n<frontmatter>\n<doctitle>" + escaped(m.title) + "</doctitle>\n");
    if (!m.author.empty()) out_.write("<docauthor>" + escaped(m.author) + "</docauthor>\n");
    out_.write("</frontmatter>\n<bodymatter>\n");
  }
  void end() {
    // A book in which no section was opened still gets one level, so that bodymatter is not left
    // without any.
    if (!levels_) out_.write("<level1><p></p></level1>\n");
    out_.write("</bodymatter>\n</book>\n</dtbook>\n");
  }

  void open(const Element& e) override {
    // up and parentName look into the top entry of stack_, so both must be finished with before an
    // entry is pushed below. Outside every element the parent is bodymatter, which begin has
    // opened.
    const Open* up = parent();
    std::string_view parentName = up != nullptr ? std::string_view(up->name) : std::string_view("bodymatter");
    Open entry{e.kind, std::string(), std::string()};
    std::string tag;
    std::string inner;
    switch (e.kind) {
      case Kind::kSection:
        tag = "level" + std::to_string(e.level);
        levels_ = true;
        break;
      case Kind::kHeading:
        tag = "h" + std::to_string(e.level) + attribute("id", e.id);
        break;
      case Kind::kBlockHeading:
        // A sidebar may have a heading of its own, hd. Elsewhere a heading that opens no level
        // becomes a paragraph whose class keeps the rank, as in class "h3" for level 3.
        tag = parentName == "sidebar" ? std::string("hd") : "p class=\"h" + std::to_string(e.level) + "\"";
        break;
      case Kind::kParagraph:
        tag = "p";
        break;
      case Kind::kList:
        tag = "list type=\"ul\"";
        break;
      case Kind::kTocList:
        tag = "list type=\"pl\" class=\"toc\"";
        break;
      case Kind::kListHead:
        tag = "hd";
        break;
      case Kind::kListItem:
        tag = "li";
        break;
      case Kind::kTocItem:
        tag = "li class=\"toc" + std::to_string(e.level) + "\"";
        break;
      case Kind::kTocTitle:
        tag = "p class=\"toc\"";
        break;
      case Kind::kBlockQuote:
        tag = "blockquote";
        break;
      case Kind::kBox:
        tag = "sidebar render=\"optional\"";
        break;
      case Kind::kNote:
        tag = "note" + attribute("id", e.id);
        break;
      case Kind::kFootnote:
        tag = "note" + attribute("id", e.id) + " class=\"footnote\"";
        break;
      case Kind::kNoteRef:
        tag = "noteref" + attribute("idref", "#" + e.target);
        break;
      case Kind::kFigure:
        // An image group takes a figure's description as a producer's
        // note; where no image group may stand, a division does.
        if (parentName == "li" || parentName == "sidebar" || parentName == "prodnote") {
          tag = "div class=\"figure\"";
        } else {
          tag = "imggroup";
          // The figure's children are written inside this second element. close ends it before the
          // image group.
          inner = "prodnote render=\"optional\"";
        }
        break;
      case Kind::kTitle:
        // rfind with position 0 is a test of the prefix, so "level1" to "level6" all match.
        // Directly in the body, or in any other parent, the title is a classed paragraph.
        tag = parentName.rfind("level", 0) == 0 || parentName == "div" ? std::string("doctitle")
                                                                       : "p class=\"title\"";
        break;
      case Kind::kAuthor:
        tag = parentName.rfind("level", 0) == 0 || parentName == "div" ? std::string("docauthor")
                                                                       : "p class=\"author\"";
        break;
      case Kind::kTitlePhrase:
        tag = "span class=\"title\"";
        break;
      case Kind::kAuthorPhrase:
        tag = "span class=\"author\"";
        break;
      case Kind::kEmphasis:
        tag = "em";
        break;
      case Kind::kStrong:
        tag = "strong";
        break;
      case Kind::kCode:
        tag = "code";
        break;
      case Kind::kDefinition:
        tag = "dfn";
        break;
      case Kind::kOtherEmphasis:
        tag = "em class=\"other\"";
        break;
      case Kind::kLanguage:
        tag = "span" + attribute("xml:lang", e.value);
        break;
      case Kind::kPageBreak:
        // Page "12" is normal, "xiv" is front, and "A-3" or an empty label is special. Digits are
        // asked for first, though no label can pass both tests.
        tag = "pagenum" + attribute("id", e.id) +
              (isNumber(e.value)  ? " page=\"normal\""
               : isRoman(e.value) ? " page=\"front\""
                                  : " page=\"special\"");
        break;
      case Kind::kAnchor:
        tag = "a" + attribute("id", e.id);
        break;
      case Kind::kLink:
        tag = "a" + attribute("href", "#" + e.target);
        break;
      case Kind::kUnmapped:
        tag = "span" + attribute("class", e.value);
        break;
    }
    // An anchor may not stand between the items of a list or the blocks of
    // a quotation: it gets an element of its own that may.
    if (e.kind == Kind::kAnchor && (parentName == "list" || parentName == "blockquote")) {
      // The wrapper is the entry's name and the anchor its inner element, so close writes the two
      // end tags in the right order without a case of its own.
      entry.name = parentName == "list" ? "li" : "p";
      startElement(entry.name);
      entry.inner = "a";
      startElement(tag);
      // Before the push, so that it marks the list or quotation and not the anchor itself. A list
      // holding just this anchor then gets no further empty item.
      markContent();
      stack_.push_back(entry);
      return;
    }
    // A heading does not count as content: a section with nothing but its heading still gets the
    // empty paragraph that close writes. This too must come before the push, while the parent is
    // on top.
    if (e.kind != Kind::kHeading) markContent();
    if (blockKind(e.kind)) out_.write("\n");
    startElement(tag);
    if (!inner.empty()) startElement(inner);
    entry.name = nameOf(tag);
    entry.inner = nameOf(inner);
    stack_.push_back(entry);
  }

  void close(const Element& e) override {
    // An end without a start is passed over. Otherwise the element closed is taken to be the one
    // opened last, since the end tags come from the entry and the rules from e.
    if (stack_.empty()) return;
    Open entry = std::move(stack_.back());
    stack_.pop_back();
    // Elements that must not be empty get an empty member.
    bool needsContent = e.kind == Kind::kSection || e.kind == Kind::kNote || e.kind == Kind::kFootnote ||
                        (e.kind == Kind::kFigure && entry.name == "div");
    // Written before the end tags, so it lands inside the element. A figure needs it only as a
    // division; as an image group it already holds its note.
    if (needsContent && !entry.content) out_.write("<p></p>");
    if ((e.kind == Kind::kList || e.kind == Kind::kTocList) && !entry.content) out_.write("<li></li>");
    if (!entry.inner.empty()) endElement(entry.inner);
    endElement(entry.name);
    if (blockKind(e.kind)) out_.write("\n");
  }

 private:
  bool levels_ = false;
};

// Writes XHTML, either as a page on its own or as the text of an EPUB. The epub prefix is declared
// by begin for an EPUB alone, so the epub:type attributes may be written only there; the page uses
// classes in their place. The roles are the same in both.
class XhtmlWriter : public XmlWriter {
 public:
  XhtmlWriter(OutputStream& out, bool epub) : XmlWriter(out), epub_(epub) {}

  void begin(const Metadata& m) {
    out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n");
    out_.write(std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\"") +
               (epub_ ? " xmlns:epub=\"http://www.idpf.org/2007/ops\"" : "") + attribute("lang", m.language) +
               attribute("xml:lang", m.language) + ">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>" +
               escaped(m.title) + "</title>\n");
    // In an EPUB the author stands in the package document.
    if (!epub_ && !m.author.empty())
      out_.write("<meta name=\"author\"" + attribute("content", m.author) + "/>\n");
    out_.write("</head>\n<body>\n");
  }
  void end() { out_.write("</body>\n</html>\n"); }

  void open(const Element& e) override {
    Open* up = stack_.empty() ? nullptr : &stack_.back();
    bool inList = up != nullptr && (up->kind == Kind::kList || up->kind == Kind::kTocList);
    // HTML allows only items in a ul, so it is opened and closed as needed. A list of head, item,
    // item, anchor, item gives the head, a ul with two items, the anchor, and a second ul with the
    // last item.
    if (inList) {
      // A list's items stand in a ul of its own; its head and anything
      // else between them, beside it.
      bool item = e.kind == Kind::kListItem || e.kind == Kind::kTocItem;
      if (item && !up->listOpen) out_.write(up->kind == Kind::kTocList ? "\n<ul class=\"toc\">" : "\n<ul>");
      if (!item && up->listOpen) out_.write("</ul>\n");
      // Must be settled before the new entry is pushed, as up points into the stack. A ul still
      // open at the end is closed by close.
      up->listOpen = item;
    }
    std::string tag;
    const char* role = nullptr;
    // Headings are ranked by the sections they stand in, so that none
    // skips a rank where the source skips a level.
    int rank = 0;
    bool inDefinition = false;
    // The section a heading belongs to is already on the stack and counts, so a heading of level 1
    // gets rank 1. A level 3 section directly inside it makes rank 2, hence h2 and not h3.
    for (const Open& open : stack_) {
      rank += open.titled ? 1 : 0;
      inDefinition = inDefinition || open.kind == Kind::kDefinition;
    }
    switch (e.kind) {
      // A section with no heading is only a division to HTML.
      case Kind::kSection:
        tag = e.value.empty() ? "section" : "div class=\"section\"";
        break;
      case Kind::kHeading:
        // Rank 0, a heading with no titled section around it, is raised to h1, and anything deeper
        // than six becomes h6.
        tag = "h" + std::to_string(std::max(1, std::min(6, rank))) + attribute("id", e.id);
        break;
      // A heading in a box or a note ranks below the section's, never first.
      case Kind::kBlockHeading:
        // In one titled section the rank is 1 and the result h2. With no titled section the sum is
        // 1, and the lower bound makes it h2 as well.
        tag = "h" + std::to_string(std::max(2, std::min(6, rank + 1)));
        break;
      case Kind::kParagraph:
        tag = "p";
        break;
      case Kind::kList:
        tag = "div class=\"list\"";
        break;
      case Kind::kTocList:
        tag = "div class=\"toc\"";
        break;
      case Kind::kListHead:
        tag = "p class=\"list-head\"";
        break;
      case Kind::kListItem:
        tag = "li";
        break;
      case Kind::kTocItem:
        tag = "li class=\"toc" + std::to_string(e.level) + "\"";
        break;
      case Kind::kTocTitle:
        tag = "p class=\"toc\"";
        break;
      case Kind::kBlockQuote:
        tag = "blockquote";
        break;
      case Kind::kBox:
        tag = "aside class=\"box\"";
        break;
      case Kind::kNote:
        tag = "aside class=\"note\" role=\"note\"" + attribute("id", e.id);
        break;
      case Kind::kFootnote:
        tag = std::string("aside") + (epub_ ? " epub:type=\"footnote\"" : " class=\"footnote\"") +
              attribute("id", e.id);
        role = "doc-footnote";
        break;
      case Kind::kNoteRef:
        tag = std::string("a") + (epub_ ? " epub:type=\"noteref\"" : "") + attribute("href", "#" + e.target) +
              attribute("id", e.id);
        role = "doc-noteref";
        break;
      case Kind::kFigure:
        tag = "figure";
        break;
      case Kind::kTitle:
        tag = "p class=\"title\"";
        break;
      case Kind::kAuthor:
        tag = "p class=\"author\"";
        break;
      case Kind::kTitlePhrase:
        tag = "span class=\"title\"";
        break;
      case Kind::kAuthorPhrase:
        tag = "span class=\"author\"";
        break;
      case Kind::kEmphasis:
        tag = "em";
        break;
      case Kind::kStrong:
        tag = "strong";
        break;
      case Kind::kCode:
        tag = "code";
        break;
      case Kind::kDefinition:
        // HTML does not allow a dfn inside another at any depth, which is why the whole stack was
        // searched and not just the parent.
        tag = inDefinition ? "span class=\"term\"" : "dfn";
        break;
      case Kind::kOtherEmphasis:
        tag = "em class=\"other\"";
        break;
      case Kind::kLanguage:
        tag = "span" + attribute("lang", e.value) + attribute("xml:lang", e.value);
        break;
      case Kind::kPageBreak:
        tag = std::string("span") + (epub_ ? " epub:type=\"pagebreak\"" : " class=\"pagebreak\"") +
              attribute("id", e.id) + attribute("aria-label", e.value);
        role = "doc-pagebreak";
        break;
      case Kind::kAnchor:
        tag = "span" + attribute("id", e.id);
        break;
      case Kind::kLink:
        tag = "a" + attribute("href", "#" + e.target);
        break;
      case Kind::kUnmapped:
        tag = "span" + attribute("class", e.value);
        break;
    }
    if (role != nullptr) tag += attribute("role", role);
    markContent();
    if (blockKind(e.kind)) out_.write("\n");
    startElement(tag);
    Open entry{e.kind, nameOf(tag), std::string()};
    // An untitled section is left out of the ranks, so the headings inside it do not drop by one
    // on its account.
    entry.titled = e.kind == Kind::kSection && e.value.empty();
    stack_.push_back(entry);
  }

  void close(const Element& e) override {
    if (stack_.empty()) return;
    Open entry = std::move(stack_.back());
    stack_.pop_back();
    // The ul stands inside the list's div and is not on the stack, so it has to be ended here,
    // before the div.
    if (entry.listOpen) out_.write("</ul>");
    endElement(entry.name);
    if (blockKind(e.kind)) out_.write("\n");
  }

 private:
  bool epub_;
};

// The navigation's table of contents: one list item for each heading,
// those of a lower rank in a list inside the item of the one above.
std::string tocList(const std::vector<NavigationEntry>& headings, const std::string& href) {
  std::string out = "<ol>\n";
  // A navigation list must have at least one item, so a text without headings gets a single link
  // to its beginning.
  if (headings.empty()) return out + "<li><a href=\"" + href + "\">Text</a></li>\n</ol>\n";
  // The level of each list now open, outermost first.
  std::vector<int> levels;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const NavigationEntry& h = headings[i];
    if (levels.empty()) {
      levels.push_back(h.level);
    } else if (h.level > levels.back()) {
      out += "\n<ol>\n";
      levels.push_back(h.level);
    } else {
      out += "</li>\n";
      while (levels.size() > 1 && h.level < levels.back()) {
        levels.pop_back();
        out += "</ol>\n</li>\n";
      }
      levels.back() = std::max(levels.back(), h.level);
    }
    // A link needs a text. The number is the heading's place among all headings, so an empty third
    // one reads "Section 3" even if the first two have labels.
    std::string label = h.label.empty() ? "Section " + std::to_string(i + 1) : h.label;
    out += "<li><a href=\"" + href + "#" + h.id + "\">" + escaped(label) + "</a>";
  }
  out += "</li>\n";
  // The last item was ended above. Every list but the outermost still needs its own end and that
  // of the item around it.
  for (std::size_t i = 1; i < levels.size(); ++i) out += "</ol>\n</li>\n";
  return out + "</ol>\n";
}

// The links name content.xhtml without a folder, since makeEpub puts both files in the same one. A
// renamed entry has to change here, in the manifest and in makeEpub together.
std::string navDocument(const Metadata& m, const Outline& outline) {
  std::string nav =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"" +
      attribute("lang", m.language) + attribute("xml:lang", m.language) +
      ">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>" + escaped(m.title) +
      "</title>\n</head>\n<body>\n"
      "<nav epub:type=\"toc\" role=\"doc-toc\" id=\"toc\">\n<h1>Contents</h1>\n" +
      tocList(outline.headings, "content.xhtml") + "</nav>\n";
  // The list of pages is left out when there are none, because an empty ol is not valid in a
  // navigation document. It is hidden from the page but stays available to reading systems.
  if (!outline.pages.empty()) {
    nav +=
        "<nav epub:type=\"page-list\" role=\"doc-pagelist\" id=\"page-list\" "
        "hidden=\"hidden\">\n<h1>Pages</h1>\n<ol>\n";
    for (const NavigationEntry& page : outline.pages)
      nav += "<li><a href=\"content.xhtml#" + page.id + "\">" + escaped(page.label) + "</a></li>\n";
    nav += "</ol>\n</nav>\n";
  }
  return nav + "</body>\n</html>\n";
}

std::string packageDocument(const Metadata& m, const Outline& outline) {
  // Decides three things that must agree: the print source, the page features and the wording of
  // the summary. Without page breaks none of them may be claimed.
  bool pages = !outline.pages.empty();
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\"" +
      attribute("xml:lang", m.language) +
      ">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:identifier id=\"uid\">" +
      escaped(m.identifier) +
      "</dc:identifier>\n"
      "<dc:title>" +
      escaped(m.title) + "</dc:title>\n";
  if (!m.author.empty()) opf += "<dc:creator>" + escaped(m.author) + "</dc:creator>\n";
  opf += "<dc:language>" + escaped(m.language) + "</dc:language>\n";
  // Where the page breaks come from. pageBreakSource, which will replace
  // this, is rejected by the EPUB 3.2 rules that validators apply today.
  if (pages)
    opf += "<dc:source id=\"print-source\">" + escaped(m.title) +
           " (print edition)</dc:source>\n"
           "<meta refines=\"#print-source\" property=\"source-of\">pagination</meta>\n";
  opf += "<meta property=\"dcterms:modified\">" + m.modified +
         "</meta>\n"
         "<meta property=\"schema:accessMode\">textual</meta>\n"
         "<meta property=\"schema:accessModeSufficient\">textual</meta>\n"
         "<meta property=\"schema:accessibilityFeature\">structuralNavigation</meta>\n"
         "<meta property=\"schema:accessibilityFeature\">tableOfContents</meta>\n"
         "<meta property=\"schema:accessibilityFeature\">readingOrder</meta>\n";
  if (pages)
    opf +=
        "<meta property=\"schema:accessibilityFeature\">printPageNumbers</meta>\n"
        "<meta property=\"schema:accessibilityFeature\">pageNavigation</meta>\n";
  opf +=
      "<meta property=\"schema:accessibilityHazard\">none</meta>\n"
      "<meta property=\"schema:accessibilitySummary\">A text-only book made from an ICADD/Texas tagged text: "
      "its headings are structured and navigable from the table of contents";
  opf += pages ? ", and the print edition's page numbers are kept as page breaks with a page list." : ".";
  // The hrefs are relative to the package document, which stands in the EPUB folder. The idref in
  // the spine and the unique-identifier above must match the ids given here.
  opf +=
      "</meta>\n</metadata>\n<manifest>\n"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
      "<item id=\"content\" href=\"content.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
      "</manifest>\n<spine>\n<itemref idref=\"content\"/>\n</spine>\n</package>\n";
  return opf;
}

}  // namespace

// Names are matched exactly, in lower case. For an unknown name format keeps the value it had, so
// the result must be checked first.
bool formatByName(std::string_view name, Format& format) {
  if (name == "epub") format = Format::kEpub;
  else if (name == "dtbook") format = Format::kDtbook;
  else if (name == "xhtml") format = Format::kXhtml;
  else return false;
  return true;
}

// The reverse of formatByName; a format added to one needs adding to the other.
const char* formatName(Format format) {
  switch (format) {
    case Format::kEpub:
      return "epub";
    case Format::kDtbook:
      return "dtbook";
    case Format::kXhtml:
      return "xhtml";
  }
  return "";
}

const char* formatExtension(Format format) {
  switch (format) {
    case Format::kEpub:
      return ".epub";
    case Format::kDtbook:
      return ".xml";
    case Format::kXhtml:
      return ".xhtml";
  }
  return "";
}

// The title is the book's own, else the file's name without folder and extension, else "Untitled".
// So "books/alice.txt" gives "alice", while "-" and a path ending in a slash give "Untitled".
Metadata metadataFor(const DocumentFacts& facts, std::string_view fileName, const std::string& language,
                     const std::string& modified) {
  Metadata m;
  std::size_t slash = fileName.rfind('/');
  std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  // Only the last extension goes, and a dot in front is part of the name: ".notes" stays whole
  // instead of becoming empty.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  m.title = !facts.title.empty()           ? facts.title
            : !base.empty() && base != "-" ? std::string(base)
                                           : "Untitled";
  m.author = facts.author;
  m.identifier = facts.identifier;
  m.language = language.empty() ? "en" : language;
  m.modified = modified;
  return m;
}

namespace {

// Hands each element on to every writer: the copy is read once for all.
class FanOut : public DocumentSink {
 public:
  void add(DocumentSink& sink) { sinks_.push_back(&sink); }
  void open(const Element& element) override {
    for (DocumentSink* sink : sinks_) sink->open(element);
  }
  void text(std::string_view utf8) override {
    for (DocumentSink* sink : sinks_) sink->text(utf8);
  }
  void close(const Element& element) override {
    for (DocumentSink* sink : sinks_) sink->close(element);
  }

 private:
  // Not owned: the writers must outlive the building. They are called in the order in which they
  // were added.
  std::vector<DocumentSink*> sinks_;
};

#if !defined(__EMSCRIPTEN__)

// The document as bytes, a block of events at a time, for writers on
// threads of their own: each event a type ('O', 'T', 'C'), then an
// element's kind, level and strings or a text, each string its length
// (four bytes) and its bytes.
using EventBlock = std::shared_ptr<const std::string>;

// Hands the events on to every writer's channel, a block at a time.
class EventRecorder : public DocumentSink {
 public:
  explicit EventRecorder(std::vector<std::unique_ptr<Channel<EventBlock>>>& channels) : channels_(channels) {
    // A block is handed on after the event that fills it, so it runs past kBlock by part of that
    // event. The extra room usually spares a reallocation.
    block_.reserve(kBlock + 1024);
  }
  // A block ends between events and never within one, so each can be replayed without anything
  // kept from the block before.
  void open(const Element& element) override { putElement('O', element); }
  void text(std::string_view utf8) override {
    block_ += 'T';
    putString(block_, utf8);
    if (block_.size() >= kBlock) handOn();
  }
  void close(const Element& element) override { putElement('C', element); }
  // Hands on what is left.
  void handOn() {
    if (block_.empty()) return;
    // All channels share this one block, which is const because several threads read it at once.
    // It goes when the last of them lets go.
    EventBlock block = std::make_shared<const std::string>(std::move(block_));
    for (std::unique_ptr<Channel<EventBlock>>& channel : channels_) channel->give(block);
    // A string moved from has no promised content, so a fresh one is put in its place.
    block_ = std::string();
    block_.reserve(kBlock + 1024);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 17;
  // replayEvents reads these fields back in this order; the two must be changed together. The
  // level travels as one signed byte.
  void putElement(char type, const Element& element) {
    block_ += type;
    block_ += static_cast<char>(element.kind);
    block_ += static_cast<char>(element.level);
    putString(block_, element.id);
    putString(block_, element.value);
    putString(block_, element.target);
    if (block_.size() >= kBlock) handOn();
  }
  std::vector<std::unique_ptr<Channel<EventBlock>>>& channels_;
  std::string block_;
};

// Gives the events of a block to sink, as the builder gave them.
void replayEvents(const std::string& block, DocumentSink& sink, Element& element) {
  const char* at = block.data();
  const char* end = at + block.size();
  while (at < end) {
    char type = *at++;
    if (type == 'T') {
      sink.text(takeString(at));
      continue;
    }
    element.kind = static_cast<Kind>(*at++);
    element.level = static_cast<signed char>(*at++);
    element.id.assign(takeString(at));
    element.value.assign(takeString(at));
    element.target.assign(takeString(at));
    if (type == 'O') sink.open(element);
    else sink.close(element);
  }
}

// Each writer on a thread of its own, fed the builder's events: the
// builder and the writers then take about as long as the slowest of them.
// Every writer gets every event in order, so it writes the bytes it would
// write alone. False, with nothing built, when a thread cannot be started.
bool buildOnThreads(InputSource& copy, const DocumentFacts& facts, const std::vector<DocumentSink*>& sinks,
                    Outline& outline) {
  // A few blocks in flight for each writer bound the memory.
  constexpr std::size_t kBlocksInFlight = 8;
  std::vector<std::unique_ptr<Channel<EventBlock>>> channels;
  for (std::size_t i = 0; i < sinks.size(); ++i)
    channels.push_back(std::make_unique<Channel<EventBlock>>(kBlocksInFlight));
  // One char for each writer and not vector<bool>, whose elements share bytes: the threads set
  // theirs at the same time. They are read only after the joins.
  std::vector<char> outOfMemory(sinks.size(), 0);
  std::vector<std::thread> threads;
  // The threads are ended however the building ends.
  struct Joiner {
    std::vector<std::unique_ptr<Channel<EventBlock>>>& channels;
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::unique_ptr<Channel<EventBlock>>& channel : channels) channel->finish();
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{channels, threads};
  for (std::size_t i = 0; i < sinks.size(); ++i) {
    try {
      // i is taken by value because the loop goes on changing it. The channels were all made
      // beforehand, so the vector does not move while threads look into it.
      threads.emplace_back([&, i] {
        Channel<EventBlock>& channel = *channels[i];
        try {
          Element element;
          for (EventBlock block; channel.take(block);) replayEvents(*block, *sinks[i], element);
        } catch (const std::bad_alloc&) {
          outOfMemory[i] = 1;
          // Nobody takes from this channel any more, so the builder must not be left waiting for
          // room in it. The other writers carry on.
          channel.stop();
        }
      });
    } catch (const std::system_error&) {
      return false;  // nothing is built yet: the caller writes alone
    }
  }
  EventRecorder recorder(channels);
  outline = buildDocument(copy, facts, recorder, kExportBlock, true);
  // The last block is rarely full and would be lost if the channels were finished first.
  recorder.handOn();
  for (std::unique_ptr<Channel<EventBlock>>& channel : channels) channel->finish();
  for (std::thread& thread : threads) thread.join();
  // A thread can be joined only once, so the Joiner must find none left here.
  threads.clear();
  for (char failed : outOfMemory)
    if (failed != 0) throw std::bad_alloc();
  return true;
}

#endif

// The text is written to its entry's stream as it is made; the other
// entries, which need its headings and pages, after it. The archive is
// made once all are added, so the small ones can lead it.
bool makeEpub(const Metadata& metadata, const Outline& outline, std::unique_ptr<ZipEntryStream> content,
              ZipWriter& zip, OutputStream& out, std::string& reason) {
  // EPUB wants the mimetype entry first and not compressed, hence its place and its different last
  // argument. The chain stops at the first entry that fails, and the content stream then goes with
  // this call.
  bool added =
      zip.add("mimetype", "application/epub+zip", false) &&
      zip.add("META-INF/container.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
              "<rootfiles>\n<rootfile full-path=\"EPUB/package.opf\" "
              "media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n",
              true) &&
      zip.add("EPUB/package.opf", packageDocument(metadata, outline), true) &&
      zip.add("EPUB/nav.xhtml", navDocument(metadata, outline), true) &&
      zip.addWritten("EPUB/content.xhtml", std::move(content));
  // finishTo names the failure of an entry too, so it is asked either way.
  bool made = zip.finishTo(out, reason) && added;
  // Guarantees that a failure has a reason, since writeExports passes on the reason and not the
  // result.
  if (!made && reason.empty()) reason = "the EPUB archive could not be made";
  return made;
}

}  // namespace

// Each target needs its out, and an EPUB target its zip as well. Failures of an archive are told
// in the target's reason; running out of memory on a writer's thread is thrown.
Outline writeExports(InputSource& copy, const DocumentFacts& facts, const Metadata& metadata,
                     std::vector<ExportTarget>& targets, std::size_t threadsFrom) {
  std::vector<DocumentSink*> sinks;
  // Kept as pointers so that the writers stay where they are while the vectors grow, as sinks
  // holds their addresses. The two types stand apart because begin and end are not virtual.
  std::vector<std::unique_ptr<DtbookWriter>> books;
  std::vector<std::unique_ptr<XhtmlWriter>> pages;
  // One place for each target, empty unless it is an EPUB, so that the stream is found again by
  // the target's index.
  std::vector<std::unique_ptr<ZipEntryStream>> contents(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    ExportTarget& target = targets[i];
    if (target.format == Format::kDtbook) {
      books.push_back(std::make_unique<DtbookWriter>(*target.out));
      books.back()->begin(metadata);
      sinks.push_back(books.back().get());
      continue;
    }
    OutputStream* out = target.out;
    if (target.format == Format::kEpub) {
      contents[i] = target.zip->entryStream(true);
      out = contents[i].get();
    }
    pages.push_back(std::make_unique<XhtmlWriter>(*out, target.format == Format::kEpub));
    pages.back()->begin(metadata);
    sinks.push_back(pages.back().get());
  }
  Outline outline;
  bool threaded = false;
#if !defined(__EMSCRIPTEN__)
  std::optional<std::uint64_t> size = copy.size();
  // Zero asks for threads whatever the size. Otherwise the copy must be known to be large enough,
  // and one of unknown size is built on this thread.
  if (threadsFrom == 0 || (size && *size >= threadsFrom))
    threaded = buildOnThreads(copy, facts, sinks, outline);
#else
  (void)threadsFrom;
#endif
  // Also the way out when a thread could not be started: the copy has not been read by then and
  // the writers have had no event, only their begin.
  if (!threaded) {
    FanOut all;
    for (DocumentSink* sink : sinks) all.add(*sink);
    outline = buildDocument(copy, facts, all);
  }
  // The tails must be written before the archives are made, because an EPUB's content stream is
  // handed over there and takes no more text.
  for (const std::unique_ptr<DtbookWriter>& book : books) book->end();
  for (const std::unique_ptr<XhtmlWriter>& page : pages) page->end();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    ExportTarget& target = targets[i];
    if (target.format == Format::kEpub)
      makeEpub(metadata, outline, std::move(contents[i]), *target.zip, *target.out, target.reason);
  }
  return outline;
}

Outline writeExports(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata,
                     std::vector<ExportTarget>& targets, std::size_t threadsFrom) {
  // Reads from the view without owning it, so the text must stay alive until the call returns.
  ViewInputSource input(copy);
  return writeExports(input, facts, metadata, targets, threadsFrom);
}

Outline writeDtbook(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata,
                    OutputStream& out) {
  std::vector<ExportTarget> targets{{Format::kDtbook, &out, nullptr}};
  return writeExports(copy, facts, metadata, targets);
}

Outline writeXhtml(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata,
                   OutputStream& out) {
  std::vector<ExportTarget> targets{{Format::kXhtml, &out, nullptr}};
  return writeExports(copy, facts, metadata, targets);
}

// A non-empty reason means the archive failed. archive is set to whatever was written in either
// case, so ask reason before using it.
Outline writeEpub(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata, ZipWriter& zip,
                  std::string& archive, std::string& reason) {
  StringOutputStream out(false);
  std::vector<ExportTarget> targets{{Format::kEpub, &out, &zip}};
  Outline outline = writeExports(copy, facts, metadata, targets);
  reason = targets[0].reason;
  archive = out.contents();
  return outline;
}

}  // namespace icaddlint::exporting
