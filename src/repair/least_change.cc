#include "repair/least_change.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/input_source.h"
#include "rules/open_tag_state.h"

namespace icaddlint {

namespace {

// The check refuses to push past its stack: a copy never nests deeper.
constexpr int kMaxDepth = OpenTagState::kOpenTagStackCapacity;
// Hypotheses costlier than the best by more than this are given up, and
// no more than kMaxHypotheses are followed at once.
constexpr int32_t kMargin = 3;
constexpr std::size_t kMaxHypotheses = 24;
// Tags of the source whose fate is still open, and bytes waiting behind
// them, before the best hypothesis is taken for good.
constexpr int64_t kWindowTokens = 4096;
constexpr std::size_t kWindowBytes = std::size_t{1} << 20;
// How often the hypotheses are searched for the part they agree on.
constexpr int64_t kAgreementInterval = 32;
// The tags before a fault the search may revise, at least.
constexpr int64_t kSearchedAgain = 128;
// Longest name of an unknown tag, and longest attributes a tag may have.
constexpr std::size_t kLongestName = 60;
constexpr std::size_t kLongestAttributes = 256;
// Attributes the check reads past whole; longer ones it cuts.
constexpr std::size_t kCheckedAttributes = 70;
constexpr TagCode kListCode = 7;
constexpr int kCarriageReturn = 13;
constexpr int kControlZ = 26;

// The line feeds in [begin, end): lines are long next to what memchr
// costs a call.
int64_t lineFeeds(const char* begin, const char* end) {
  int64_t count = 0;
  while (begin != end) {
    const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    if (found == nullptr) break;
    ++count;
    begin = static_cast<const char*>(found) + 1;
  }
  return count;
}
int64_t lineFeeds(std::string_view text) { return lineFeeds(text.data(), text.data() + text.size()); }

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameCharacter(int c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// isNameCharacter of each byte, looked up.
struct NameCharacters {
  std::array<bool, 256> is{};
  NameCharacters() {
    for (int c = 0; c < 256; ++c) is[static_cast<std::size_t>(c)] = isNameCharacter(c);
  }
};
const NameCharacters kNameCharacters;

// The table code of "<name>", folded to lower case, or kNoTag.
// A name of up to six characters, folded to lower case, as one number.
uint64_t packedName(const char* begin, const char* end) {
  uint64_t key = 0;
  for (const char* c = begin; c != end; ++c)
    key = key << 8 | static_cast<unsigned char>(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
  return key;
}

// The packed names of the table, open-addressed by a multiplicative hash:
// a name is found in a probe or two.
struct PackedNames {
  static constexpr std::size_t kSlots = 256;
  std::array<uint64_t, kSlots> keys{};  // 0: empty (no name packs to 0)
  std::array<TagCode, kSlots> codes{};
  static std::size_t slotOf(uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56);
  }
  PackedNames() {
    for (TagCode code = 0; code < kTagCount; ++code) {
      const char* name = TagTable[code].name;
      uint64_t key = packedName(name + 1, name + std::strlen(name) - 1);
      std::size_t slot = slotOf(key);
      while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) % kSlots;
      if (keys[slot] == key) continue;  // the first code of a name, as a search from the start finds
      keys[slot] = key;
      codes[slot] = code;
    }
  }
};

TagCode tableCode(std::string_view name) {
  if (name.size() > 6 || name.empty()) return kNoTag;
  static const PackedNames names;
  uint64_t key = packedName(name.data(), name.data() + name.size());
  for (std::size_t slot = PackedNames::slotOf(key); names.keys[slot] != 0;
       slot = (slot + 1) % PackedNames::kSlots)
    if (names.keys[slot] == key) return names.codes[slot];
  return kNoTag;
}

std::string startTagText(TagCode code) { return TagTable[code].name; }
std::string endTagText(TagCode code) { return std::string("</") + (TagTable[code].name + 1); }

struct Stack {
  int depth = 0;
  std::array<int8_t, kMaxDepth> codes{};

  bool has(TagCode code) const {
    for (int i = 0; i < depth; ++i)
      if (codes[i] == code) return true;
    return false;
  }
  bool zoneTaken(int zone) const {
    for (int i = 0; i < depth; ++i)
      if (TagTable[codes[i]].zone == zone) return true;
    return false;
  }
  TagCode top() const { return depth > 0 ? codes[depth - 1] : kNoTag; }
  void push(TagCode code) { codes[depth++] = static_cast<int8_t>(code); }
  TagCode pop() { return codes[--depth]; }
  // Whether code may be started here, as the check sees it.
  bool mayPush(TagCode code) const {
    if (depth == kMaxDepth || has(code)) return false;
    if (int zone = TagTable[code].zone; zone != 0 && zoneTaken(zone)) return false;
    TagCode container = TagTable[code].requiredContainer;
    return container == 0 || has(container);
  }
  bool operator==(const Stack& other) const {
    return depth == other.depth &&
           std::memcmp(codes.data(), other.codes.data(), static_cast<std::size_t>(depth)) == 0;
  }
  uint64_t hash() const {
    uint64_t h = static_cast<uint64_t>(depth);
    for (int i = 0; i < depth; ++i) h = (h * 0x100000001B3ull) ^ static_cast<uint64_t>(codes[i] + 1);
    return h;
  }
};

// A queue taken from the front, in one block that is reused: the items of
// the window come and go by the hundred thousand.
template <typename T>
class FrontQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  T& front() { return items_[head_]; }
  const T& operator[](std::size_t k) const { return items_[head_ + k]; }
  void push_back(const T& item) { items_.push_back(item); }
  void pop_front() { popFront(1); }
  void popFront(std::size_t count) {
    if ((head_ += count) == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= kCompactAfter && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }
  void resize(std::size_t size) { items_.resize(head_ + size); }
  typename std::vector<T>::const_iterator begin() const {
    return items_.begin() + static_cast<std::ptrdiff_t>(head_);
  }
  typename std::vector<T>::const_iterator end() const { return items_.end(); }

 private:
  static constexpr std::size_t kCompactAfter = 1024;
  std::vector<T> items_;
  std::size_t head_ = 0;
};

struct Place3 {
  int64_t position = 0;
  int64_t line = 1;
  int64_t offset = 0;
};

// What the source holds, as the repair writes it. Its bytes are kept
// apart (the tokenizer's buffers, or the window of what waits), so that
// an item is a small record that is copied whole.
struct Item {
  enum class Type : uint8_t { kText, kEscape, kOtherTag, kPairedTag, kEnd };
  enum class Paired : uint8_t { kStart, kEnd, kBareEnd, kNone };
  Type type = Type::kText;
  Paired paired = Paired::kNone;
  bool dropped = false;   // an unknown tag
  bool stripped = false;  // its attributes are not written
  bool plain = false;     // a paired tag of a name alone, as the copy writes it
  TagCode code = kNoTag;  // start code
  // Where a waiting item's bytes begin in the window: what is written
  // (text, or the tag as written if kept), then the tag as it stands in
  // the source unless that is the same.
  int64_t at = 0;
  uint32_t writtenSize = 0;
  uint32_t sourceSize = 0;
  bool sourceIsWritten = false;
  Place3 place;
  int64_t endLine = 1;  // of a text, the line it ends on
};

// The bytes of an item.
struct Bytes {
  std::string_view written;
  std::string_view source;
};

// A step of a hypothesis at one paired tag: the end tags inserted before it,
// a container inserted, and whether the tag stays.
struct Node {
  int64_t parent = -1;
  uint8_t pops = 0;
  bool listInserted = false;
  bool kept = false;
};

struct Hypothesis {
  Stack stack;
  int32_t cost = 0;
  int32_t emptied = 0;  // elements closed by an inserted end tag with nothing in them
  int32_t deletions = 0;
  bool topEmpty = false;  // nothing stands in the innermost open element yet
  int64_t popKey = 0;     // the sum of the tag numbers end tags are inserted before: later is better
  int64_t node = -1;
  // Before the node is made.
  int64_t parent = -1;
  Node step;
};

bool better(const Hypothesis& a, const Hypothesis& b) {
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.emptied != b.emptied) return a.emptied < b.emptied;
  if (a.deletions != b.deletions) return a.deletions < b.deletions;
  return a.popKey > b.popKey;
}

// Writes the copy in its final order: holds back the blanks after the last
// text, so that an inserted end tag goes to the end of the line its text
// ended on, and wraps untagged text in paragraphs under /p.
class Writer {
 public:
  Writer(OutputStream& target, const RunSettings& settings, RepairEditSink* edits)
      : target_(target), paragraphs_(settings.insertParagraphs), edits_(edits) {}

