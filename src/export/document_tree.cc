#include "export/document_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "encoding/characters.h"
#include "encoding/tables.h"
#include "tags/tag_table.h"

#if !defined(__EMSCRIPTEN__)
#include <new>
#include <system_error>
#include <thread>

#include "export/channel.h"
#endif

namespace icaddlint::exporting {

namespace {

// Tag codes by name, as the tag table has them.
enum Code : TagCode {
  kPara = 0,
  kIt,
  kB,
  kLit,
  kOther,
  kLitem,
  kLhead,
  kListTag,
  kH1,
  kH2,
  kH3,
  kH4,
  kH5,
  kH6,
  kToc,
  kToc1,
  kToc2,
  kToc3,
  kToc4,
  kToc5,
  kToc6,
  kTerm,
  kAu,
  kBox,
  kNoteTag,
  kBq,
  kFig,
  kFn,
  kLang,
  kTi,
  kPp,
  kAnchorTag,
  kIpp,
  kXref,
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Eight bytes at a time: the high bit of each byte of the result is set
// where the byte of word equals b (exactly, with no false marks).
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
inline uint64_t bytesEqual(uint64_t word, unsigned char b) {
  uint64_t x = word ^ (kOnes * b);
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}
inline uint64_t loadWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// A book's lines are long: the search for each line feed is quicker than
// a look at every byte.
int64_t countLineFeeds(std::string_view s) {
  int64_t lines = 0;
  const char* at = s.data();
  const char* end = at + s.size();
  while (at < end &&
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
    ++lines;
    ++at;
  }
  return lines;
}

bool allBlank(std::string_view text) {
  for (char c : text)
    if (!isBlank(c)) return false;
  return true;
}

std::string collapsed(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (isBlank(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// One tag as the copy has it. Not copied: its name may lie in it.
struct Tag {
  Tag() = default;
  Tag(const Tag&) = delete;
  Tag& operator=(const Tag&) = delete;
  bool end = false;
  TagCode code = kNoTag;  // kNoTag: a name that is no tag of the table
  std::string_view name;  // lower case, without brackets
  char lowered[16];       // where readTag keeps the name
  std::string_view attributes;
  std::string_view text;  // from '<' to '>'
};

// A tag starts at s[at] == '<' when a name of letters and digits follows,
// then '>' or a blank and attributes up to a '>' with no '<' before it.
bool readTag(std::string_view s, std::size_t at, Tag& tag) {
  std::size_t j = at + 1;
  tag.end = j < s.size() && s[j] == '/';
  if (tag.end) ++j;
  std::size_t nameStart = j;
  while (j < s.size() && j - nameStart < 16 &&
         ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= '0' && s[j] <= '9')))
    ++j;
  if (j == nameStart || j >= s.size()) return false;
  std::size_t attributesStart = j;
  if (s[j] != '>') {
    if (!isBlank(s[j])) return false;
    std::size_t limit = std::min(s.size(), j + 200);
    while (j < limit && s[j] != '>' && s[j] != '<') ++j;
    if (j >= limit || s[j] != '>') return false;
  }
  // At most 16 letters and digits, lowered where they lie in the tag.
  std::size_t nameSize = attributesStart - nameStart;
  for (std::size_t k = 0; k < nameSize; ++k) {
    char c = s[nameStart + k];
    tag.lowered[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  tag.name = std::string_view(tag.lowered, nameSize);
  tag.attributes = s.substr(attributesStart, j - attributesStart);
  tag.text = s.substr(at, j + 1 - at);
  tag.code = kNoTag;
  // The table's names by their first letter.
  struct Named {
    std::string_view name;
    TagCode code;
  };
  static const std::vector<std::vector<Named>> byLetter = [] {
    std::vector<std::vector<Named>> all(128);
    for (TagCode code = 0; code < kTagCount; ++code) {
      std::string_view tableName = TagTable[code].name;
      std::string_view name = tableName.substr(1, tableName.size() - 2);
      all[static_cast<unsigned char>(name[0]) & 0x7F].push_back({name, code});
    }
    return all;
  }();
  for (const Named& named : byLetter[static_cast<unsigned char>(tag.name[0]) & 0x7F])
    if (named.name == tag.name) {
      tag.code = named.code;
      break;
    }
  return true;
}

// Walks a copy read in blocks: the text between tags and each tag, in
// order, each with the line it starts on. No more than a block, a tag and
// the text since the last tag is held; a run of text longer than a block
// is handed on in parts, each cut just before a line feed that ends a line
// of text (not a blank one), so that a blank line, an entity, a character
// and a link's line are never cut in two.
class TagWalker {
 public:
  // countLines false: every line is given as 1.
  TagWalker(InputSource& input, std::size_t block, bool countLines = true)
      : input_(input), block_(std::max<std::size_t>(block, 1)), countLines_(countLines) {}

  template <typename OnText, typename OnTag>
  void run(OnText onText, OnTag onTag) {
    // A copy in memory whole is walked where it lies.
    std::string_view whole = input_.takeInMemory();
    if (!whole.empty()) {
      walk(whole, true, onText, onTag);
      whole = {};
    }
    while (!ended_) {
      std::size_t kept = buffer_.size();
      buffer_.resize(kept + block_);
      std::size_t got = input_.read(reinterpret_cast<unsigned char*>(buffer_.data() + kept), block_);
      buffer_.resize(kept + got);
      ended_ = got == 0;
      std::size_t used = walk(buffer_, ended_, onText, onTag);
      buffer_.erase(0, used);
      scan_ -= used;
    }
  }

 private:
  // A tag is read only with its longest form in view, or at the end.
  static constexpr std::size_t kTagReach = 256;

  // Hands on what s holds up to the last place it can be sure of; gives
  // how much of s is done with.
  template <typename OnText, typename OnTag>
  std::size_t walk(std::string_view s, bool last, OnText& onText, OnTag& onTag) {
    std::size_t textStart = 0;
    auto giveText = [&](std::size_t end) {
      if (end <= textStart) return;
      std::string_view piece = s.substr(textStart, end - textStart);
      onText(piece, line_);
      if (countLines_) line_ += countLineFeeds(piece);
      textStart = end;
    };
    std::size_t i = scan_;
    for (;;) {
      const void* found = i < s.size() ? std::memchr(s.data() + i, '<', s.size() - i) : nullptr;
      if (found == nullptr) {
        i = s.size();
        break;
      }
      i = static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
      if (!last && s.size() - i < kTagReach) break;
      Tag tag;
      if (!readTag(s, i, tag)) {
        ++i;
        continue;
      }
      giveText(i);
      onTag(tag, line_);
      if (countLines_) line_ += countLineFeeds(tag.text);
      textStart = i + tag.text.size();
      i = textStart;
    }
    if (last) {
      giveText(s.size());
    } else if (i - textStart > block_) {
      // A long run of text goes on in parts.
      for (std::size_t cut = i; cut-- > textStart + 1;) {
        if (s[cut] != '\n') continue;
        std::size_t before = cut - 1;
        while (before > textStart && s[before] == '\r') --before;
        unsigned char c = static_cast<unsigned char>(s[before]);
        if (c > ' ' && c != ';') {
          giveText(cut);
          break;
        }
      }
    }
    scan_ = i;
    return textStart;
  }

  InputSource& input_;
  std::size_t block_;
  bool countLines_;
  std::string buffer_;
  std::size_t scan_ = 0;  // where the search for the next tag goes on
  bool ended_ = false;
  int64_t line_ = 1;
};

// name=value, name="value", name='value' or a bare value, one after another.
struct Attribute {
  std::string name;
  std::string value;
};

std::vector<Attribute> readAttributes(std::string_view text) {
  std::vector<Attribute> attributes;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  while (true) {
    skipBlanks();
    if (i >= text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '=') ++i;
    Attribute attribute;
    std::string_view word = text.substr(start, i - start);
    skipBlanks();
    if (i < text.size() && text[i] == '=') {
      ++i;
      skipBlanks();
      attribute.name.assign(word);
      for (char& c : attribute.name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        char quote = text[i++];
        std::size_t valueStart = i;
        while (i < text.size() && text[i] != quote) ++i;
        attribute.value.assign(text.substr(valueStart, i - valueStart));
        if (i < text.size()) ++i;
      } else {
        std::size_t valueStart = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        attribute.value.assign(text.substr(valueStart, i - valueStart));
      }
    } else {
      attribute.value.assign(word);
    }
    if (!attribute.value.empty() || !attribute.name.empty()) attributes.push_back(std::move(attribute));
  }
  return attributes;
}

// The value of the first attribute named in names, or of the first bare
// value, or of the first attribute at all.
std::string attributeValue(std::string_view text, std::initializer_list<std::string_view> names) {
  std::vector<Attribute> attributes = readAttributes(text);
  for (std::string_view name : names)
    for (const Attribute& attribute : attributes)
      if (attribute.name == name) return attribute.value;
  for (const Attribute& attribute : attributes)
    if (attribute.name.empty()) return attribute.value;
  return attributes.empty() ? std::string() : attributes.front().value;
}

}  // namespace

bool isLanguageTag(std::string_view text) {
  if (text.empty() || text.size() > 35) return false;
  std::size_t part = 0;
  bool first = true;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      if (part == 0 || part > 8) return false;
      part = 0;
      first = false;
      continue;
    }
    char c = text[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && !first)) return false;
    ++part;
  }
  return true;
}

namespace {

// An anchor's name made an XML name of its own, apart from the ids the
// export makes.
std::string anchorId(std::string_view name) {
  std::string id = "a-";
  for (char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.';
    id += keep ? c : '_';
  }
  return id;
}

struct EntityName {
  std::string_view name;
  char32_t codePoint;
};

const std::vector<EntityName>& entityNames() {
  static const std::vector<EntityName> names = [] {
    std::vector<EntityName> all = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const EntityEntry& entry : entityTable()) {
      std::string_view reference = entry.replacement;
      all.push_back({reference.substr(1, reference.size() - 2), entry.codePoint});
    }
    std::sort(all.begin(), all.end(),
              [](const EntityName& a, const EntityName& b) { return a.name < b.name; });
    return all;
  }();
  return names;
}

// Windows-1252's characters for the bytes 0x80-0x9F; 0 where it has none.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool allowedInXml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i, char32_t& c) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || i + length > s.size()) return 0;
  c = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return length;
}

// Text of the copy as UTF-8: entities and numeric references as their
// characters, bytes that are not UTF-8 as Windows-1252 reads them, and
// what XML cannot hold left out.
class TextDecoder {
 public:
  // Appends the decoded text of s to out; gives the count of characters
  // left out.
  int decode(std::string_view s, std::string& out) const {
    int dropped = 0;
    // A letter and a combining mark after it are written as the one
    // character they make where there is one, as Unicode's Form C has it.
    std::size_t lastStart = std::string::npos;
    char32_t last = 0;
    auto append = [&](char32_t c) {
      if (c >= 0x300 && c <= 0x36F && lastStart != std::string::npos && lastStart < out.size()) {
        if (std::optional<char32_t> composed = composeLatin(last, c)) {
          out.resize(lastStart);
          c = *composed;
        }
      }
      lastStart = out.size();
      last = c;
      appendUtf8(out, c);
    };
    for (std::size_t i = 0; i < s.size();) {
      // A run of printable ASCII goes at once: a book is mostly such.
      std::size_t run = i;
      for (;;) {
        // Eight bytes at a time while none is below 0x20, from 0x7F or
        // '&'; a line feed or a tab stops that for a byte.
        for (; run + 8 <= s.size(); run += 8) {
          uint64_t word = loadWord(s.data() + run);
          uint64_t low = (word - kOnes * 0x20) & ~word & kHigh;
          uint64_t high = ((word + kOnes) | word) & kHigh;
          if ((low | high | bytesEqual(word, '&')) != 0) break;
        }
        if (run >= s.size() || !plainAscii(static_cast<unsigned char>(s[run]))) break;
        ++run;
      }
      if (run > i) {
        out.append(s.substr(i, run - i));
        lastStart = out.size() - 1;
        last = static_cast<unsigned char>(s[run - 1]);
        i = run;
        continue;
      }
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == '&') {
        std::size_t semicolon = s.find(';', i + 1);
        if (semicolon != std::string_view::npos && semicolon - i <= 33) {
          std::string_view name = s.substr(i + 1, semicolon - i - 1);
          char32_t c = name.size() > 1 && name[0] == '#' ? numeric(name.substr(1)) : entityCharacter(name);
          if (c != 0) {
            if (allowedInXml(c)) append(c);
            else ++dropped;
            i = semicolon + 1;
            continue;
          }
        }
        out += '&';
        ++i;
        continue;
      }
      if (b < 0x80) {
        if (allowedInXml(b) && b != '\r') append(b);
        else if (b != '\r') ++dropped;
        ++i;
        continue;
      }
      char32_t c = 0;
      std::size_t length = utf8Length(s, i, c);
      if (length != 0) {
        if (allowedInXml(c)) append(c);
        else ++dropped;
        i += length;
        continue;
      }
      char32_t single = b < 0xA0 ? kWindows1252High[b - 0x80] : b;
      if (single != 0) append(single);
      else ++dropped;
      ++i;
    }
    return dropped;
  }

