// bench_generate SIZE_MB OUT.txt [--xml OUT.xml] [--seed N] [--no-faults] [--dense]
//
// Writes a book-like ICADD-tagged document of about SIZE_MB megabytes
// (1 MB = 1,000,000 bytes), the same for the same seed on every platform.
// With --xml the same document is also written as well-formed XML, without
// the faults, for a comparison with an XML parser. With --dense the book is
// tagged as textbooks are: a tag every 50 to 60 bytes, lists of
// one-sentence items, bold and italic words, a heading every few
// paragraphs, lines of about 300 bytes, an entity every 250 bytes or so.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast, and unlike the standard distributions it gives the
// same numbers with every standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n-1; the modulo bias is far below anything that matters here.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
  bool perMille(std::size_t chance) { return below(1000) < chance; }
  bool perMillion(std::size_t chance) { return below(1000000) < chance; }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 120> kWords = {
    "the",       "of",       "and",       "to",        "in",       "a",        "is",        "that",
    "for",       "it",       "as",        "was",       "with",     "be",       "by",        "on",
    "not",       "he",       "this",      "are",       "or",       "his",      "from",      "at",
    "which",     "but",      "have",      "an",        "had",      "they",     "you",       "were",
    "their",     "one",      "all",       "we",        "can",      "her",      "has",       "there",
    "been",      "if",       "more",      "when",      "will",     "would",    "who",       "so",
    "no",        "time",     "people",    "into",      "year",     "could",    "only",      "some",
    "them",      "other",    "than",      "then",      "now",      "its",      "over",      "also",
    "reader",    "text",     "page",      "chapter",   "braille",  "voice",    "letter",    "line",
    "printed",   "volume",   "library",   "standard",  "heading",  "section",  "figure",    "table",
    "student",   "teacher",  "school",    "district",  "language", "history",  "science",   "number",
    "question",  "answer",   "example",   "exercise",  "lesson",   "review",   "summary",   "word",
    "between",   "because",  "through",   "although",  "whenever", "however",  "therefore", "perhaps",
    "river",     "mountain", "village",   "harvest",   "winter",   "morning",  "journey",   "market",
    "carefully", "quickly",  "important", "different", "several",  "possible", "general",   "ancient",
};

// A word written with one character entity in it: prefix, entity, suffix.
struct AccentedWord {
  std::string_view prefix;
  std::string_view entity;
  std::string_view suffix;
};

constexpr std::array<AccentedWord, 8> kAccentedWords = {{
    {"caf", "eacute", ""},
    {"fa", "ccedil", "ade"},
    {"se", "ntilde", "or"},
    {"M", "uuml", "ller"},
    {"d", "eacute", "but"},
    {"na", "iuml", "ve"},
    {"pi", "egrave", "ce"},
    {"r", "ocirc", "le"},
}};

struct EntityCode {
  std::string_view name;
  int code;  // 0: XML knows the entity itself
};

constexpr std::array<EntityCode, 10> kEntityCodes = {{
    {"amp", 0},
    {"eacute", 233},
    {"egrave", 232},
    {"ccedil", 231},
    {"ntilde", 241},
    {"uuml", 252},
    {"iuml", 239},
    {"ocirc", 244},
    {"agrave", 224},
    {"mdash", 8212},
}};

int xmlCodeOf(std::string_view entity) {
  for (const EntityCode& known : kEntityCodes) {
    if (known.name == entity) return known.code;
  }
  return 0;
}

// A buffered output file that counts what it has been given.
class Sink {
 public:
  explicit Sink(std::FILE* file) : file_(file) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { flush(); }