  void setOpenDepth(int depth) { openDepth_ = depth; }
  bool paragraphs() const { return paragraphs_; }
  bool paragraphOpen() const { return paragraphOpen_; }

  // The next carriage return or end-of-file mark in text from from.
  std::size_t special(std::string_view text, std::size_t from) const {
    const char* data = text.data();
    const void* found = std::memchr(data + from, '\r', text.size() - from);
    std::size_t at =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : text.size();
    if (ends_ && (found = std::memchr(data + from, '\x1a', at - from)) != nullptr)
      at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    return at;
  }

  void text(std::string_view chars, const Place3& place, int64_t endLine) {
    Place3 at = place;
    std::size_t from = 0;
    // Up to its last visible character the text goes out as it is, but for
    // the carriage returns and end-of-file marks; the blanks after it wait.
    std::size_t last = chars.size();
    while (last > 0 && (isBlank(static_cast<unsigned char>(chars[last - 1])) || chars[last - 1] == '\r' ||
                        chars[last - 1] == '\x1a'))
      --last;
    last = last == 0 ? std::string::npos : last - 1;
    ends_ = std::memchr(chars.data(), '\x1a', chars.size()) != nullptr;
    // Under /p only text inside a tag, which no paragraph wraps.
    if ((!paragraphs_ || openDepth_ > 0) && last != std::string::npos && last > 0) {
      beforeVisible(place);
      carriageReturn_ = false;
      std::string_view visible(chars.data(), last + 1);
      for (std::size_t piece = 0; piece < visible.size();) {
        std::size_t cut = special(visible, piece);
        target_.write(visible.substr(piece, cut - piece));
        piece = cut + 1;
      }
      from = last + 1;
      at.position += static_cast<int64_t>(from);
      at.offset += static_cast<int64_t>(from);
      at.line = endLine - lineFeeds(chars.data() + from, chars.data() + chars.size());
    }
    for (char c : chars.substr(from)) {
      character(c, at);
      ++at.position;
      ++at.offset;
      if (c == '\n') ++at.line;
    }
  }
  // The bytes of texts and kept tags that the copy takes as they stand,
  // written at once: what the span's texts and tags would write one by
  // one when its line ends are the target's own and it holds no
  // end-of-file mark (see Search::writeSpan). blanks_ is written first,
  // as the span's first visible character or tag would.
  void span(std::string_view bytes, bool asTheyStand) {
    blanksHeld_ = !blanks_.empty();
    flushBlanks();
    if (asTheyStand) target_.writeWithoutLineFeeds(bytes);
    else target_.write(bytes);
  }
  // What text() leaves of the held blanks' place for a text of a span,
  // without writing it.
  void spannedText(std::string_view chars, const Place3& place, int64_t endLine) {
    std::size_t last = chars.size();
    while (last > 0 && (isBlank(static_cast<unsigned char>(chars[last - 1])) || chars[last - 1] == '\r' ||
                        chars[last - 1] == '\x1a'))
      --last;
    Place3 at = place;
    if (last > 0) {
      // A visible character writes the blanks held and ends a carriage
      // return's claim on their place.
      blanksHeld_ = false;
      carriageReturn_ = false;
      at.position += static_cast<int64_t>(last);
      at.offset += static_cast<int64_t>(last);
      // The blanks after the last visible character are few: counted here.
      at.line = endLine - std::count(chars.begin() + static_cast<std::ptrdiff_t>(last), chars.end(), '\n');
    }
    for (char c : chars.substr(last)) {
      if (c == kCarriageReturn && !blanksHeld_) {
        blanksPlace_ = at;
        carriageReturn_ = true;
      } else if (c != kCarriageReturn && c != kControlZ) {
        if (!blanksHeld_ && !carriageReturn_) blanksPlace_ = at;
        blanksHeld_ = true;
      }
      ++at.position;
      ++at.offset;
      if (c == '\n') ++at.line;
    }
  }
  // A kept tag of a span writes the blanks held.
  void spannedTag() { blanksHeld_ = false; }
  bool dosLineEnds() const { return target_.dosLineEnds(); }

