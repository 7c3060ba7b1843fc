#include "repair/least_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_sequence.h"
#include "findings/sink.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "read/char_reader.h"

namespace icaddlint {
namespace {

class FaultSink : public FindingSink {
 public:
  std::vector<Finding> faults;

 protected:
  void take(const Finding& finding) override {
    if (isTagFault(finding.rule)) faults.push_back(finding);
  }
};

// The tag faults the real check finds in text.
std::vector<Finding> checkFaults(const std::string& text, const RunSettings& settings = {}) {
  MemoryInputSource source(text);
  FaultSink sink;
  runSource(settings, source, sink, nullptr);
  return sink.faults;
}

std::string describe(const std::vector<Finding>& faults) {
  std::string out;
  for (const Finding& f : faults) out += std::string(ruleInfo(f.rule).id) + " ";
  return out;
}

// The characters of the text outside tags, blanks left out, with the
// entities the repair writes read as what they stand for.
std::string visibleText(const std::string& text) {
  static const std::regex tag("</?[A-Za-z][A-Za-z0-9._:-]*( [^<>]*)?>|</>");
  std::string bare = std::regex_replace(text, tag, "");
  std::string out;
  for (std::size_t i = 0; i < bare.size(); ++i) {
    char c = bare[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
    if (bare.compare(i, 4, "&lt;") == 0) {
      out += '<';
      i += 3;
    } else if (bare.compare(i, 4, "&gt;") == 0) {
      out += '>';
      i += 3;
    } else {
      out += c;
    }
  }
  return out;
}

struct Repaired {
  std::string copy;
  int64_t cost = 0;
  std::vector<RepairEdit> edits;
};

Repaired repair(const std::string& source, const RunSettings& settings = {}) {
  EditList edits;
  Repaired r;
  r.copy = repairLeastChange(source, settings, &edits);
  r.cost = edits.cost();
  r.edits = edits.edits;
  return r;
}

// Valid by the check, every word kept, and settled: the copy repaired again
// is the copy.
void expectSound(const std::string& source, const RunSettings& settings = {}) {
  Repaired once = repair(source, settings);
  std::vector<Finding> faults = checkFaults(once.copy, settings);
  EXPECT_TRUE(faults.empty()) << describe(faults) << "\nsource: " << source << "\ncopy: " << once.copy;
  EXPECT_EQ(visibleText(source), visibleText(once.copy)) << "source: " << source << "\ncopy: " << once.copy;
  RunSettings again = settings;
  again.globalReplace = false;
  Repaired twice = repair(once.copy, again);
  EXPECT_EQ(once.copy, twice.copy) << "source: " << source;
}

struct Case {
  const char* source;
  const char* copy;
  int64_t cost;
};

TEST(LeastChangeRepair, CasesOfTheTable) {
  const Case cases[] = {
      // A paragraph inside a list item: its tags go, not the list.
      {"<list><litem><para>page</para></litem></list>", "<list><litem>page</litem></list>", 2},
      // The list never ended: it ends before the note.
      {"<list><litem>dots</litem><note><para>text</para></note>",
       "<list><litem>dots</litem></list><note><para>text</para></note>", 1},
      // A stray end tag inside a paragraph is dropped; the text stays in the box.
      {"<box><para></box>cell</para><para>text</para></box>", "<box><para>cell</para><para>text</para></box>",
       1},
      {"<para>one</para>", "<para>one</para>", 0},
      {"<para>one", "<para>one</para>", 1},
      {"<para>one\n\n<para>two</para>\n", "<para>one</para>\n\n<para>two</para>\n", 1},
      {"text</para>", "text", 1},
      {"<litem>one</litem>", "<list><litem>one</litem></list>", 2},
      {"<list><litem>a<litem>b</litem></list>", "<list><litem>a</litem><litem>b</litem></list>", 1},
      {"<b><it>x</b></it>", "<b><it>x</it></b>", 2},
      {"<h1>Title\n<para>text</para>\n", "<h1>Title</h1>\n<para>text</para>\n", 1},
      {"a < b and <x@y.org> >", "a &lt; b and &lt;x@y.org&gt; &gt;", 0},
      {"<para id=\"p1\">x</para>", "<para>x</para>", 0},
      {"<para>x<font size=2>y</font></para>", "<para>xy</para>", 0},
      {"<para>x<anchor id=a1>y</para>", "<para>x<anchor id=a1>y</para>", 0},
      {"<list><litem>x</></list>", "<list><litem>x</litem></list>", 0},
      {"<PARA>x</Para>", "<PARA>x</Para>", 0},
  };
  for (const Case& c : cases) {
    Repaired r = repair(c.source);
    EXPECT_EQ(r.copy, c.copy) << c.source;
    EXPECT_EQ(r.cost, c.cost) << c.source;
    expectSound(c.source);
  }
}

// Under /p each stretch of untagged text is one paragraph, inline tags and
// all, up to a blank line or the next tag of a block.
TEST(LeastChangeRepair, WrapsUntaggedTextInParagraphs) {
  const Case cases[] = {
      {"one\ntwo\n\nthree\n", "<para>one\ntwo</para>\n\n<para>three</para>\n", 0},
      {"some <b>bold</b> text\n", "<para>some <b>bold</b> text</para>\n", 0},
      {"some <b>bold\n\nstill</b> text\n", "<para>some</para> <b>bold\n\nstill</b> <para>text</para>\n", 0},
      {"text<list><litem>x</litem></list>more\n",
       "<para>text</para><list><litem>x</litem></list><para>more</para>\n", 0},
      {"<h1>T</h1>\ntext <b>open\n", "<h1>T</h1>\n<para>text</para> <b>open</b>\n", 1},
  };
  RunSettings settings;
  settings.insertParagraphs = true;
  for (const Case& c : cases) {
    Repaired r = repair(c.source, settings);
    EXPECT_EQ(r.copy, c.copy) << c.source;
    EXPECT_EQ(r.cost, c.cost) << c.source;
    expectSound(c.source, settings);
  }
}

// The oracle's documents: tags of a small grammar with a word between some.
struct Token {
  TagCode code;  // start code
  bool end;
  bool word;
};
using Doc = std::vector<Token>;

std::string render(const Doc& doc) {
  std::string out;
  int words = 0;
  for (const Token& t : doc) {
    if (t.word) {
      out.append("w").append(std::to_string(words++));
      continue;
    }
    out += t.end ? std::string("</") + (TagTable[t.code].name + 1) : TagTable[t.code].name;
  }
  return out;
}

// The reading of the check's rules the oracle searches with; the test
// ModelAgreesWithTheCheck holds it to the check itself.
bool modelValid(const Doc& doc) {
  std::vector<TagCode> stack;
  for (const Token& t : doc) {
    if (t.word) continue;
    auto open = [&stack](TagCode c) { return std::find(stack.begin(), stack.end(), c) != stack.end(); };
    if (t.end) {
      if (stack.empty() || stack.back() != t.code) return false;
      stack.pop_back();
      continue;
    }
    if (open(t.code)) return false;
    if (TagCode k = TagTable[t.code].requiredContainer; k != 0 && !open(k)) return false;
    if (int zone = TagTable[t.code].zone; zone != 0)
      for (TagCode c : stack)
        if (TagTable[c].zone == zone) return false;
    stack.push_back(t.code);
  }
  return stack.empty();
}

const TagCode kPara = 0, kB = 2, kIt = 1, kLitem = 5, kList = 7, kH1 = 8, kToc = 14, kBox = 23, kNote = 24;

// A valid document of up to maxTags tags from the grammar.
void grow(std::mt19937& random, Doc& doc, int& budget, int depth, TagCode parent) {
  static const TagCode kBlocks[] = {kPara, kList, kH1, kNote, kBox, kToc};
  static const TagCode kInline[] = {kB, kIt};
  while (budget >= 2 && random() % 3 != 0) {
    TagCode code;
    if (parent == kList) code = kLitem;
    else if (parent == kPara || parent == kH1 || parent == kLitem || parent == kToc || depth >= 3)
      code = kInline[random() % 2];
    else code = kBlocks[random() % 6];
    Doc trial = doc;
    budget -= 2;
    doc.push_back({code, false, false});
    if (random() % 2 == 0) doc.push_back({0, false, true});
    grow(random, doc, budget, depth + 1, code);
    doc.push_back({code, true, false});
    if (!modelValid(doc) && depth == 0) {
      doc = trial;
      budget += 2;
      break;
    }
  }
}

// The fewest edits that make doc valid, by breadth-first search: delete a
// tag, insert the end tag of a tag open there, a start tag of a tag the
// document has, or the container such a tag needs.
int fewestEdits(const Doc& source, int limit) {
  std::set<TagCode> tags;
  for (const Token& t : source)
    if (!t.word) tags.insert(t.code);
  if (tags.count(kLitem)) tags.insert(kList);
  std::set<std::string> seen;
  std::vector<Doc> level{source};
  for (int cost = 0; cost <= limit; ++cost) {
    std::vector<Doc> next;
    for (const Doc& doc : level) {
      if (modelValid(doc)) return cost;
      if (cost == limit) continue;
      auto add = [&](Doc d) {
        if (seen.insert(render(d)).second) next.push_back(std::move(d));
      };
      for (std::size_t i = 0; i < doc.size(); ++i) {
        if (doc[i].word) continue;
        Doc d = doc;
        d.erase(d.begin() + static_cast<std::ptrdiff_t>(i));
        add(d);
      }
      std::vector<TagCode> stack;
      for (std::size_t i = 0; i <= doc.size(); ++i) {
        for (TagCode c : tags) {
          Doc d = doc;
          d.insert(d.begin() + static_cast<std::ptrdiff_t>(i), Token{c, false, false});
          add(d);
        }
        for (TagCode c : stack) {
          Doc d = doc;
          d.insert(d.begin() + static_cast<std::ptrdiff_t>(i), Token{c, true, false});
          add(d);
        }
        if (i == doc.size() || doc[i].word) continue;
        if (!doc[i].end) {
          stack.push_back(doc[i].code);
        } else {
          auto it = std::find(stack.rbegin(), stack.rend(), doc[i].code);
          if (it != stack.rend()) stack.erase(std::next(it).base(), stack.end());
        }
      }
    }
    level = std::move(next);
  }
  return -1;
}

Doc withFaults(std::mt19937& random, Doc doc, int faults) {
  static const TagCode kAll[] = {kPara, kList, kLitem, kH1, kNote, kBox, kB, kIt, kToc};
  for (int i = 0; i < faults; ++i) {
    std::size_t tags = static_cast<std::size_t>(
        std::count_if(doc.begin(), doc.end(), [](const Token& t) { return !t.word; }));
    if (random() % 2 == 0 && tags > 0) {
      std::size_t n = random() % tags;
      for (std::size_t j = 0; j < doc.size(); ++j)
        if (!doc[j].word && n-- == 0) {
          doc.erase(doc.begin() + static_cast<std::ptrdiff_t>(j));
          break;
        }
    } else if (tags < 8) {
      std::size_t at = random() % (doc.size() + 1);
      doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(at),
                 Token{kAll[random() % 9], random() % 2 == 0, false});
    }
  }
  return doc;
}

Doc randomDoc(std::mt19937& random) {
  Doc doc;
  int budget = 2 + static_cast<int>(random() % 7);
  grow(random, doc, budget, 0, kNoTag);
  return withFaults(random, doc, 1 + static_cast<int>(random() % 3));
}

TEST(LeastChangeRepair, ModelAgreesWithTheCheck) {
  std::mt19937 random(20270102);
  int valid = 0;
  for (int n = 0; n < 3000; ++n) {
    Doc doc = randomDoc(random);
    std::string text = render(doc);
    bool model = modelValid(doc);
    valid += model;
    EXPECT_EQ(model, checkFaults(text).empty()) << text << " " << describe(checkFaults(text));
  }
  EXPECT_GT(valid, 10);
  EXPECT_LT(valid, 2900);
  EXPECT_FALSE(checkFaults("<para>x").empty());
  EXPECT_FALSE(checkFaults("<list><litem><para>x</para></litem></list>").empty());
}

TEST(LeastChangeRepair, CostsTheFewestEditsAnExhaustiveSearchFinds) {
  std::mt19937 random(26);
  int faulty = 0;
  for (int n = 0; n < 800; ++n) {
    Doc doc = randomDoc(random);
    int fewest = fewestEdits(doc, 3);
    if (fewest <= 0) continue;  // valid after all, or beyond the search
    ++faulty;
    std::string text = render(doc);
    Repaired r = repair(text);
    EXPECT_EQ(r.cost, fewest) << text << " -> " << r.copy;
    expectSound(text);
  }
  EXPECT_GT(faulty, 400);
}

// The repair through a reader into a target that writes DOS line ends or
// not, as a fix run's copy is written.
std::string repairInto(const std::string& source, const RunSettings& settings, bool dosLineEnds,
                       EditList* edits) {
  ViewInputSource input(source);
  CharReader reader;
  reader.attach(&input);
  StringOutputStream copy(dosLineEnds);
  repairLeastChange(reader, settings, copy, edits);
  return copy.contents();
}

// The copy goes out a run of kept tags at a time, and the search may go
// back 128 to 256 tags before a fault: a fault just before, at or after
// those marks, or one that breaks a run (attributes, an unknown tag, a "<"
// of the text, an end-of-file mark, a lone carriage return), comes out
// after many faultless lines as it does without them, its edits moved by
// those lines, and the lines as they stand, in the target's line ends.
TEST(LeastChangeRepair, AFaultAfterManyKeptTagsComesOutAsItDoesWithoutThem) {
  const char* faults[] = {
      "<para>one",
      "text</para>",
      "<list><litem>a<litem>b</litem></list>",
      "<list><litem><para>page</para></litem></list>",
      "<para id=\"p1\">x</para>",
      "<para>x<font size=2>y</font> <b>z</para>",
      "<para>a < b</b></para>",
      "<para>x\x1a</para></para>",
      "<para>x\ry</para><para>",
      "<b><it>x</b></it>",
      "<list><litem>x</></list>",
      "   <h1>Title\n<para>text</para>",
      "<para>a</para>\r\n<b>b</b> \n<it>c\n",
      "<para>a</para>\r\n<b>b</b> \n <para>c\r\n<para>d",
  };
  // Four tags a line; 32, 64 and 1024 lines are 128, 256 and 4096 tags.
  const int lineCounts[] = {1, 31, 32, 33, 63, 64, 65, 1023, 1024, 1025};
  const struct {
    const char* lineEnd;
    bool dosTarget;
  } ends[] = {{"\r\n", true}, {"\n", true}, {"\n", false}};
  RunSettings paragraphs;
  paragraphs.insertParagraphs = true;
  RunSettings attributes;
  attributes.keepAttributes = true;
  const RunSettings settingsOf[] = {{}, paragraphs, attributes};
  std::string after;
  for (int k = 0; k < 40; ++k) after += "<para>more <it>words</it></para>\n";
  for (const RunSettings& settings : settingsOf) {
    for (const auto& end : ends) {
      for (const char* fault : faults) {
        std::string alone = std::string(fault) + end.lineEnd + after;
        EditList aloneEdits;
        std::string aloneCopy = repairInto(alone, settings, end.dosTarget, &aloneEdits);
        for (int lines : lineCounts) {
          SCOPED_TRACE(testing::Message() << fault << " after " << lines << " lines ending "
                                          << (end.lineEnd[0] == '\r' ? "CR LF" : "LF") << ", /p "
                                          << settings.insertParagraphs << ", /a " << settings.keepAttributes);
          std::string before;
          std::string beforeCopy;
          for (int k = 0; k < lines; ++k) {
            std::string line = "<para>line " + std::to_string(k) + " <b>bold</b> end</para>";
            before += line + end.lineEnd;
            beforeCopy += line + (end.dosTarget ? "\r\n" : "\n");
          }
          EditList edits;
          std::string copy = repairInto(before + alone, settings, end.dosTarget, &edits);
          ASSERT_EQ(copy, beforeCopy + aloneCopy);
          ASSERT_EQ(edits.edits.size(), aloneEdits.edits.size());
          auto source = static_cast<int64_t>(before.size());
          auto written = static_cast<int64_t>(beforeCopy.size());
          for (std::size_t e = 0; e < edits.edits.size(); ++e) {
            const RepairEdit& got = edits.edits[e];
            const RepairEdit& want = aloneEdits.edits[e];
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.tag, want.tag);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.resolves, want.resolves);
            EXPECT_EQ(got.position, want.position + source);
            EXPECT_EQ(got.sourceOffset, want.sourceOffset + source);
            EXPECT_EQ(got.line, want.line + lines);
            EXPECT_EQ(got.copyOffset, want.copyOffset + written);
            EXPECT_EQ(got.copyLine, want.copyLine + lines);
          }
        }
      }
    }
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The tagged texts of the tests, the sample and the corpus.
std::vector<std::filesystem::path> taggedTexts() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root = ICADDLINT_TEST_SOURCE_DIR;
  for (const char* folder : {"tests/web/fixtures", "tests/findings/data", "tests/corpus", "samples"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder, error))
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(LeastChangeRepair, EveryTaggedTextComesOutValidWithItsTextAndSettles) {
  std::vector<std::filesystem::path> files = taggedTexts();
  ASSERT_GE(files.size(), 4u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    std::string source = readFile(path);
    for (bool paragraphs : {false, true}) {
      RunSettings settings;
      settings.insertParagraphs = paragraphs;
      expectSound(source, settings);
    }
  }
}

bool isRepairRule(Rule rule) { return std::string(ruleInfo(rule).id).rfind("repair-", 0) == 0; }

// A source that offers no second reader, so that its check runs before
// the repair, on the same thread.
class OneReaderSource : public InputSource {
 public:
  explicit OneReaderSource(std::string_view bytes) : inner_(bytes) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    return inner_.read(buffer, capacity);
  }
  bool rewind() override { return inner_.rewind(); }
  std::optional<std::uint64_t> size() const override { return inner_.size(); }