 private:
  static bool plainAscii(unsigned char b) {
    return (b >= 0x20 && b < 0x7F && b != '&') || b == '\n' || b == '\t';
  }
  static char32_t numeric(std::string_view digits) {
    bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8) return 0;
    char32_t value = 0;
    for (char d : digits) {
      int v = d >= '0' && d <= '9'          ? d - '0'
              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                            : -1;
      if (v < 0) return 0;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
    }
    return value <= 0x10FFFF ? value : 0;
  }
};

// How each tag acts in the document.
// kTransparent: a block where no block may stand (a paragraph inside a
// table-of-contents entry), which gives no element of its own.
enum class Role : uint8_t {
  kParagraph,
  kHeading,
  kList,
  kItem,
  kListHead,
  kTocTitle,
  kTocItem,
  kContainer,
  kPage,
  kTitleBlock,
  kInline,
  kTransparent,
};

bool structural(Role role) { return role != Role::kInline && role != Role::kTransparent; }

// Roles whose element takes text and phrases.
bool phraseRole(Role role) {
  return role == Role::kParagraph || role == Role::kHeading || role == Role::kItem ||
         role == Role::kListHead || role == Role::kTocTitle || role == Role::kTocItem ||
         role == Role::kTitleBlock;
}

// Keeps what a deferred block gives until it can be given on.
class Recorder : public DocumentSink {
 public:
  void open(const Element& element) override { events_.push_back({0, element, {}}); }
  void text(std::string_view utf8) override { events_.push_back({1, {}, std::string(utf8)}); }
  void close(const Element& element) override { events_.push_back({2, element, {}}); }
  bool empty() const { return events_.empty(); }
  void replay(DocumentSink& sink) {
    for (const Event& event : events_) {
      if (event.type == 0) sink.open(event.element);
      else if (event.type == 1) sink.text(event.text);
      else sink.close(event.element);
    }
    events_.clear();
  }