  void escape(const Item& item, const Bytes& bytes) {
    beforeVisible(item.place);
    note(RepairEdit::Kind::kEscapeText, kNoTag, bytes.source, item.place, Rule::kUnterminatedTag);
    write(bytes.written);
  }
  void otherTag(const Item& item, const Bytes& bytes) {
    if (item.dropped) {
      note(RepairEdit::Kind::kDropUnknownTag, kNoTag, bytes.source, item.place, Rule::kUnknownTag);
      removedLines_ += lineFeeds(bytes.source);
      return;
    }
    beforeVisible(item.place);
    if (item.stripped) {
      note(RepairEdit::Kind::kStripAttributes, item.code, bytes.source, item.place,
           Rule::kRepairAttributesStripped);
      removedLines_ += lineFeeds(bytes.source);
    }
    write(bytes.written);
  }
  // inParagraph: an inline element that ends before the paragraph /p
  // wrapped around the text does, which it then stays in.
  void keptTag(const Item& item, const Bytes& bytes, TagCode code, bool inParagraph = false) {
    if (!inParagraph && openDepth_ == 0) closeParagraph(item.place);
    flushBlanks();
    if (item.paired == Item::Paired::kBareEnd) {
      note(RepairEdit::Kind::kNameEndTag, code, bytes.source, item.place, Rule::kRepairEndTagInserted);
      write(endTagText(code));
      return;
    }
    if (item.stripped) {
      note(RepairEdit::Kind::kStripAttributes, code, bytes.source, item.place,
           Rule::kRepairAttributesStripped);
      removedLines_ += lineFeeds(bytes.source);
    }
    write(bytes.written);
  }
  void deletedTag(const Item& item, const Bytes& bytes, TagCode code, Rule resolves) {
    note(RepairEdit::Kind::kDeleteTag, code, bytes.source, item.place, resolves);
  }
  void insertedEnd(TagCode code, const Place3& before, Rule resolves) {
    if (openDepth_ == 0) closeParagraph(before);
    bool atLineEnd = blanks_.find('\n') != std::string::npos;
    if (!atLineEnd) flushBlanks();
    note(RepairEdit::Kind::kInsertEndTag, code, {}, atLineEnd ? blanksPlace_ : before, resolves);
    write(endTagText(code));
  }
  void insertedStart(TagCode code, const Place3& before, Rule resolves) {
    if (openDepth_ == 0) closeParagraph(before);
    flushBlanks();
    note(RepairEdit::Kind::kInsertStartTag, code, {}, before, resolves);
    write(startTagText(code));
  }
  void finish(const Place3& end) {
    closeParagraph(end);
    flushBlanks();
  }

 private:
  void character(char c, const Place3& place) {
    // The copy's line ends are the target's; an end-of-file mark goes.
    if (c == kCarriageReturn && blanks_.empty()) {
      blanksPlace_ = place;
      carriageReturn_ = true;
    }
    if (c == kCarriageReturn || c == kControlZ) return;
    if (isBlank(static_cast<unsigned char>(c))) {
      if (c == '\n' && paragraphOpen_ && openDepth_ == 0 && blanks_.find('\n') != std::string::npos)
        closeParagraph(blanksPlace_);
      if (blanks_.empty() && !carriageReturn_) blanksPlace_ = place;
      blanks_ += c;
      return;
    }
    carriageReturn_ = false;
    beforeVisible(place);
    target_.put(c);
  }
  void beforeVisible(const Place3& place) {
    if (paragraphs_ && !paragraphOpen_ && openDepth_ == 0) {
      flushBlanks();
      note(RepairEdit::Kind::kOpenParagraph, 0, {}, place, Rule::kRepairParagraphInserted);
      write(startTagText(0));
      paragraphOpen_ = true;
    }
    flushBlanks();
  }
  void closeParagraph(const Place3& place) {
    if (!paragraphOpen_) return;
    paragraphOpen_ = false;
    note(RepairEdit::Kind::kCloseParagraph, 0, {}, blanks_.empty() ? place : blanksPlace_,
         Rule::kRepairParagraphInserted);
    write(endTagText(0));
  }
  void flushBlanks() {
    if (blanks_.empty()) return;
    write(blanks_);
    blanks_.clear();
  }
  void write(std::string_view text) { target_.write(text); }
  void note(RepairEdit::Kind kind, TagCode tag, std::string_view text, const Place3& place, Rule resolves) {
    if (edits_ == nullptr) return;
    RepairEdit edit;
    edit.kind = kind;
    edit.tag = tag;
    edit.text = text;
    edit.position = place.position;
    edit.line = place.line;
    edit.sourceOffset = place.offset;
    edit.copyOffset = static_cast<int64_t>(target_.bytesWritten());
    // The repair writes every line feed of the text, and only those of a
    // tag it drops or strips are gone.
    edit.copyLine = place.line - removedLines_;
    edit.resolves = resolves;
    edits_->edit(edit);
  }

  OutputStream& target_;
  const bool paragraphs_;
  RepairEditSink* edits_;
  std::string blanks_;
  bool ends_ = false;            // the text being written holds an end-of-file mark
  Place3 blanksPlace_;           // of the first blank held
  bool carriageReturn_ = false;  // blanksPlace_ is a carriage return's, before the blanks
  bool paragraphOpen_ = false;
  int openDepth_ = 0;
  int64_t removedLines_ = 0;
  bool blanksHeld_ = false;  // within a span, whether blanks_ would hold any
};

// The search over the open-tag stacks the copy may have after each paired
// tag of the source, and what is written once the hypotheses agree.
class Search {
 public:
  Search(Writer& writer) : writer_(writer) {
    nodes_.push_back(Node{});
    Hypothesis start;
    start.node = 0;
    hypotheses_.push_back(start);
  }

  // The text being read goes to the end of the window as it is read, so
  // that it is copied once, and becomes an item with text().
  void appendText(const char* bytes, std::size_t size) { window_.append(bytes, size); }
  void appendText(char c) { window_ += c; }
  std::size_t textSize() const { return window_.size() - textFrom_; }