  void put(std::string_view text) {
    if (file_ == nullptr) return;
    buffer_.append(text);
    written_ += text.size();
    if (buffer_.size() >= kFlushSize) flush();
  }
  void flush() {
    if (file_ != nullptr && !buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }
  std::uint64_t written() const { return written_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

// Writes each piece of the document in both forms: the tagged text and the XML.
class DocumentWriter {
 public:
  DocumentWriter(Sink& text, Sink& xml, bool faults) : text_(text), xml_(xml), faults_(faults) {}

  // Word text: the generator never puts '<', '>' or '&' in it.
  void raw(std::string_view s) {
    text_.put(s);
    xml_.put(s);
  }
  void startTag(std::string_view name, std::string_view attribute = {}, std::string_view value = {}) {
    tag("<", name, attribute, value, ">");
  }
  void endTag(std::string_view name) { tag("</", name, {}, {}, ">"); }
  // An unpaired tag: a start tag alone in the text, an empty element in XML.
  void unpairedTag(std::string_view name, std::string_view attribute, std::string_view value) {
    putBoth("<", name, attribute, value);
    text_.put(">");
    xml_.put("/>");
  }
  void entity(std::string_view name) {
    text_.put("&");
    text_.put(name);
    text_.put(";");
    int code = xmlCodeOf(name);
    xml_.put(code == 0 ? "&" + std::string(name) + ";" : "&#" + std::to_string(code) + ";");
  }
  // A fault: it goes to the tagged text only, so the XML stays well-formed;
  // without faults the text is the same document as the XML.
  void fault(std::string_view s) {
    if (faults_) text_.put(s);
  }
  void endLine() { raw("\r\n"); }
  std::uint64_t textBytes() const { return text_.written(); }

 private:
  void tag(std::string_view open, std::string_view name, std::string_view attribute, std::string_view value,
           std::string_view close) {
    putBoth(open, name, attribute, value);
    raw(close);
  }
  // The tagged text writes attribute values bare, as ICADD files do; XML quotes them.
  void putBoth(std::string_view open, std::string_view name, std::string_view attribute,
               std::string_view value) {
    raw(open);
    raw(name);
    if (attribute.empty()) return;
    raw(" ");
    raw(attribute);
    raw("=");
    text_.put(value);
    xml_.put("\"");
    xml_.put(value);
    xml_.put("\"");
  }

  Sink& text_;
  Sink& xml_;
  bool faults_;
};

std::string capitalised(std::string_view word) {
  std::string result(word);
  if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 32);
  return result;
}

// Words skewed towards the start of the list, as common words are in prose.
std::string_view pickWord(Rng& rng) {
  std::size_t a = rng.below(kWords.size());
  std::size_t b = rng.below(kWords.size());
  return kWords[a < b ? a : b];
}

// Titles take the words from the list's second half, the less common ones.
std::string titleWords(Rng& rng, std::size_t count) {
  std::string title;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) title += ' ';
    title += capitalised(kWords[rng.between(kWords.size() / 2, kWords.size() - 1)]);
  }
  return title;
}

// A chapter's title depends on the seed and its number only, so the table of
// contents can name every chapter before the chapters are written.
std::string chapterTitle(std::uint64_t seed, std::size_t chapter) {
  Rng rng(seed * 0x100000001B3ULL + chapter);
  return titleWords(rng, rng.between(2, 5));
}

class BookGenerator {
 public:
  BookGenerator(DocumentWriter& out, std::uint64_t seed, std::uint64_t targetBytes, bool dense)
      : out_(out), rng_(seed), seed_(seed), targetBytes_(targetBytes), dense_(dense) {}

  void run() {
    std::size_t chapters = chapterCount();
    frontMatter(chapters);
    for (std::size_t n = 1; n <= chapters; ++n) chapter(n, targetBytes_ * n / chapters);
  }

 private:
  static constexpr std::uint64_t kChapterBytes = 400000;
  static constexpr std::uint64_t kPageBytes = 3500;

  std::size_t chapterCount() const {
    std::uint64_t count = targetBytes_ / kChapterBytes;
    return count == 0 ? 1 : static_cast<std::size_t>(count);
  }

  void frontMatter(std::size_t chapters) {
    line("ti", titleWords(rng_, 4));
    line("au", titleWords(rng_, 2));
    for (std::size_t n = 1; n <= chapters; ++n) line("toc1", chapterLabel(n));
  }

  std::string chapterLabel(std::size_t n) const {
    return "Chapter " + std::to_string(n) + ". " + chapterTitle(seed_, n);
  }

  // One element on a line of its own, holding plain words.
  void line(std::string_view tag, const std::string& words) {
    out_.startTag(tag);
    out_.raw(words);
    out_.endTag(tag);
    out_.endLine();
  }

  void chapter(std::size_t number, std::uint64_t endBytes) {
    line("h1", chapterLabel(number));
    section_ = 0;
    subsection_ = 0;
    paragraph();
    while (out_.textBytes() < endBytes) {
      block(number);
      if (out_.textBytes() - lastPage_ >= kPageBytes) pageNumber();
    }
  }