 private:
  struct Event {
    int type;
    Element element;
    std::string text;
  };
  std::vector<Event> events_;
};

class Builder {
 public:
  Builder(InputSource& copy, std::size_t block, const DocumentFacts& facts, DocumentSink& sink)
      : copy_(copy), block_(block), facts_(facts), real_(sink), sink_(&sink) {}
  // twoThreads: the copy is read on a thread of its own, where there are
  // threads.
  Outline run(bool twoThreads);

 private:
  void takeText(std::string_view utf8, bool dropped, int64_t line);
  void takeTag(const Tag& tag, int64_t line);
#if !defined(__EMSCRIPTEN__)
  bool runOnTwoThreads();
#endif
  struct SourceFrame {
    TagCode code = kNoTag;
    Role role = Role::kInline;
    Element element;
    bool rendered = false;
    bool wasRendered = false;
    std::size_t outIndex = 0;  // where it stands in out_ when rendered
  };
  struct OutFrame {
    Element element;
    int owner = -1;  // the source frame it renders, or -1 for one the export adds
  };

  void startTag(const Tag& tag);
  void endTag(const Tag& tag);
  // A tag that is no ICADD/Texas tag stays in the export as text, in a span
  // naming it, and is listed; written is how the source wrote it.
  void keepAsText(const Tag& tag, const std::string& written);
  void text(std::string_view utf8);
  void finding(const std::string& message) { outline_.findings.push_back({line_, message}); }

  int innermostStructural() const {
    for (std::size_t i = src_.size(); i-- > 0;)
      if (structural(src_[i].role)) return static_cast<int>(i);
    return -1;
  }
  // The paragraph or item the export added that text may go on in, below
  // the phrases open in it: one inside the innermost block, or -1.
  int addedPhrase() const {
    int s = innermostStructural();
    std::size_t floor = 0;
    if (s >= 0) {
      const SourceFrame& frame = src_[static_cast<std::size_t>(s)];
      if (!frame.rendered) return -1;
      floor = frame.outIndex + 1;
    }
    for (std::size_t i = out_.size(); i-- > floor;) {
      if (out_[i].owner >= 0 && src_[static_cast<std::size_t>(out_[i].owner)].role == Role::kInline) continue;
      bool phrase = out_[i].element.kind == Kind::kParagraph || out_[i].element.kind == Kind::kListItem;
      return out_[i].owner < 0 && phrase ? static_cast<int>(i) : -1;
    }
    return -1;
  }
  bool inContainer() const {
    for (const SourceFrame& frame : src_)
      if (frame.role == Role::kContainer || frame.role == Role::kList) return true;
    return false;
  }
  bool inPhrase() const {
    int s = innermostStructural();
    return s >= 0 && phraseRole(src_[static_cast<std::size_t>(s)].role);
  }
  void emitOpen(const Element& element, int owner) {
    sink_->open(element);
    out_.push_back({element, owner});
    if (owner >= 0) {
      src_[static_cast<std::size_t>(owner)].rendered = true;
      src_[static_cast<std::size_t>(owner)].wasRendered = true;
      src_[static_cast<std::size_t>(owner)].outIndex = out_.size() - 1;
    }
  }
  void emitClose() {
    OutFrame& top = out_.back();
    sink_->close(top.element);
    if (top.owner >= 0 && static_cast<std::size_t>(top.owner) < src_.size())
      src_[static_cast<std::size_t>(top.owner)].rendered = false;
    if (top.element.kind == Kind::kSection) --sections_;
    if (top.element.kind == Kind::kHeading) collectingHeading_ = false;
    out_.pop_back();
  }
  void closeOutTo(std::size_t depth) {
    while (out_.size() > depth) emitClose();
  }
  // Closes what the export added on top (a paragraph for loose text, a
  // list of contents entries, an item), with the phrases inside them.
  void closeAdded() {
    while (
        !out_.empty() &&
        (out_.back().owner < 0 || src_[static_cast<std::size_t>(out_.back().owner)].role == Role::kInline) &&
        out_.back().element.kind != Kind::kSection)
      emitClose();
  }
  void ensureSection() {
    if (sections_ == 0) openSection(1, false);
  }
  void openSection(int level, bool titled) {
    Element section;
    section.kind = Kind::kSection;
    section.level = level;
    if (!titled) section.value = "untitled";
    emitOpen(section, -1);
    ++sections_;
  }
  void renderInlines() {
    for (std::size_t i = 0; i < src_.size(); ++i)
      if (src_[i].role == Role::kInline && !src_[i].rendered) emitOpen(src_[i].element, static_cast<int>(i));
  }
  // Makes sure text and phrases have an element to stand in.
  void ensurePhrase();
  // Makes room for a block: a paragraph it stands in is ended, to be
  // reopened after it.
  void prepareBlock(bool tocEntry = false, bool needSection = true);
  // A list is given once it has an item, so that an empty one gives none.
  void renderList(int s) {
    SourceFrame& list = src_[static_cast<std::size_t>(s)];
    if (!list.rendered) emitOpen(list.element, s);
  }
  // A page break, an anchor: in the phrase open, or between blocks.
  void emitMilestone(const Element& element, const std::string& text);
  void closeSource(std::size_t index);
  void openContainer(const Tag& tag);
  // Where a block that starts now is to go.
  enum class Placement { kHere, kDeferred, kTransparent, kInItem };
  Placement placeBlock(bool container) const {
    int s = innermostStructural();
    if (s < 0) return Placement::kHere;
    Role role = src_[static_cast<std::size_t>(s)].role;
    if (role == Role::kList) return Placement::kInItem;
    if (!phraseRole(role) || role == Role::kParagraph || role == Role::kItem) return Placement::kHere;
    return container ? Placement::kDeferred : Placement::kTransparent;
  }
  // A block between the items of a list stands in an item of its own.
  void enterItem() {
    int s = innermostStructural();
    renderList(s);
    if (out_.back().owner < 0 && out_.back().element.kind == Kind::kListItem) return;
    closeOutTo(src_[static_cast<std::size_t>(s)].outIndex + 1);
    Element item;
    item.kind = Kind::kListItem;
    emitOpen(item, -1);
  }
  // Places a block; false when it is to give no element.
  bool startBlock(SourceFrame& frame, bool tocEntry = false) {
    switch (placeBlock(false)) {
      case Placement::kTransparent:
        frame.role = Role::kTransparent;
        src_.push_back(frame);
        return false;
      case Placement::kInItem:
        enterItem();
        return true;
      default:
        prepareBlock(tocEntry);
        return true;
    }
  }
  void openHeading(int level, std::size_t frame);
  // Gives a phrase's element; a heading's section is given with it, so
  // that a heading with no text gives a section with none.
  void renderPhrase(int s);
  void openPendingSection(int level, bool titled);
  int pendingSection_ = 0;