  // The text appended since the last item.
  void text(Item item) {
    std::string_view written(window_.data() + textFrom_, textSize());
    noteText(item, written);
    if (pending_.empty()) {
      writeOther(item, Bytes{written, {}});
      window_.resize(textFrom_);
      return;
    }
    pendingBytes_ += written.size();
    item.at = windowBase_ + static_cast<int64_t>(textFrom_);
    item.writtenSize = static_cast<uint32_t>(written.size());
    item.sourceIsWritten = false;
    item.sourceSize = 0;
    pending_.push_back(item);
    if (pendingBytes_ > kWindowBytes) decideNow();
    textFrom_ = window_.size();
  }

  // Anything but a paired tag or a text, with its bytes, which are kept
  // only if it has to wait.
  void other(Item item, const Bytes& bytes) {
    noteText(item, bytes.written);
    if (pending_.empty()) {
      writeOther(item, bytes);
      textFrom_ = window_.size();
      return;
    }
    pendingBytes_ += bytes.written.size();
    keep(item, bytes);
    pending_.push_back(item);
    if (pendingBytes_ > kWindowBytes) decideNow();
    textFrom_ = window_.size();
  }

  // While one hypothesis keeps every tag as it stands, it alone is
  // followed; at the first tag it cannot keep for nothing, the search is
  // run again over the tags since the last one written, so that it may
  // choose to end an element before any of them.
  void paired(Item item, const Bytes& bytes) {
    keep(item, bytes);
    if (hypotheses_.size() == 1 && keepsForNothing(hypotheses_[0], item)) {
      follow(item);
    } else {
      if (hypotheses_.size() == 1 && !pending_.empty()) searchAgain();
      step(item, token_ + 1);
    }
    pending_.push_back(item);
    ++token_;
    if (hypotheses_.size() == 1) {
      if (token_ - rootToken_ >= 2 * kSearchedAgain) commit(ancestor(hypotheses_[0].node, kSearchedAgain));
    } else if (token_ - rootToken_ > kWindowTokens) {
      decideNow();
    } else if (token_ % kAgreementInterval == 0) {
      commit(agreement());
    }
    textFrom_ = window_.size();
  }

  void finish(const Place3& end) {
    Item item;
    item.type = Item::Type::kEnd;
    item.place = end;
    step(item, token_ + 1);
    item.at = windowBase_ + static_cast<int64_t>(window_.size());
    pending_.push_back(item);
    ++token_;
    decideNow();
    writer_.finish(end);
  }

 private:
  // The bytes of an item that waits go to the end of the window.
  void keep(Item& item, const Bytes& bytes) {
    item.at = windowBase_ + static_cast<int64_t>(window_.size());
    item.writtenSize = static_cast<uint32_t>(bytes.written.size());
    window_.append(bytes.written);
    item.sourceIsWritten =
        bytes.source.data() == bytes.written.data() && bytes.source.size() == bytes.written.size();
    item.sourceSize = static_cast<uint32_t>(bytes.source.size());
    if (!item.sourceIsWritten) window_.append(bytes.source);
  }

  Bytes bytesOf(const Item& item) const {
    const char* begin = window_.data() + (item.at - windowBase_);
    std::string_view written(begin, item.writtenSize);
    if (item.sourceIsWritten) return {written, written};
    return {written, std::string_view(begin + item.writtenSize, item.sourceSize)};
  }

  // The window keeps the bytes from the first item still waiting: once
  // what is written before it outweighs what waits, it goes.
  void trimWindow() {
    if (pending_.empty()) {
      window_.clear();
      windowBase_ = 0;
      return;
    }
    auto written = static_cast<std::size_t>(pending_.front().at - windowBase_);
    if (written < kWindowSlack || written < window_.size() - written) return;
    window_.erase(0, written);
    windowBase_ = pending_.front().at;
  }

  void noteText(const Item& item, std::string_view written) {
    if (!textSinceTag_ && !item.dropped)
      textSinceTag_ = item.type != Item::Type::kText ||
                      std::any_of(written.begin(), written.end(), [](char c) { return c < 0 || c > ' '; });
  }

  static bool keepsForNothing(const Hypothesis& h, const Item& item) {
    switch (item.paired) {
      case Item::Paired::kStart:
        return h.stack.mayPush(item.code);
      case Item::Paired::kEnd:
        return h.stack.depth > 0 && h.stack.top() == item.code;
      case Item::Paired::kBareEnd:
        return h.stack.depth > 0;
      case Item::Paired::kNone:
        break;
    }
    return false;
  }

  void follow(const Item& item) {
    Hypothesis& h = hypotheses_[0];
    Node step;
    step.kept = true;
    step.parent = h.node;
    if (item.paired == Item::Paired::kStart) {
      h.stack.push(item.code);
      h.topEmpty = true;
    } else {
      h.stack.pop();
      h.topEmpty = false;
    }
    nodes_.push_back(step);
    h.node = nodeBase_ + static_cast<int64_t>(nodes_.size()) - 1;
    textSinceTag_ = false;
  }

  // The search from the last step written over every tag waiting.
  void searchAgain() {
    Hypothesis start;
    start.stack = committed_;
    start.node = root_;
    hypotheses_.assign(1, start);
    nodes_.resize(static_cast<std::size_t>(root_ - nodeBase_ + 1));
    textSinceTag_ = false;
    int64_t token = rootToken_;
    for (const Item& item : pending_) {
      if (item.type == Item::Type::kPairedTag) step(item, ++token);
      else noteText(item, bytesOf(item).written);
    }
  }

  int64_t ancestor(int64_t at, int64_t steps) const {
    for (; steps > 0 && at != root_; --steps) at = node(at).parent;
    return at;
  }

  void writeOther(const Item& item, const Bytes& bytes) {
    if (item.type == Item::Type::kText) {
      writer_.text(bytes.written, item.place, item.endLine);
    } else if (item.type == Item::Type::kEscape) {
      writer_.escape(item, bytes);
    } else {
      writer_.otherTag(item, bytes);
    }
  }

  // A step from hypothesis from: pops end tags inserted, then the stack
  // given, whose top is new (pushed) or not.
  void consider(const Hypothesis& from, int pops, const Stack& stack, bool pushed, int32_t cost,
                int32_t deletions, int64_t popKey, Node step) {
    Hypothesis h;
    h.stack = stack;
    h.cost = cost;
    h.deletions = deletions;
    bool empty = from.topEmpty && !textSinceTag_;
    h.emptied = from.emptied + (pops > 0 && empty ? 1 : 0);
    h.topEmpty = pushed || (pops == 0 && empty && step.kept == false);
    h.popKey = popKey;
    h.parent = from.node;
    h.step = step;
    step.parent = from.node;
    auto slot = static_cast<std::size_t>(stack.hash() % kSlots);
    for (;;) {
      int32_t at = slots_[slot];
      if (at < 0 || stamps_[slot] != stamp_) {
        slots_[slot] = static_cast<int32_t>(next_.size());
        stamps_[slot] = stamp_;
        next_.push_back(h);
        return;
      }
      Hypothesis& there = next_[static_cast<std::size_t>(at)];
      if (there.stack == stack) {
        if (better(h, there)) there = h;
        return;
      }
      slot = (slot + 1) % kSlots;
    }
  }