  void block(std::size_t chapterNumber) {
    std::size_t r = rng_.below(1000);
    if (dense_) {
      if (r < 40) {
        ++section_;
        subsection_ = 0;
        heading("h2", chapterNumber);
      } else if (r < 100 && section_ != 0) {
        ++subsection_;
        heading("h3", chapterNumber);
      } else if (r < 520) {
        list();
      } else if (r < 540) {
        note();
      } else {
        paragraph();
      }
      return;
    }
    if (r < 25) {
      ++section_;
      subsection_ = 0;
      heading("h2", chapterNumber);
    } else if (r < 60 && section_ != 0) {
      ++subsection_;
      heading("h3", chapterNumber);
    } else if (r < 100) {
      list();
    } else if (r < 115) {
      note();
    } else if (r < 140) {
      blockQuote();
    } else {
      paragraph();
    }
  }

  void heading(std::string_view tag, std::size_t chapterNumber) {
    std::string label = std::to_string(chapterNumber) + "." + std::to_string(section_);
    if (subsection_ != 0) label += "." + std::to_string(subsection_);
    line(tag, label + " " + titleWords(rng_, rng_.between(1, 4)));
  }

  void pageNumber() {
    line("pp", std::to_string(++page_));
    lastPage_ = out_.textBytes();
  }

  void paragraph() {
    if (rng_.perMille(50)) {
      out_.startTag("para", "id", "p" + std::to_string(++paragraphIds_));
    } else {
      out_.startTag("para");
    }
    if (rng_.perMille(20)) out_.unpairedTag("anchor", "id", "a" + std::to_string(++anchors_));
    bool fault = rng_.perMille(2);
    prose(dense_ ? rng_.between(350, 800) : rng_.between(300, 1500), fault);
    out_.endTag("para");
    out_.endLine();
  }

  void list() {
    out_.startTag("list");
    out_.endLine();
    if (rng_.perMille(300)) line("lhead", titleWords(rng_, rng_.between(1, 3)));
    for (std::size_t items = dense_ ? rng_.between(4, 12) : rng_.between(3, 9); items > 0; --items) {
      out_.startTag("litem");
      prose(dense_ ? rng_.between(140, 330) : rng_.between(40, 250), false);
      out_.endTag("litem");
      out_.endLine();
    }
    out_.endTag("list");
    out_.endLine();
  }

  void note() {
    out_.startTag("note");
    out_.startTag("para");
    prose(rng_.between(100, 500), false);
    out_.endTag("para");
    out_.endTag("note");
    out_.endLine();
  }

  void blockQuote() {
    out_.startTag("bq");
    out_.endLine();
    for (std::size_t paragraphs = rng_.between(1, 2); paragraphs > 0; --paragraphs) paragraph();
    out_.endTag("bq");
    out_.endLine();
  }

  // Sentences until about `length` characters are written; a pending fault
  // goes in after the first sentence.
  void prose(std::size_t length, bool fault) {
    std::uint64_t end = out_.textBytes() + length;
    while (out_.textBytes() < end) {
      sentence();
      if (fault) {
        out_.raw(" ");
        faultyRun();
        fault = false;
      }
      if (out_.textBytes() < end) separator();
    }
  }

  void separator() {
    if (rng_.perMille(10)) {
      out_.entity("mdash");
    } else {
      out_.raw(" ");
    }
  }

  void sentence() {
    std::size_t words = rng_.between(5, 25);
    for (std::size_t i = 0; i < words; ++i) {
      if (i != 0) out_.raw(rng_.perMille(60) ? ", " : " ");
      word(i == 0);
    }
    if (rng_.perMille(30)) footnote();
    out_.raw(rng_.perMille(50) ? "?" : ".");
  }

  // One word, sometimes in an inline element or as an entity.
  void word(bool first) {
    std::size_t r = rng_.below(1000);
    if (dense_) {
      // About three times the inline runs of the other book, and more entities.
      if (r < 17) {
        inlineRun("it", rng_.between(1, 3));
      } else if (r < 26) {
        inlineRun("b", rng_.between(1, 2));
      } else if (r < 29) {
        inlineRun("term", 1);
      } else if (r < 51) {
        accentedWord(first);
      } else if (r < 55 && !first) {
        out_.entity("amp");
      } else {
        plainWord(pickWord(rng_), first);
      }
      return;
    }
    if (r < 12) {
      inlineRun("it", rng_.between(1, 4));
    } else if (r < 16) {
      inlineRun("b", rng_.between(1, 3));
    } else if (r < 19) {
      inlineRun("term", 1);
    } else if (r < 23) {
      accentedWord(first);
    } else if (r < 25 && !first) {
      out_.entity("amp");
    } else {
      plainWord(pickWord(rng_), first);
    }
  }