  InputSource& copy_;
  std::size_t block_;
  const DocumentFacts& facts_;
  DocumentSink& real_;
  DocumentSink* sink_;
  // Blocks kept for after the phrase they stand in: the block, the phrase,
  // and the sink that was in force before.
  struct Deferral {
    std::size_t root;
    std::size_t owner;
    DocumentSink* outer;
    Recorder recorder;
    bool rootOpen = true;
  };
  std::vector<std::unique_ptr<Deferral>> deferrals_;
  std::vector<SourceFrame> src_;
  std::vector<OutFrame> out_;
  int sections_ = 0;
  Outline outline_;
  int64_t line_ = 1;
  TextDecoder decoder_;
  std::string pageLabel_;
  bool collectingPage_ = false;
  bool collectingHeading_ = false;
  int pages_ = 0, headings_ = 0, notes_ = 0, footnotes_ = 0;
  std::vector<std::string> anchorIds_;  // sorted
  long lastPageNumber_ = 0;
  // A cross reference's link, open till the next tag or line end.
  void closeLink() {
    if (!linkOpen_) return;
    linkOpen_ = false;
    if (!linkHasText_) {
      std::string shown;
      decoder_.decode(linkName_, shown);
      sink_->text(shown);
    }
    sink_->close(openLink_);
  }
  Element openLink_;
  std::string linkName_;
  bool linkOpen_ = false;
  bool linkHasText_ = false;
};

void Builder::ensurePhrase() {
  int s = innermostStructural();
  if (s >= 0 && phraseRole(src_[static_cast<std::size_t>(s)].role)) {
    if (!src_[static_cast<std::size_t>(s)].rendered) renderPhrase(s);
    renderInlines();
    return;
  }
  bool list = s >= 0 && src_[static_cast<std::size_t>(s)].role == Role::kList;
  if (list) renderList(s);
  Kind wanted = list ? Kind::kListItem : Kind::kParagraph;
  int open = addedPhrase();
  if (open >= 0 && out_[static_cast<std::size_t>(open)].element.kind == wanted) {
    renderInlines();
    return;
  }
  closeAdded();
  if (s < 0) ensureSection();
  Element added;
  added.kind = wanted;
  emitOpen(added, -1);
  renderInlines();
}

void Builder::prepareBlock(bool tocEntry, bool needSection) {
  int s = innermostStructural();
  if (s >= 0) {
    SourceFrame& frame = src_[static_cast<std::size_t>(s)];
    if (frame.role == Role::kParagraph) {
      if (frame.rendered) closeOutTo(frame.outIndex);
      return;
    }
    if (frame.role == Role::kItem) {
      if (frame.rendered) closeOutTo(frame.outIndex + 1);
      return;
    }
  }
  if (tocEntry && !out_.empty() && out_.back().owner < 0 && out_.back().element.kind == Kind::kTocList)
    return;
  closeAdded();
  if (tocEntry && !out_.empty() && out_.back().owner < 0 && out_.back().element.kind == Kind::kTocList)
    return;
  if (s < 0 && needSection) ensureSection();
}

void Builder::emitMilestone(const Element& element, const std::string& text) {
  int s = innermostStructural();
  bool phraseOpen = false;
  if (s >= 0 && phraseRole(src_[static_cast<std::size_t>(s)].role)) {
    phraseOpen = src_[static_cast<std::size_t>(s)].rendered;
  } else {
    phraseOpen = addedPhrase() >= 0;
  }
  if (phraseOpen) {
    renderInlines();
  } else if (s < 0 || (sections_ == 0 && !inContainer())) {
    if (!out_.empty() && out_.back().owner < 0 && out_.back().element.kind == Kind::kTocList) closeAdded();
    ensureSection();
  }
  sink_->open(element);
  if (!text.empty()) sink_->text(text);
  sink_->close(element);
}