  // key: the tag's number, for the preference of later end tags.
  void step(const Item& item, const int64_t key) {
    next_.clear();
    ++stamp_;
    int32_t floor = hypotheses_.front().cost;
    for (const Hypothesis& h : hypotheses_) floor = std::min(floor, h.cost);
    for (const Hypothesis& h : hypotheses_) {
      if (h.cost > floor + kMargin) continue;
      Stack stack = h.stack;
      if (item.type == Item::Type::kEnd) {
        Node node;
        node.pops = static_cast<uint8_t>(stack.depth);
        node.kept = true;
        int32_t pops = stack.depth;
        stack.depth = 0;
        consider(h, pops, stack, false, h.cost + pops, h.deletions, h.popKey + key * pops, node);
        continue;
      }
      // Deleted, with nothing inserted before it: an insertion there is the
      // same as one before the next tag.
      consider(h, 0, stack, false, h.cost + 1, h.deletions + 1, h.popKey, Node{});
      if (item.paired == Item::Paired::kBareEnd) {
        if (stack.depth > 0) {
          Node node;
          node.kept = true;
          stack.pop();
          consider(h, 0, stack, false, h.cost, h.deletions, h.popKey, node);
        }
        continue;
      }
      if (item.paired == Item::Paired::kEnd) {
        for (int pops = 0; pops < stack.depth; ++pops) {
          if (stack.codes[stack.depth - 1 - pops] != item.code) continue;
          Node node;
          node.pops = static_cast<uint8_t>(pops);
          node.kept = true;
          Stack after = stack;
          after.depth -= pops + 1;
          consider(h, pops, after, false, h.cost + pops, h.deletions, h.popKey + key * pops, node);
          break;
        }
        continue;
      }
      for (int pops = 0; pops <= h.stack.depth; ++pops) {
        Stack after = h.stack;
        after.depth -= pops;
        Node node;
        node.pops = static_cast<uint8_t>(pops);
        node.kept = true;
        int32_t cost = h.cost + pops;
        int64_t popKey = h.popKey + key * pops;
        if (after.mayPush(item.code)) {
          after.push(item.code);
          consider(h, pops, after, true, cost, h.deletions, popKey, node);
        } else if (TagTable[item.code].requiredContainer == kListCode && after.mayPush(kListCode)) {
          after.push(kListCode);
          if (!after.mayPush(item.code)) continue;
          after.push(item.code);
          node.listInserted = true;
          consider(h, pops, after, true, cost + 1, h.deletions, popKey, node);
        }
      }
    }
    std::stable_sort(next_.begin(), next_.end(), better);
    int32_t best = next_.front().cost;
    std::size_t keep = 0;
    for (std::size_t i = 0; i < next_.size() && keep < kMaxHypotheses && next_[i].cost <= best + kMargin;
         ++i) {
      bool dominated = false;
      for (std::size_t k = 0; k < keep && !dominated; ++k) dominated = dominates(next_[k], next_[i]);
      if (!dominated) next_[keep++] = next_[i];
    }
    next_.resize(keep);
    for (Hypothesis& h : next_) {
      h.step.parent = h.parent;
      nodes_.push_back(h.step);
      h.node = nodeBase_ + static_cast<int64_t>(nodes_.size()) - 1;
    }
    hypotheses_.swap(next_);
    textSinceTag_ = false;
  }

  // Whether b can be given up for a: a can do whatever b can for what it
  // costs more, popping its own extra elements (one each) and deleting the
  // end tags of b's (one each), or inserting the container b's extra list
  // would hold. Where b could only tie, it goes if all it has over a is
  // elements still open; one with fewer open may yet leave none empty.
  static bool dominates(const Hypothesis& a, const Hypothesis& b) {
    int common = 0;
    while (common < a.stack.depth && common < b.stack.depth && a.stack.codes[common] == b.stack.codes[common])
      ++common;
    int32_t reach = a.cost + (a.stack.depth - common) + (b.stack.depth - common);
    return b.cost > reach || (b.cost == reach && a.stack.depth == common);
  }

  const Node& node(int64_t index) const { return nodes_[static_cast<std::size_t>(index - nodeBase_)]; }

  // The newest step every hypothesis shares.
  int64_t agreement() const {
    int64_t a = hypotheses_.front().node;
    for (const Hypothesis& h : hypotheses_) {
      int64_t b = h.node;
      while (a != b) {
        if (a > b) a = node(a).parent;
        else b = node(b).parent;
      }
    }
    return a;
  }

  // Only the best hypothesis is followed from here.
  void decideNow() {
    if (pending_.empty()) return;
    hypotheses_.resize(1);
    commit(hypotheses_[0].node);
  }

  // Writes what is pending up to the paired tag of the step at, as that
  // step's hypothesis has it.
  void commit(int64_t at) {
    if (at == root_) return;
    std::vector<const Node*>& path = path_;
    path.clear();
    for (int64_t n = at; n != root_; n = node(n).parent) path.push_back(&node(n));
    std::reverse(path.begin(), path.end());
    std::size_t next = 0;
    std::size_t itemByItem = 0;  // items to write one by one before a span is tried again
    while (next < path.size()) {
      if (itemByItem == 0) {
        Span span = writeSpan(path, next);
        next += span.tags;
        if (span.tags > 0) continue;
        itemByItem = span.items;
      }
      --itemByItem;
      const Item& item = pending_.front();
      pendingBytes_ -=
          item.type == Item::Type::kPairedTag ? 0 : std::min<std::size_t>(pendingBytes_, item.writtenSize);
      if (item.type == Item::Type::kPairedTag || item.type == Item::Type::kEnd) {
        apply(item, bytesOf(item), path, next++);
        ++rootToken_;
      } else {
        writeOther(item, bytesOf(item));
      }
      pending_.pop_front();
    }
    root_ = at;
    nodes_.popFront(static_cast<std::size_t>(root_ - nodeBase_));
    nodeBase_ = root_;
    // What follows the last decided tag is written as it comes.
    while (!pending_.empty() && pending_.front().type != Item::Type::kPairedTag &&
           pending_.front().type != Item::Type::kEnd) {
      writeOther(pending_.front(), bytesOf(pending_.front()));
      pending_.pop_front();
    }
    if (pending_.empty()) pendingBytes_ = 0;
    trimWindow();
  }