 private:
  ViewInputSource inner_;
};

// Each finding of a report, with its places, its text and its place in
// the copy, one a line.
std::string listed(const FileReport& report) {
  std::ostringstream out;
  for (const Finding& f : report.findings)
    out << ruleInfo(f.rule).id << ' ' << f.place.sourceOffset << ' ' << f.place.sourceLine << ':'
        << f.place.sourceColumn << ' ' << f.related.sourceOffset << ' ' << f.tag << ' ' << f.text << ' '
        << f.targetOffset << '\n';
  for (int64_t more : report.notListed) out << more << ' ';
  out << '\n'
      << report.errors << ' ' << report.warnings << ' ' << report.notes << ' ' << report.classicErrors
      << '\n';
  return out.str();
}

// A large source is checked for the report on a thread of its own while the
// repair reads it, and the repair's edits wait for the check's findings;
// more edits than wait at once make the repair wait for the check. The
// report and the copy are those of the check run before the repair.
TEST(LeastChangeRepair, ALargeSourceCheckedBesideItsRepairGivesTheSameReportAndCopy) {
  std::string source = "<h1>Title</h1>\n";
  for (int line = 0; source.size() < (std::size_t{3} << 19); ++line)
    source += line % 3 == 0   ? "<para>one <foo> two <b>bold</para>\n"
              : line % 3 == 1 ? "<para class=x>a < b</para></b>\n"
                              : "<list><litem>item<para>text</para></list>\n";
  RunSettings settings;
  settings.leastRepair = true;
  for (bool paragraphs : {false, true}) {
    settings.insertParagraphs = paragraphs;
    SCOPED_TRACE(paragraphs ? "/p" : "");
    MemoryInputSource beside(source);
    StringOutputStream besideCopy(false);
    FileReport besideReport = runForTools(settings, beside, &besideCopy);
    OneReaderSource before(source);
    StringOutputStream beforeCopy(false);
    FileReport beforeReport = runForTools(settings, before, &beforeCopy);
    int64_t edits = 0;
    for (const Finding& f : besideReport.findings) edits += isRepairRule(f.rule) ? 1 : 0;
    for (std::size_t rule = 0; rule < kRuleCount; ++rule)
      if (isRepairRule(static_cast<Rule>(rule))) edits += besideReport.notListed[rule];
    EXPECT_GT(edits, 3 * 4096);
    EXPECT_EQ(listed(besideReport), listed(beforeReport));
    EXPECT_TRUE(besideCopy.contents() == beforeCopy.contents());
    EXPECT_TRUE(checkFaults(besideCopy.contents(), settings).empty());
  }
}

}  // namespace
}  // namespace icaddlint