void Builder::openHeading(int level, std::size_t frame) {
  closeOutTo(static_cast<std::size_t>(0) + static_cast<std::size_t>(sections_));
  while (sections_ > 0 && out_.back().element.level >= level) emitClose();
  while (sections_ < level - 1) openSection(sections_ + 1, false);
  SourceFrame& heading = src_[frame];
  heading.element.kind = Kind::kHeading;
  heading.element.level = level;
  pendingSection_ = level;
}

// Something may have opened a section since the heading began (a page
// break before its text): the heading's section takes its place.
void Builder::openPendingSection(int level, bool titled) {
  while (sections_ > 0 && out_.back().element.kind == Kind::kSection && out_.back().element.level >= level)
    emitClose();
  while (sections_ < level - 1) openSection(sections_ + 1, false);
  openSection(level, titled);
  pendingSection_ = 0;
}

void Builder::renderPhrase(int s) {
  SourceFrame& frame = src_[static_cast<std::size_t>(s)];
  if (frame.element.kind != Kind::kHeading) {
    emitOpen(frame.element, s);
    return;
  }
  if (frame.wasRendered) {
    // Given again after a block ended it: a heading of no section.
    frame.element.kind = Kind::kBlockHeading;
    frame.element.id.clear();
    emitOpen(frame.element, s);
    return;
  }
  openPendingSection(pendingSection_ > 0 ? pendingSection_ : frame.element.level, true);
  frame.element.id = "h-" + std::to_string(++headings_);
  emitOpen(frame.element, s);
  outline_.headings.push_back({frame.element.level, frame.element.id, std::string()});
  collectingHeading_ = true;
}

void Builder::openContainer(const Tag& tag) {
  SourceFrame frame;
  frame.code = tag.code;
  frame.role = Role::kContainer;
  switch (tag.code) {
    case kBox:
      frame.element.kind = Kind::kBox;
      break;
    case kNoteTag:
      frame.element.kind = Kind::kNote;
      frame.element.id = "note-" + std::to_string(++notes_);
      break;
    case kBq:
      frame.element.kind = Kind::kBlockQuote;
      break;
    case kFig:
      frame.element.kind = Kind::kFigure;
      break;
    default:
      frame.element.kind = Kind::kFootnote;
      frame.element.id = "fn-" + std::to_string(++footnotes_);
      break;
  }
  int s = innermostStructural();
  bool phrase = s >= 0 && phraseRole(src_[static_cast<std::size_t>(s)].role);
  if (tag.code == kFn && phrase) {
    ensurePhrase();
    Element ref;
    ref.kind = Kind::kNoteRef;
    ref.id = "fnref-" + std::to_string(footnotes_);
    ref.target = frame.element.id;
    sink_->open(ref);
    sink_->text(std::to_string(footnotes_));
    sink_->close(ref);
  }
  Placement placement = placeBlock(true);
  if (placement == Placement::kDeferred) {
    // A phrase such as a heading cannot hold a block: it follows the phrase.
    auto deferral = std::make_unique<Deferral>();
    deferral->owner = static_cast<std::size_t>(s);
    deferral->root = src_.size();
    deferral->outer = sink_;
    closeOutTo(src_[static_cast<std::size_t>(s)].rendered ? src_[static_cast<std::size_t>(s)].outIndex + 1
                                                          : out_.size());
    sink_ = &deferral->recorder;
    deferrals_.push_back(std::move(deferral));
  } else if (placement == Placement::kInItem) {
    enterItem();
  } else {
    prepareBlock();
  }
  src_.push_back(frame);
  emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
}

void Builder::closeSource(std::size_t index) {
  while (src_.size() > index) {
    std::size_t top = src_.size() - 1;
    SourceFrame& frame = src_[top];
    if (frame.rendered) closeOutTo(frame.outIndex);
    if (frame.element.kind == Kind::kHeading && !frame.wasRendered && pendingSection_ > 0)
      openPendingSection(pendingSection_, false);
    if (frame.role == Role::kPage) {
      collectingPage_ = false;
      std::string label = collapsed(pageLabel_);
      char* end = nullptr;
      long number = label.empty() ? 0 : std::strtol(label.c_str(), &end, 10);
      if (label.empty()) label = std::to_string(lastPageNumber_ + 1);
      if (end != nullptr && *end == '\0') lastPageNumber_ = number;
      else if (label == std::to_string(lastPageNumber_ + 1)) ++lastPageNumber_;
      src_.pop_back();
      Element page;
      page.kind = Kind::kPageBreak;
      page.id = "page-" + std::to_string(++pages_);
      page.value = label;
      outline_.pages.push_back({0, page.id, label});
      emitMilestone(page, label);
      continue;
    }
    for (const std::unique_ptr<Deferral>& deferral : deferrals_) {
      if (!deferral->rootOpen || deferral->root != top) continue;
      sink_ = deferral->outer;
      deferral->rootOpen = false;
    }
    src_.pop_back();
    std::size_t first = deferrals_.size();
    while (first > 0 && deferrals_[first - 1]->owner == top) --first;
    if (first < deferrals_.size()) {
      // A list's head or a contents entry is followed by its blocks in
      // an item of their own, or after the list of contents.
      int s = innermostStructural();
      if (s >= 0 && src_[static_cast<std::size_t>(s)].role == Role::kList) enterItem();
      else if (!out_.empty() && out_.back().owner < 0 && out_.back().element.kind == Kind::kTocList)
        closeAdded();
    }
    for (std::size_t k = first; k < deferrals_.size(); ++k) deferrals_[k]->recorder.replay(*sink_);
    deferrals_.resize(first);
  }
}