  // Whether an item may stand in a span: a text, or a tag that is kept
  // where it stands and written as it stands in the source.
  bool spanned(const Item& item, const Node* step, int depth) const {
    if (item.type == Item::Type::kText) return !writer_.paragraphs() || depth > 0;
    return item.type == Item::Type::kPairedTag && item.plain && step->kept && step->pops == 0 &&
           !step->listInserted;
  }

  // Writes the longest run of pending texts and tags from the front that
  // the copy takes as they stand, up to its last tag, in one piece, where
  // its bytes need no change on their way (their line ends are the
  // target's, no end-of-file mark); returns the tags written, or 0 where
  // the run goes item by item.
  struct Span {
    std::size_t tags = 0;   // written
    std::size_t items = 1;  // else, to write one by one
  };
  Span writeSpan(const std::vector<const Node*>& path, std::size_t next) {
    if (writer_.paragraphOpen()) return {};
    std::size_t items = 0;
    std::size_t tags = 0;
    std::size_t spanItems = 0;
    std::size_t spanTags = 0;
    int depth = committed_.depth;
    int64_t end = pending_.front().at;
    for (; items < pending_.size(); ++items) {
      const Item& item = pending_[items];
      bool isTag = item.type == Item::Type::kPairedTag;
      if (isTag && next + tags == path.size()) break;
      if (item.at != end || !spanned(item, isTag ? path[next + tags] : nullptr, depth)) break;
      end += item.writtenSize;
      if (!isTag) continue;
      depth += item.paired == Item::Paired::kStart ? 1 : -1;
      ++tags;
      spanItems = items + 1;
      spanTags = tags;
    }
    if (spanTags < 2) return {0, items + 1};
    Span plainly{0, spanItems};
    const Item& first = pending_.front();
    const Item& last = pending_[spanItems - 1];
    const char* begin = window_.data() + (first.at - windowBase_);
    std::size_t size = static_cast<std::size_t>(last.at + last.writtenSize - first.at);
    if (std::memchr(begin, kControlZ, size) != nullptr) return plainly;
    // A plain tag holds no line end: the span's are those of its texts.
    int64_t lineEnds = last.place.line - first.place.line;
    int64_t carriageReturns = 0;
    for (const char* p = begin;
         (p = static_cast<const char*>(
              std::memchr(p, kCarriageReturn, static_cast<std::size_t>(begin + size - p)))) != nullptr;
         ++p) {
      if (p + 1 == begin + size || p[1] != '\n') return plainly;
      ++carriageReturns;
    }
    // Each line end a carriage return and a line feed, as a target of DOS
    // line ends writes them, or line feeds alone, which the target writes
    // as its own.
    bool asTheyStand = writer_.dosLineEnds() && carriageReturns == lineEnds;
    if (!asTheyStand && carriageReturns > 0) return plainly;
    writer_.span(std::string_view(begin, size), asTheyStand);
    for (std::size_t k = 0; k < spanItems; ++k) {
      const Item& item = pending_.front();
      if (item.type == Item::Type::kText) {
        pendingBytes_ -= std::min<std::size_t>(pendingBytes_, item.writtenSize);
        writer_.spannedText(bytesOf(item).written, item.place, item.endLine);
      } else {
        writer_.spannedTag();
        if (item.paired == Item::Paired::kStart) committed_.push(item.code);
        else committed_.pop();
        ++rootToken_;
      }
      pending_.pop_front();
    }
    writer_.setOpenDepth(committed_.depth);
    return {spanTags, 0};
  }

  // What an inserted end tag before item resolves, given the stack before
  // any was inserted.
  static Rule insertedEndResolves(const Item& item, const Stack& before, TagCode popped) {
    if (item.type == Item::Type::kEnd) return Rule::kTagNeverFinished;
    if (item.paired == Item::Paired::kEnd)
      return TagTable[popped].requiredContainer == item.code ? Rule::kMemberNotEnded : Rule::kTagsInterlaced;
    if (item.paired == Item::Paired::kStart) {
      if (before.has(item.code)) return Rule::kTagStartedTwice;
      if (int zone = TagTable[item.code].zone; zone != 0 && before.zoneTaken(zone))
        return Rule::kTagInsideTag;
    }
    return Rule::kTagNeverFinished;
  }

  static Rule deletionResolves(const Item& item, const Stack& stack) {
    if (item.paired == Item::Paired::kStart) {
      if (stack.has(item.code)) return Rule::kTagStartedTwice;
      if (int zone = TagTable[item.code].zone; zone != 0 && stack.zoneTaken(zone)) return Rule::kTagInsideTag;
      if (TagCode k = TagTable[item.code].requiredContainer; k != 0 && !stack.has(k))
        return Rule::kTagOutsideContainer;
      return Rule::kTagNeverFinished;
    }
    if (item.paired == Item::Paired::kBareEnd || !stack.has(item.code)) return Rule::kTagNotStarted;
    return Rule::kTagsInterlaced;
  }

  static bool isInline(TagCode code) {
    // <it>, <b>, <lit>, <other>, <term>, <lang>, <pp>
    return code == 1 || code == 2 || code == 3 || code == 4 || code == 21 || code == 28 || code == 30;
  }

  static bool holdsBlankLine(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      std::size_t next = text.find_first_not_of(" \t\r", at + 1);
      if (next != std::string_view::npos && text[next] == '\n') return true;
    }
    return false;
  }