  void accentedWord(bool first) {
    const AccentedWord& w = kAccentedWords[rng_.below(kAccentedWords.size())];
    plainWord(w.prefix, first);
    out_.entity(w.entity);
    out_.raw(w.suffix);
  }

  void plainWord(std::string_view w, bool first) {
    if (first) {
      out_.raw(capitalised(w));
    } else {
      out_.raw(w);
    }
  }

  void inlineRun(std::string_view tag, std::size_t words) {
    out_.startTag(tag);
    plainWords(words);
    out_.endTag(tag);
  }

  void plainWords(std::size_t words) {
    for (std::size_t i = 0; i < words; ++i) {
      if (i != 0) out_.raw(" ");
      out_.raw(pickWord(rng_));
    }
  }

  void footnote() {
    out_.startTag("fn");
    out_.raw(capitalised(pickWord(rng_)));
    out_.raw(" ");
    plainWords(rng_.between(4, 15));
    out_.raw(".");
    out_.endTag("fn");
  }

  // The faults of real files: leftover markup of another kind, a tag started
  // twice, an end tag without its start tag.
  // They come in turn, so that even a small file has each kind.
  void faultyRun() {
    switch (faultCount_++ % 4) {
      case 0:
        out_.fault("<sup>1</sup>");
        break;
      case 1:
        out_.fault("<br>");
        break;
      case 2:
        out_.fault("<it>");
        out_.raw(pickWord(rng_));
        out_.raw(" ");
        inlineRun("it", 1);
        break;
      default:
        out_.fault("</b>");
        break;
    }
    out_.raw(" ");
    plainWords(rng_.between(3, 8));
    out_.raw(".");
  }

  DocumentWriter& out_;
  Rng rng_;
  std::uint64_t seed_;
  std::uint64_t targetBytes_;
  std::uint64_t lastPage_ = 0;
  std::size_t page_ = 0;
  std::size_t section_ = 0;
  std::size_t subsection_ = 0;
  std::size_t paragraphIds_ = 0;
  std::size_t anchors_ = 0;
  std::size_t faultCount_ = 0;
  bool dense_;
};

struct Options {
  double sizeMb = 0;
  const char* textPath = nullptr;
  const char* xmlPath = nullptr;
  std::uint64_t seed = 1;
  bool faults = true;
  bool dense = false;
};

bool parseOptions(int argc, char** argv, Options& options) {
  if (argc < 3) return false;
  char* end = nullptr;
  options.sizeMb = std::strtod(argv[1], &end);
  if (*end != '\0' || !(options.sizeMb > 0) || options.sizeMb > 100000) return false;
  options.textPath = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-faults") {
      options.faults = false;
    } else if (arg == "--dense") {
      options.dense = true;
    } else if (arg == "--xml" && i + 1 < argc) {
      options.xmlPath = argv[++i];
    } else if (arg == "--seed" && i + 1 < argc) {
      options.seed = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0') return false;
    } else {
      return false;
    }
  }
  return true;
}

std::FILE* openOutput(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr)
    std::fprintf(stderr, "bench_generate: cannot write %s: %s\n", path, std::strerror(errno));
  return file;
}

bool closeOutput(std::FILE* file, const char* path) {
  if (file == nullptr) return true;
  bool ok = std::ferror(file) == 0;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "bench_generate: error writing %s\n", path);
  return ok;
}

bool generate(const Options& options, std::FILE* text, std::FILE* xml) {
  {
    Sink textSink(text);
    Sink xmlSink(xml);
    xmlSink.put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<book>\r\n");
    DocumentWriter writer(textSink, xmlSink, options.faults);
    auto target = static_cast<std::uint64_t>(options.sizeMb * 1e6);
    BookGenerator(writer, options.seed, target, options.dense).run();
    xmlSink.put("</book>\r\n");
  }
  bool ok = closeOutput(text, options.textPath);
  return closeOutput(xml, options.xmlPath) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(
        stderr, "usage: bench_generate SIZE_MB OUT.txt [--xml OUT.xml] [--seed N] [--no-faults] [--dense]\n");
    return 2;
  }
  std::FILE* text = openOutput(options.textPath);
  if (text == nullptr) return 1;
  std::FILE* xml = nullptr;
  if (options.xmlPath != nullptr && (xml = openOutput(options.xmlPath)) == nullptr) {
    std::fclose(text);
    return 1;
  }
  return generate(options, text, xml) ? 0 : 1;
}