void Builder::startTag(const Tag& tag) {
  closeLink();
  if (collectingPage_) {
    pageLabel_ += ' ';
    return;
  }
  if (tag.code == kNoTag) {
    keepAsText(tag, "<" + std::string(tag.name) + ">");
    return;
  }
  SourceFrame frame;
  frame.code = tag.code;
  switch (tag.code) {
    case kPara:
      frame.role = Role::kParagraph;
      frame.element.kind = Kind::kParagraph;
      if (startBlock(frame)) src_.push_back(frame);
      return;  // opened by its first text, so that an empty one gives none
    case kH1:
    case kH2:
    case kH3:
    case kH4:
    case kH5:
    case kH6: {
      int level = tag.code - kH1 + 1;
      int s = innermostStructural();
      frame.role = Role::kHeading;
      if (s >= 0) {
        frame.element.kind = Kind::kBlockHeading;
        frame.element.level = level;
        if (startBlock(frame)) src_.push_back(frame);
        return;  // given with its first text
      }
      prepareBlock(false, false);
      src_.push_back(frame);
      openHeading(level, src_.size() - 1);
      return;
    }
    case kListTag:
      frame.role = Role::kList;
      frame.element.kind = Kind::kList;
      if (startBlock(frame)) src_.push_back(frame);
      return;
    case kLitem:
    case kLhead: {
      int s = innermostStructural();
      bool inList = s >= 0 && src_[static_cast<std::size_t>(s)].role == Role::kList;
      frame.role = !inList ? Role::kParagraph : tag.code == kLitem ? Role::kItem : Role::kListHead;
      frame.element.kind = !inList              ? Kind::kParagraph
                           : tag.code == kLitem ? Kind::kListItem
                                                : Kind::kListHead;
      if (inList) {
        renderList(s);
        closeOutTo(src_[static_cast<std::size_t>(s)].outIndex + 1);
      } else if (!startBlock(frame)) {
        return;
      }
      src_.push_back(frame);
      emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
      return;
    }
    case kToc:
      frame.role = Role::kTocTitle;
      frame.element.kind = Kind::kTocTitle;
      if (!startBlock(frame)) return;
      src_.push_back(frame);
      emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
      return;
    case kToc1:
    case kToc2:
    case kToc3:
    case kToc4:
    case kToc5:
    case kToc6: {
      int s = innermostStructural();
      Placement placement = placeBlock(false);
      if (s >= 0 && phraseRole(src_[static_cast<std::size_t>(s)].role)) {
        frame.role = Role::kInline;  // inside a paragraph: only a phrase
        frame.element.kind = Kind::kUnmapped;
        frame.element.value = "toc" + std::to_string(tag.code - kToc1 + 1);
        src_.push_back(frame);
        if (src_[static_cast<std::size_t>(s)].rendered)
          emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
        return;
      }
      if (placement == Placement::kInItem) enterItem();
      else prepareBlock(true);
      if (out_.empty() || out_.back().owner >= 0 || out_.back().element.kind != Kind::kTocList) {
        Element list;
        list.kind = Kind::kTocList;
        emitOpen(list, -1);
      }
      frame.role = Role::kTocItem;
      frame.element.kind = Kind::kTocItem;
      frame.element.level = tag.code - kToc1 + 1;
      src_.push_back(frame);
      emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
      return;
    }
    case kBox:
    case kNoteTag:
    case kBq:
    case kFig:
    case kFn:
      openContainer(tag);
      return;
    case kTi:
    case kAu:
      if (!inPhrase()) {
        if (placeBlock(false) == Placement::kInItem) enterItem();
        else prepareBlock();
        frame.role = Role::kTitleBlock;
        frame.element.kind = tag.code == kTi ? Kind::kTitle : Kind::kAuthor;
        src_.push_back(frame);
        emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
        return;
      }
      frame.element.kind = tag.code == kTi ? Kind::kTitlePhrase : Kind::kAuthorPhrase;
      break;
    case kIt:
      frame.element.kind = Kind::kEmphasis;
      break;
    case kB:
      frame.element.kind = Kind::kStrong;
      break;
    case kLit:
      frame.element.kind = Kind::kCode;
      break;
    case kTerm:
      frame.element.kind = Kind::kDefinition;
      break;
    case kOther:
      frame.element.kind = Kind::kOtherEmphasis;
      break;
    case kLang: {
      std::string language = attributeValue(tag.attributes, {"lang", "xml:lang", "language", "id"});
      if (isLanguageTag(language)) {
        frame.element.kind = Kind::kLanguage;
        frame.element.value = language;
      } else {
        frame.element.kind = Kind::kUnmapped;
        frame.element.value = "lang";
        finding(language.empty()
                    ? std::string("<lang> names no language (such as <lang fr>); its text is kept")
                    : "<lang> names '" + language + "', which is no language tag; its text is kept");
      }
      break;
    }
    case kPp:
      frame.role = Role::kPage;
      collectingPage_ = true;
      pageLabel_.clear();
      src_.push_back(frame);
      return;
    case kIpp: {
      std::string label = attributeValue(tag.attributes, {"n", "num", "number", "page"});
      char* end = nullptr;
      long number = label.empty() ? 0 : std::strtol(label.c_str(), &end, 10);
      if (label.empty()) label = std::to_string(++lastPageNumber_);
      else if (end != nullptr && *end == '\0') lastPageNumber_ = number;
      Element page;
      page.kind = Kind::kPageBreak;
      page.id = "page-" + std::to_string(++pages_);
      page.value = label;
      outline_.pages.push_back({0, page.id, label});
      emitMilestone(page, label);
      return;
    }
    case kAnchorTag: {
      std::string name = attributeValue(tag.attributes, {"id", "name"});
      std::string id = anchorId(name);
      auto at = std::lower_bound(anchorIds_.begin(), anchorIds_.end(), id);
      if (name.empty() || (at != anchorIds_.end() && *at == id)) {
        finding(name.empty()
                    ? std::string("<anchor> names nothing (such as <anchor id=fig1>); it is left out")
                    : "<anchor> '" + name + "' is named twice; the second is left out");
        return;
      }
      anchorIds_.insert(at, id);
      Element anchor;
      anchor.kind = Kind::kAnchor;
      anchor.id = id;
      emitMilestone(anchor, std::string());
      return;
    }
    case kXref: {
      std::string name = attributeValue(tag.attributes, {"idref", "ref", "href", "to", "target", "id"});
      if (!name.empty() && name[0] == '#') name.erase(0, 1);
      bool known = std::binary_search(facts_.anchors.begin(), facts_.anchors.end(), name);
      ensurePhrase();
      Element link;
      link.kind = known ? Kind::kLink : Kind::kUnmapped;
      if (known) link.target = anchorId(name);
      else link.value = "xref";
      sink_->open(link);
      if (known) {
        // The link takes the text that follows it on its line, up to the
        // next tag; with none, the anchor's name.
        openLink_ = link;
        linkName_ = name;
        linkOpen_ = true;
        linkHasText_ = false;
        return;
      }
      std::string shown;
      decoder_.decode(tag.text, shown);
      sink_->text(shown);
      sink_->close(link);
      if (!known)
        finding(name.empty() ? std::string("<xref> names no anchor; it is kept as text")
                             : "<xref> names '" + name + "', which no <anchor> has; it is kept as text");
      return;
    }
    default:
      break;
  }
  // A phrase: given where text stands, so one between blocks holds none.
  frame.role = Role::kInline;
  src_.push_back(frame);
  if (inPhrase()) {
    int s = innermostStructural();
    if (src_[static_cast<std::size_t>(s)].rendered)
      emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
  } else {
    if (addedPhrase() >= 0) emitOpen(src_.back().element, static_cast<int>(src_.size() - 1));
  }
}