  // Whether the inline element whose start tag is pending_'s first item,
  // step first of path, ends before a blank line or a tag that is not
  // inline, as far as path goes.
  bool endsInline(const std::vector<const Node*>& path, std::size_t first) const {
    int depth = 1;
    std::size_t next = first + 1;
    for (std::size_t k = 1; k < pending_.size() && next < path.size(); ++k) {
      const Item& item = pending_[k];
      if (item.type == Item::Type::kText) {
        if (holdsBlankLine(bytesOf(item).written)) return false;
        continue;
      }
      if (item.type == Item::Type::kEnd) return false;
      if (item.type != Item::Type::kPairedTag) continue;
      const Node& step = *path[next++];
      if ((depth -= step.pops) <= 0) return true;
      if (step.listInserted) return false;
      if (!step.kept) continue;
      if (item.paired != Item::Paired::kStart) {
        if (--depth == 0) return true;
      } else if (!isInline(item.code)) {
        return false;
      } else {
        ++depth;
      }
    }
    return false;
  }

  void apply(const Item& item, const Bytes& bytes, const std::vector<const Node*>& path, std::size_t at) {
    const Node& step = *path[at];
    Stack before = committed_;
    for (int i = 0; i < step.pops; ++i) {
      TagCode popped = committed_.pop();
      writer_.insertedEnd(popped, item.place, insertedEndResolves(item, before, popped));
    }
    writer_.setOpenDepth(committed_.depth);
    if (item.type == Item::Type::kEnd) {
      writer_.setOpenDepth(committed_.depth);
      return;
    }
    if (step.listInserted) {
      writer_.insertedStart(kListCode, item.place, Rule::kTagOutsideContainer);
      committed_.push(kListCode);
    }
    if (!step.kept) {
      TagCode code = item.paired == Item::Paired::kBareEnd ? committed_.top() : item.code;
      writer_.deletedTag(item, bytes, code < 0 ? 0 : code, deletionResolves(item, committed_));
    } else if (item.paired == Item::Paired::kStart) {
      bool inParagraph =
          writer_.paragraphOpen() && committed_.depth == 0 && isInline(item.code) && endsInline(path, at);
      writer_.keptTag(item, bytes, item.code, inParagraph);
      committed_.push(item.code);
    } else {
      writer_.keptTag(item, bytes, committed_.pop());
    }
    writer_.setOpenDepth(committed_.depth);
  }

  static constexpr std::size_t kSlots = 1024;
  static constexpr std::size_t kWindowSlack = std::size_t{1} << 16;

  Writer& writer_;
  std::vector<Hypothesis> hypotheses_;
  std::vector<Hypothesis> next_;
  std::array<int32_t, kSlots> slots_{};
  std::array<uint32_t, kSlots> stamps_{};
  uint32_t stamp_ = 0;
  FrontQueue<Node> nodes_;
  int64_t nodeBase_ = 0;
  int64_t root_ = 0;
  int64_t token_ = 0;      // paired tags stepped over
  int64_t rootToken_ = 0;  // of them, those decided
  FrontQueue<Item> pending_;
  std::vector<const Node*> path_;  // of commit()
  std::string window_;             // the bytes of the items waiting, and some written
  int64_t windowBase_ = 0;         // where in all the bytes kept window_ begins
  std::size_t pendingBytes_ = 0;
  std::size_t textFrom_ = 0;   // where in window_ the text being read begins
  bool textSinceTag_ = false;  // since the last paired tag, anything the copy shows
  Stack committed_;
};

// Splits the stream into text and tags, with one character of lookahead
// given back where a "<" turns out to begin no tag.
class Tokenizer {
 public:
  Tokenizer(CharReader& reader, const RunSettings& settings, Search& search)
      : reader_(reader), keepAttributes_(settings.keepAttributes), search_(search) {}

  void run() {
    for (;;) {
      wantOffset_ = search_.textSize() == 0;
      Char c = next();
      if (c.c == CharReader::kEnd) break;
      if (c.c == '<') {
        if (!quickTag(c)) tag(c);
      } else if (c.c == '>') {
        flushText();
        Item item;
        item.type = Item::Type::kEscape;
        item.place = c.place;
        search_.other(item, Bytes{"&gt;", ">"});
      } else {
        if (search_.textSize() == 0) text_.place = c.place;
        search_.appendText(static_cast<char>(c.c));
        if (back_.empty() && !reader_.translates()) {
          takeText();
          if (search_.textSize() >= kTextPiece) flushText();
          // The "<" that ends the text is taken here, as next() would.
          const unsigned char* at = reader_.buffered();
          if (at != reader_.bufferEnd() && *at == '<') {
            reader_.consume(at + 1);
            Char open;
            open.c = '<';
            open.place = Place3{position_ + 1, line_, reader_.lastSourceOffset()};
            position_ = open.place.position;
            if (!quickTag(open)) tag(open);
          }
        } else if (search_.textSize() >= kTextPiece) {
          flushText();
        }
      }
    }
    flushText();
    search_.finish(Place3{position_ + 1, line_, sourceEnd()});
  }

 private:
  static constexpr std::size_t kTextPiece = 1 << 14;

  struct Char {
    int c = CharReader::kEnd;
    Place3 place;
  };

  int64_t sourceEnd() const { return reader_.sourceBytesTaken(); }

  // The text the reader holds up to its next "<" or ">", taken at once.
  void takeText() {
    const unsigned char* begin = reader_.buffered();
    const unsigned char* end = reader_.bufferEnd();
    auto size = static_cast<std::size_t>(end - begin);
    auto* stop = static_cast<const unsigned char*>(std::memchr(begin, '<', size));
    if (stop == nullptr) stop = end;
    auto* greater =
        static_cast<const unsigned char*>(std::memchr(begin, '>', static_cast<std::size_t>(stop - begin)));
    if (greater != nullptr) stop = greater;
    if (stop == begin) return;
    auto length = static_cast<std::size_t>(stop - begin);
    search_.appendText(reinterpret_cast<const char*>(begin), length);
    reader_.consume(stop);
    position_ += static_cast<int64_t>(length);
    line_ += lineFeeds(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(stop));
  }

  Char next() {
    Char c;
    if (!back_.empty()) {
      c = back_.back();
      back_.pop_back();
    } else {
      c.c = reader_.readCharacter();
      if (c.c == CharReader::kEnd) return c;
      c.place.position = position_ + 1;
      c.place.line = line_;
      if (c.c == '<' || c.c == '>' || inTag_ || wantOffset_) c.place.offset = reader_.lastSourceOffset();
    }
    position_ = c.place.position;
    if (c.c == '\n') line_ = c.place.line + 1;
    else line_ = c.place.line;
    return c;
  }

  void flushText() {
    if (search_.textSize() == 0) return;
    text_.endLine = line_;
    search_.text(text_);
  }

  // The characters after a "<" that began no tag are read again as text.
  void giveBack(std::vector<Char>& taken) {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) back_.push_back(*it);
    if (!taken.empty()) {
      position_ = taken.front().place.position - 1;
      line_ = taken.front().place.line;
    }
  }

  void tag(const Char& open) {
    std::vector<Char>& taken = taken_;
    taken.clear();
    inTag_ = true;
    auto take = [&]() {
      Char c = next();
      taken.push_back(c);
      return c.c;
    };
    bool end = false;
    int c = take();
    if (c == '/') {
      end = true;
      c = take();
    }
    std::string name;
    std::string attributes;
    bool wellFormed = false;
    bool bare = false;
    bool hasAttributes = false;
    if (end && c == '>') {
      wellFormed = bare = true;
    } else if (isLetter(c)) {
      while (c != CharReader::kEnd && isNameCharacter(c) && name.size() <= kLongestName) {
        name += static_cast<char>(c);
        c = take();
      }
      if (c == '>' && name.size() <= kLongestName) {
        wellFormed = true;
      } else if (c == ' ' && name.size() <= kLongestName) {
        hasAttributes = true;
        for (c = take();
             c != CharReader::kEnd && c != '<' && c != '>' && attributes.size() < kLongestAttributes;
             c = take())
          attributes += static_cast<char>(c);
        wellFormed = c == '>';
      }
    }
    inTag_ = false;
    if (!wellFormed) {
      if (!taken.empty() && taken.back().c == CharReader::kEnd) taken.pop_back();
      giveBack(taken);
      flushText();
      Item item;
      item.type = Item::Type::kEscape;
      item.place = open.place;
      search_.other(item, Bytes{"&lt;", "<"});
      return;
    }
    emitTag(open.place, end, bare, name, hasAttributes, attributes);
  }

  // A tag of a "<", a name and a ">" that the reader holds whole, taken at
  // once; false for any other.
  bool quickTag(const Char& open) {
    if (!back_.empty() || reader_.translates()) return false;
    const unsigned char* begin = reader_.buffered();
    const unsigned char* end = reader_.bufferEnd();
    const unsigned char* p = begin;
    bool endTag = p != end && *p == '/';
    if (endTag) ++p;
    if (p == end || !isLetter(*p)) return false;
    const unsigned char* name = p;
    const unsigned char* last =
        end - name > static_cast<std::ptrdiff_t>(kLongestName) ? name + kLongestName + 1 : end;
    while (p != last && kNameCharacters.is[*p]) ++p;
    if (p == end || *p != '>' || p - name > static_cast<std::ptrdiff_t>(kLongestName)) return false;
    // The name stays in the reader's buffer until the next reading.
    std::string_view named(reinterpret_cast<const char*>(name), static_cast<std::size_t>(p - name));
    ++p;
    reader_.consume(p);
    position_ += p - begin;
    emitTag(open.place, endTag, false, named, false, {});
    return true;
  }

  void emitTag(const Place3& place, bool end, bool bare, std::string_view name, bool hasAttributes,
               std::string_view attributes) {
    // The tag as it stands, then, where it differs, as it is written
    // without its attributes.
    char* bytes = tagBytes_.data();
    std::size_t size = 0;
    bytes[size++] = '<';
    if (end) bytes[size++] = '/';
    std::memcpy(bytes + size, name.data(), name.size());
    size += name.size();
    std::size_t plainSize = size + 1;
    if (hasAttributes) {
      bytes[size++] = ' ';
      std::memcpy(bytes + size, attributes.data(), attributes.size());
      size += attributes.size();
    }
    bytes[size++] = '>';
    std::size_t sourceSize = size;
    flushText();
    Item item;
    item.place = place;
    std::string_view source(bytes, sourceSize);
    if (bare) {
      item.type = Item::Type::kPairedTag;
      item.paired = Item::Paired::kBareEnd;
      search_.paired(item, Bytes{source, source});
      return;
    }
    TagCode code = tableCode(name);
    item.code = code;
    if (code == kNoTag) {
      item.type = Item::Type::kOtherTag;
      item.dropped = true;
      search_.other(item, Bytes{{}, source});
      return;
    }
    // Attributes the check reads whole may stay: with /a, and always on the
    // tags that take no end tag, whose attributes are their reference.
    bool attributesFit =
        attributes.size() <= kCheckedAttributes && attributes.find('\n') == std::string_view::npos;
    bool keep = hasAttributes && attributesFit && (keepAttributes_ || !isPaired(code));
    item.stripped = hasAttributes && !keep;
    std::string_view written = source;
    if (hasAttributes && !keep) {
      std::memcpy(bytes + sourceSize, bytes, plainSize - 1);
      bytes[sourceSize + plainSize - 1] = '>';
      written = std::string_view(bytes + sourceSize, plainSize);
    }
    if (!isPaired(code)) {
      item.type = Item::Type::kOtherTag;
      search_.other(item, Bytes{written, source});
      return;
    }
    item.type = Item::Type::kPairedTag;
    item.paired = end ? Item::Paired::kEnd : Item::Paired::kStart;
    item.plain = !hasAttributes;
    search_.paired(item, Bytes{written, source});
  }

  CharReader& reader_;
  const bool keepAttributes_;
  Search& search_;
  std::vector<Char> back_;
  std::vector<Char> taken_;  // the characters of the tag being read
  bool inTag_ = false;       // every character's offset is kept, for those given back
  bool wantOffset_ = true;   // the next text character begins a piece
  int64_t position_ = 0;
  int64_t line_ = 1;
  Item text_;  // its bytes are the search's text being read
  // The tag being given to the search, as it stands and as it is written.
  std::array<char, 2 * (2 + kLongestName + 1) + 1 + kLongestAttributes> tagBytes_{};
};

}  // namespace

void repairLeastChange(CharReader& reader, const RunSettings& settings, OutputStream& target,
                       RepairEditSink* edits) {
  Writer writer(target, settings, edits);
  Search search(writer);
  Tokenizer tokenizer(reader, settings, search);
  tokenizer.run();
}

std::string repairLeastChange(std::string_view stream, const RunSettings& settings, RepairEditSink* edits) {
  ViewInputSource source(stream);
  CharReader reader;
  reader.attach(&source);
  StringOutputStream copy(false);
  repairLeastChange(reader, settings, copy, edits);
  return copy.contents();
}

}  // namespace icaddlint