void Builder::keepAsText(const Tag& tag, const std::string& written) {
  ensurePhrase();
  Element kept;
  kept.kind = Kind::kUnmapped;
  kept.value = "tag-" + std::string(tag.name);
  std::string shown;
  decoder_.decode(tag.text, shown);
  sink_->open(kept);
  sink_->text(shown);
  sink_->close(kept);
  finding(written + " is no ICADD/Texas tag; it is kept as text");
}

void Builder::endTag(const Tag& tag) {
  closeLink();
  if (tag.code == kNoTag || tag.code == kAnchorTag || tag.code == kIpp || tag.code == kXref) {
    if (tag.code == kNoTag && !collectingPage_) keepAsText(tag, "</" + std::string(tag.name) + ">");
    return;
  }
  for (std::size_t i = src_.size(); i-- > 0;) {
    if (src_[i].code != tag.code) continue;
    if (collectingPage_ && tag.code != kPp) return;
    closeSource(i);
    return;
  }
}

void Builder::text(std::string_view utf8) {
  if (utf8.empty()) return;
  if (linkOpen_) {
    std::size_t lineEnd = std::min(utf8.find('\n'), utf8.size());
    if (lineEnd > 0) {
      sink_->text(utf8.substr(0, lineEnd));
      if (collectingHeading_ && !outline_.headings.empty())
        outline_.headings.back().label.append(utf8.substr(0, lineEnd));
      linkHasText_ = !allBlank(utf8.substr(0, lineEnd));
    }
    closeLink();
    utf8.remove_prefix(lineEnd);
    if (utf8.empty()) return;
  }
  if (collectingPage_) {
    pageLabel_.append(utf8);
    return;
  }
  if (inPhrase()) {
    int s = innermostStructural();
    if (!src_[static_cast<std::size_t>(s)].rendered && allBlank(utf8)) return;
    ensurePhrase();
    sink_->text(utf8);
    if (collectingHeading_ && !outline_.headings.empty()) outline_.headings.back().label.append(utf8);
    return;
  }
  while (!utf8.empty()) {
    if (addedPhrase() < 0) {
      std::size_t first = 0;
      while (first < utf8.size() && isBlank(utf8[first])) ++first;
      utf8.remove_prefix(first);
      if (utf8.empty()) return;
      ensurePhrase();
    }
    // Loose text runs to a blank line, which ends its paragraph.
    std::size_t end = utf8.size(), rest = utf8.size();
    for (std::size_t i = utf8.find('\n'); i != std::string_view::npos; i = utf8.find('\n', i + 1)) {
      std::size_t j = i + 1;
      while (j < utf8.size() && (utf8[j] == ' ' || utf8[j] == '\t')) ++j;
      if (j < utf8.size() && utf8[j] == '\n') {
        end = i;
        rest = j;
        break;
      }
    }
    sink_->text(utf8.substr(0, end));
    if (rest == utf8.size()) return;
    closeAdded();
    utf8.remove_prefix(rest);
  }
}

void Builder::takeText(std::string_view utf8, bool dropped, int64_t line) {
  line_ = line;
  if (dropped) finding("characters that XML cannot hold (control characters) are left out");
  text(utf8);
}

void Builder::takeTag(const Tag& tag, int64_t line) {
  line_ = line;
  if (tag.end) endTag(tag);
  else startTag(tag);
}

#if !defined(__EMSCRIPTEN__)

namespace {

// The copy's text, decoded, and its tags, as blocks of bytes for the
// builder on another thread: each piece a type ('T' or 'G') and its line
// (eight bytes); a text then whether characters were left out and the
// text; a tag whether it ends, its code and its name, attributes and
// text; each string its length (four bytes) and its bytes.
using TokenBlock = std::string;

}  // namespace

// The reading of the copy (the search for tags, the decoding of the text,
// the count of lines) on a thread of its own, a block of pieces ahead of
// the builder, which takes the pieces in the order read. False, with
// nothing taken, when the thread cannot be started.
bool Builder::runOnTwoThreads() {
  constexpr std::size_t kBlock = std::size_t{1} << 17;
  Channel<TokenBlock> blocks(8);
  bool outOfMemory = false;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        std::string block;
        auto handOn = [&] {
          if (!blocks.give(std::move(block))) throw std::bad_alloc();  // the builder has stopped
          block = std::string();
          block.reserve(kBlock + 1024);
        };
        block.reserve(kBlock + 1024);
        TagWalker walker(copy_, block_);
        walker.run(
            [&](std::string_view raw, int64_t line) {
              // The text is decoded into the block, its length set after.
              char head[14] = {'T'};
              std::memcpy(head + 1, &line, 8);
              std::size_t start = block.size();
              block.append(head, sizeof head);
              head[9] = decoder_.decode(raw, block) != 0 ? 1 : 0;
              auto size = static_cast<uint32_t>(block.size() - start - sizeof head);
              std::memcpy(head + 10, &size, 4);
              std::memcpy(&block[start], head, sizeof head);
              if (block.size() >= kBlock) handOn();
            },
            [&](const Tag& tag, int64_t line) {
              // A tag is short (its attributes are read up to 200 bytes):
              // its piece is put together here and added at once.
              char piece[1024];
              char* at = piece;
              auto put = [&at](const void* bytes, std::size_t size) {
                std::memcpy(at, bytes, size);
                at += size;
              };
              auto putText = [&](std::string_view text) {
                auto size = static_cast<uint32_t>(text.size());
                put(&size, 4);
                put(text.data(), text.size());
              };
              *at++ = 'G';
              put(&line, 8);
              *at++ = tag.end ? '\1' : '\0';
              put(&tag.code, sizeof tag.code);
              if (tag.name.size() + tag.attributes.size() + tag.text.size() + 32 > sizeof piece) {
                block.append(piece, static_cast<std::size_t>(at - piece));
                putString(block, tag.name);
                putString(block, tag.attributes);
                putString(block, tag.text);
              } else {
                putText(tag.name);
                putText(tag.attributes);
                putText(tag.text);
                block.append(piece, static_cast<std::size_t>(at - piece));
              }
              if (block.size() >= kBlock) handOn();
            });
        if (!block.empty()) handOn();
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
      blocks.finish();
    });
  } catch (const std::system_error&) {
    return false;
  }
  // The reader is ended however the building ends.
  struct Joiner {
    Channel<TokenBlock>& blocks;
    std::thread& reader;
    ~Joiner() {
      blocks.stop();
      if (reader.joinable()) reader.join();
    }
  } joiner{blocks, reader};
  Tag tag;
  for (TokenBlock block; blocks.take(block);) {
    const char* at = block.data();
    const char* end = at + block.size();
    while (at < end) {
      char type = *at++;
      int64_t line;
      std::memcpy(&line, at, 8);
      at += 8;
      if (type == 'T') {
        bool dropped = *at++ != 0;
        takeText(takeString(at), dropped, line);
        continue;
      }
      tag.end = *at++ != 0;
      std::memcpy(&tag.code, at, sizeof tag.code);
      at += sizeof tag.code;
      tag.name = takeString(at);
      tag.attributes = takeString(at);
      tag.text = takeString(at);
      takeTag(tag, line);
    }
  }
  reader.join();
  if (outOfMemory) throw std::bad_alloc();
  return true;
}

#endif

Outline Builder::run(bool twoThreads) {
  anchorIds_.clear();
  bool done = false;
#if !defined(__EMSCRIPTEN__)
  if (twoThreads) done = runOnTwoThreads();
#else
  (void)twoThreads;
#endif
  if (!done) {
    std::string decoded;
    TagWalker walker(copy_, block_);
    walker.run(
        [&](std::string_view raw, int64_t line) {
          decoded.clear();
          bool dropped = decoder_.decode(raw, decoded) != 0;
          takeText(decoded, dropped, line);
        },
        [&](const Tag& tag, int64_t line) { takeTag(tag, line); });
  }
  closeLink();
  closeSource(0);
  sink_ = &real_;
  closeOutTo(0);
  for (NavigationEntry& heading : outline_.headings) heading.label = collapsed(heading.label);
  return std::move(outline_);
}

// Two hashes of the text, eight bytes at a time, for an identifier that
// changes with it; fed the text in parts of any size.
class TextHash {
 public:
  void add(std::string_view text) {
    total_ += text.size();
    if (pending_ != 0) {
      std::size_t take = std::min(text.size(), 8 - pending_);
      std::memcpy(word_ + pending_, text.data(), take);
      pending_ += take;
      text.remove_prefix(take);
      if (pending_ < 8) return;
      mix(word_);
      pending_ = 0;
    }
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) mix(text.data() + at);
    std::memcpy(word_, text.data() + at, text.size() - at);
    pending_ = text.size() - at;
  }

  std::string identifier() const {
    uint64_t a = a_, b = b_;
    for (std::size_t at = 0; at < pending_; ++at) {
      a = (a ^ static_cast<unsigned char>(word_[at])) * 1099511628211ull;
      b = ((b ^ static_cast<unsigned char>(word_[at])) * 0xff51afd7ed558ccdull) ^ (b >> 29);
    }
    a ^= total_;
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(a >> (56 - 8 * i));
      bytes[8 + i] = static_cast<unsigned char>(b >> (56 - 8 * i));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x50);  // a name-based UUID
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string id = "urn:uuid:";
    for (int i = 0; i < 16; ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
      id += kHex[bytes[i] >> 4];
      id += kHex[bytes[i] & 0xF];
    }
    return id;
  }

 private:
  void mix(const char* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    a_ = (a_ ^ word) * 1099511628211ull;
    b_ = ((b_ ^ word) * 0xff51afd7ed558ccdull) ^ (b_ >> 29);
  }
  uint64_t a_ = 14695981039346656037ull, b_ = 0x9e3779b97f4a7c15ull;
  uint64_t total_ = 0;
  char word_[8] = {};
  std::size_t pending_ = 0;
};

}  // namespace

bool takesPhrases(Kind kind) {
  switch (kind) {
    case Kind::kSection:
    case Kind::kList:
    case Kind::kTocList:
    case Kind::kBlockQuote:
    case Kind::kBox:
    case Kind::kNote:
    case Kind::kFootnote:
    case Kind::kFigure:
      return false;
    default:
      return true;
  }
}

char32_t entityCharacter(std::string_view name) {
  const std::vector<EntityName>& names = entityNames();
  auto at = std::lower_bound(names.begin(), names.end(), name,
                             [](const EntityName& entry, std::string_view key) { return entry.name < key; });
  return at != names.end() && at->name == name ? at->codePoint : 0;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

DocumentFacts scanFacts(InputSource& copy, std::size_t block) {
  DocumentFacts facts;
  TextHash hash;
  TextDecoder decoder;
  // The text of the first <ti> and the first <au>, tags inside them left out.
  int collecting = 0;  // 1: title, 2: author
  bool haveTitle = false, haveAuthor = false;
  TagWalker walker(copy, block, false);
  walker.run(
      [&](std::string_view raw, int64_t) {
        hash.add(raw);
        if (collecting != 0) decoder.decode(raw, collecting == 1 ? facts.title : facts.author);
      },
      [&](const Tag& tag, int64_t) {
        hash.add(tag.text);
        if (tag.code == kPp || tag.code == kIpp) facts.hasPages = true;
        if (tag.code == kAnchorTag && !tag.end) {
          std::string name = attributeValue(tag.attributes, {"id", "name"});
          if (!name.empty()) facts.anchors.push_back(name);
        }
        if (tag.code == kTi && !haveTitle && collecting == 0) collecting = tag.end ? 0 : 1;
        else if (tag.code == kAu && !haveAuthor && collecting == 0) collecting = tag.end ? 0 : 2;
        else if (tag.end && tag.code == kTi && collecting == 1) collecting = 0, haveTitle = true;
        else if (tag.end && tag.code == kAu && collecting == 2) collecting = 0, haveAuthor = true;
      });
  facts.identifier = hash.identifier();
  facts.title = collapsed(facts.title);
  facts.author = collapsed(facts.author);
  std::sort(facts.anchors.begin(), facts.anchors.end());
  facts.anchors.erase(std::unique(facts.anchors.begin(), facts.anchors.end()), facts.anchors.end());
  return facts;
}

DocumentFacts scanFacts(std::string_view copy) {
  ViewInputSource input(copy);
  return scanFacts(input, kExportBlock);
}

Outline buildDocument(InputSource& copy, const DocumentFacts& facts, DocumentSink& sink, std::size_t block,
                      bool twoThreads) {
  Builder builder(copy, block, facts, sink);
  return builder.run(twoThreads);
}

Outline buildDocument(std::string_view copy, const DocumentFacts& facts, DocumentSink& sink) {
  ViewInputSource input(copy);
  return buildDocument(input, facts, sink, kExportBlock, false);
}

}  // namespace icaddlint::exporting
