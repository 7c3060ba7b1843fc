#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "export/document_tree.h"

namespace icaddlint::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = ICADDLINT_TEST_SOURCE_DIR;
const std::string kValidators = kSourceDir + "/tests/export/validators/node_modules";
const std::string kVnu = kValidators + "/vnu-jar/build/dist/vnu.jar";
const std::string kAce = kValidators + "/.bin/ace-cli";
const std::string kJava = "/usr/bin/java";
const std::string kEpubcheck = "/usr/bin/epubcheck";
const std::string kJing = "/usr/bin/jing";
const std::string kFile2brl = "/usr/bin/file2brl";
const std::string kChromium = "/usr/bin/chromium";
const std::string kPython = "/usr/bin/python3";

bool installed(const std::string& path) { return fs::exists(path); }

#define SKIP_WITHOUT(path, package)                                                             \
  if (!installed(path))                                                                         \
  GTEST_SKIP() << (path) << " is not installed: scripts/deps.sh --tests installs " << (package) \
               << "; this validator is left out"

// Every fixture of the suite, by its path below the source tree: the
// sample, the fixtures of the tests, and the corpus where there is one.
std::vector<std::string> fixtures() {
  std::vector<std::string> found = {"samples/sample.txt"};
  for (const char* folder :
       {"tests/web/fixtures", "tests/findings/data", "tests/export/fixtures", "tests/corpus"}) {
    fs::path dir = fs::path(kSourceDir) / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().extension() == ".txt" &&
          entry.path().filename() != "CMakeLists.txt")
        found.push_back(fs::relative(entry.path(), kSourceDir).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string withoutExtension(const std::string& path) { return path.substr(0, path.rfind('.')); }

// The text of an XML or tagged text between its tags, references decoded.
std::string textOf(const std::string& marked) {
  static const std::regex tag("<[^<>]*>");
  std::string text = std::regex_replace(marked, tag, " ");
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (semicolon != std::string::npos && semicolon - i < 12) {
      std::string name = text.substr(i + 1, semicolon - i - 1);
      char32_t c = name.size() > 1 && name[0] == '#'
                       ? static_cast<char32_t>(name[1] == 'x' ? std::stoul(name.substr(2), nullptr, 16)
                                                              : std::stoul(name.substr(1)))
                       : exporting::entityCharacter(name);
      if (c != 0) {
        exporting::appendUtf8(out, c);
        i = semicolon;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Runs of ASCII letters and digits, lower case; with lettersOnly runs of
// letters, as braille, whose digits are punctuation, is read.
std::vector<std::string> wordsOf(const std::string& text, bool lettersOnly = false) {
  // A word beside a character that is not ASCII is left out: an export may
  // write a letter and its combining mark as one character.
  std::vector<std::string> words;
  std::string word;
  bool touched = false;
  for (char c : text) {
    bool inWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!lettersOnly && c >= '0' && c <= '9');
    bool other = static_cast<unsigned char>(c) >= 0x80;
    if (inWord) word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (other) touched = true;
    if (!inWord) {
      if (!word.empty() && !touched) words.push_back(word);
      word.clear();
      touched = other;
    }
  }
  if (!word.empty() && !touched) words.push_back(word);
  return words;
}

// Empty when every word of wanted is in given, in order; else the first
// that is not, with the words before it.
std::string missingWord(const std::vector<std::string>& wanted, const std::vector<std::string>& given) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    while (at < given.size() && given[at] != wanted[i]) ++at;
    if (at == given.size()) {
      std::string context;
      for (std::size_t k = i >= 5 ? i - 5 : 0; k <= i; ++k) context += wanted[k] + " ";
      return "'" + wanted[i] + "' (after: " + context + ")";
    }
    ++at;
  }
  return std::string();
}

std::size_t count(const std::string& text, const std::regex& pattern) {
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// Every fixture exported in one run of the tool over a folder, and
// repaired into another as the export repairs it.
class Exports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    box_ = new Sandbox();
    for (const std::string& fixture : fixtures()) {
      fs::path to = fs::path(box_->path("in")) / fixture;
      fs::create_directories(to.parent_path());
      fs::copy_file(fs::path(kSourceDir) / fixture, to);
    }
    exported_ =
        new ToolResult(box_->run({"-q", "--export=epub,dtbook,xhtml", "--output-dir", "out", "-r", "in"}));
    repaired_ =
        new ToolResult(box_->run({"-q", "--fix", "--keep-attributes", "--output-dir", "fixed", "-r", "in"}));
  }
  static void TearDownTestSuite() {
    delete exported_;
    delete repaired_;
    delete box_;
  }
  static std::string exportOf(const std::string& fixture, const char* extension) {
    return "out/in/" + withoutExtension(fixture) + extension;
  }

  static Sandbox* box_;
  static ToolResult* exported_;
  static ToolResult* repaired_;
};

Sandbox* Exports::box_ = nullptr;
ToolResult* Exports::exported_ = nullptr;
ToolResult* Exports::repaired_ = nullptr;

TEST_F(Exports, AreMadeForEveryFixtureInOneRun) {
  EXPECT_NE(exported_->status, 2) << exported_->err;
  EXPECT_GE(fixtures().size(), 7u);
  for (const std::string& fixture : fixtures())
    for (const char* extension : {".epub", ".xml", ".xhtml"})
      EXPECT_TRUE(box_->exists(exportOf(fixture, extension))) << exportOf(fixture, extension);
}

TEST_F(Exports, PassEpubcheckWithNoErrorAndNoWarning) {
  SKIP_WITHOUT(kJava, "default-jre-headless");
  SKIP_WITHOUT(kEpubcheck, "epubcheck");
  for (const std::string& fixture : fixtures()) {
    ToolResult check = box_->runProgram(kJava, {"java", "-jar", kEpubcheck, exportOf(fixture, ".epub")});
    EXPECT_EQ(check.status, 0) << fixture << "\n"
                               << check.out << check.err << "\nthe export run said:\n"
                               << exported_->err;
    EXPECT_NE(check.out.find("No errors or warnings detected"), std::string::npos) << fixture << "\n"
                                                                                   << check.out;
  }
}

TEST_F(Exports, HaveNoAccessibilityViolationThatAceFinds) {
  SKIP_WITHOUT(kAce, "@daisy/ace-cli (npm, in tests/export/validators)");
  SKIP_WITHOUT(kChromium, "chromium");
  for (const std::string& fixture : fixtures()) {
    ToolResult ace =
        box_->runProgram("/usr/bin/env", {"env", "PUPPETEER_EXECUTABLE_PATH=" + kChromium, kAce,
                                          "--exiterror2", "--silent", "--force", "--outdir",
                                          "ace/" + withoutExtension(fixture), exportOf(fixture, ".epub")});
    EXPECT_EQ(ace.status, 0) << fixture << "\n" << ace.out << ace.err;
    std::string report = box_->read("ace/" + withoutExtension(fixture) + "/report.json");
    EXPECT_TRUE(
        std::regex_search(report, std::regex("\"earl:result\":\\s*\\{\\s*\"earl:outcome\":\\s*\"pass\"")))
        << fixture << ": see the report in ace/";
  }
}

// A book of several megabytes has its text deflated in parts on several
// threads, joined into one stream: the archive must still be one that
// epubcheck passes, whose text inflates with its CRC right, word for word
// the text of the standalone page.
TEST(LargeExports, DeflatedInPartsPassEpubcheckAndInflateToTheirText) {
  SKIP_WITHOUT(kJava, "default-jre-headless");
  SKIP_WITHOUT(kEpubcheck, "epubcheck");
  SKIP_WITHOUT(kPython, "python3");
  Sandbox box;
  std::string book = "<ti>A long book</ti>\n";
  // Few headings: epubcheck follows the navigation's links recursively.
  for (int i = 0; book.size() < (std::size_t{3} << 20) + 12345; ++i) {
    if (i % 300 == 0) book += "<h1>Chapter " + std::to_string(i / 300) + "</h1>\n";
    book += "<para>The " + std::to_string(i * 7919 % 10007) + "th word and caf&eacute; more words, " +
            "<it>some in italics</it>, line " + std::to_string(i) + ".\n";
    book += "And a second line of loose text for paragraph " + std::to_string(i) + ".</para>\n";
  }
  box.write("long.txt", book);
  ToolResult made = box.run({"-q", "--export=epub,xhtml", "--output-dir", "out", "long.txt"});
  ASSERT_NE(made.status, 2) << made.err;
  ToolResult check = box.runProgram(kJava, {"java", "-jar", kEpubcheck, "out/long.epub"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No errors or warnings detected"), std::string::npos) << check.out;
  // zipfile checks the CRC as it reads.
  ToolResult content = box.runProgram(
      kPython, {"python3", "-c",
                "import sys, zipfile; "
                "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('EPUB/content.xhtml'))",
                "out/long.epub"});
  ASSERT_EQ(content.status, 0) << content.err;
  std::vector<std::string> words = wordsOf(textOf(content.out));
  EXPECT_GT(words.size(), 400000u);
  EXPECT_EQ(words, wordsOf(textOf(box.read("out/long.xhtml"))));
}

TEST_F(Exports, AreValidDtbookToTheSchemaInEpubcheck) {
  SKIP_WITHOUT(kJing, "jing");
  SKIP_WITHOUT(kEpubcheck, "epubcheck");
  SKIP_WITHOUT(kPython, "python3");
  const std::string schema = "com/adobe/epubcheck/schema/20/rng/dtbook-2005-2.rng";
  ToolResult extract = box_->runProgram(
      kPython,
      {"python3", "-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract(sys.argv[2], 'schema')",
       kEpubcheck, schema});
  ASSERT_EQ(extract.status, 0) << extract.err;
  std::vector<std::string> args = {"jing", "schema/" + schema};
  for (const std::string& fixture : fixtures()) args.push_back(exportOf(fixture, ".xml"));
  ToolResult jing = box_->runProgram(kJing, args);
  EXPECT_EQ(jing.status, 0) << jing.out;
  EXPECT_EQ(jing.out, "");
  for (const std::string& fixture : fixtures()) {
    std::string book = box_->read(exportOf(fixture, ".xml"));
    EXPECT_NE(book.find("<meta name=\"dtb:uid\" content=\"urn:uuid:"), std::string::npos) << fixture;
    EXPECT_NE(book.find("<meta name=\"dc:Title\" content=\""), std::string::npos) << fixture;
    EXPECT_NE(book.find("version=\"2005-2\""), std::string::npos) << fixture;
  }
}

TEST_F(Exports, PassTheNuHtmlCheckerWithNoWarning) {
  SKIP_WITHOUT(kJava, "default-jre-headless");
  SKIP_WITHOUT(kVnu, "vnu-jar (npm, in tests/export/validators)");
  std::vector<std::string> args = {"java", "-jar", kVnu, "--Werror"};
  for (const std::string& fixture : fixtures()) args.push_back(exportOf(fixture, ".xhtml"));
  ToolResult vnu = box_->runProgram(kJava, args);
  EXPECT_EQ(vnu.status, 0) << vnu.out << vnu.err;
  EXPECT_EQ(vnu.err, "");
}

// file2brl brailles each DTBook (uncontracted, so that its words can be
// read back): its words in order, a line for each heading and a print
// page line for each numbered page.
TEST_F(Exports, AreBrailledByFile2brl) {
  SKIP_WITHOUT(kFile2brl, "liblouisutdml-bin");
  static const std::regex heading("<h[1-6][^>]*>([\\s\\S]*?)</h[1-6]>");
  static const std::regex page("<pagenum[^>]*>([0-9]+)</pagenum>");
  static const std::regex pageLine("^ *-+#([a-j]+) *$");
  for (const std::string& fixture : fixtures()) {
    std::string book = box_->read(exportOf(fixture, ".xml"));
    std::string brl = "braille/" + withoutExtension(fixture) + ".brl";
    fs::create_directories(fs::path(box_->path(brl)).parent_path());
    ToolResult run = box_->runProgram(
        kFile2brl, {"file2brl", "-CliteraryTextTable=en-us-g1.ctb", exportOf(fixture, ".xml"), brl});
    ASSERT_EQ(run.status, 0) << fixture << run.err;
    std::string braille = box_->read(brl);
    std::vector<std::string> lines;
    std::istringstream in(braille);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    // The words, read back from the braille by file2brl itself, in order.
    std::string back = "braille/" + withoutExtension(fixture) + ".back";
    ToolResult reading =
        box_->runProgram(kFile2brl, {"file2brl", "-b", "-CliteraryTextTable=en-us-g1.ctb", brl, back});
    ASSERT_EQ(reading.status, 0) << fixture << reading.err;
    std::string body = book.substr(book.find("<bodymatter>"));
    // Numbers are left out, as braille writes them in letters.
    std::vector<std::string> words;
    for (std::string& word : wordsOf(textOf(body)))
      if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        words.push_back(word);
    // Reading braille back is not exact where a text is not prose (a
    // capital inside a word, a mail or web address, a letter that is not
    // ASCII): up to one word in seven, or two, may be read otherwise and is
    // skipped; the rest must come in order. A part of the book that file2brl
    // left out would miss far more. (That the export itself keeps every
    // word is checked exactly below.)
    std::vector<std::string> read = wordsOf(textOf(box_->read(back)), true);
    std::size_t at = 0, missed = 0;
    std::string missedWords;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Looked for a little way on only, and further than the next words
      // only where the word after it follows too, so that a word read
      // otherwise is not taken for the same word further on.
      std::size_t end = std::min(read.size(), at + 40), found = end;
      for (std::size_t k = at; k < end && found == end; ++k) {
        bool near = k <= at + 2;
        bool confirmed = i + 1 == words.size() || (k + 1 < read.size() && read[k + 1] == words[i + 1]);
        if (read[k] == words[i] && (near || confirmed)) found = k;
      }
      if (found == end) {
        if (++missed <= 5) missedWords += " " + words[i];
        continue;
      }
      at = found + 1;
    }
    EXPECT_LE(missed, std::max<std::size_t>(2, words.size() / 7))
        << fixture << ": " << missed << " of " << words.size() << " words are not read back from " << brl
        << ":" << missedWords;

    at = 0;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), heading); m != std::sregex_iterator(); ++m) {
      // The heading's first word as uncontracted braille writes it, digits
      // as "#" and letters (a long heading is broken after it); a heading of
      // other characters is left out.
      std::istringstream title(textOf((*m)[1]));
      std::string key, word;
      bool plain = true;
      for (int k = 0; k < 1 && title >> word; ++k) {
        std::string cells;
        bool digits = false;
        for (char c : word) {
          bool digit = c >= '0' && c <= '9';
          plain = plain && (std::isalpha(static_cast<unsigned char>(c)) || digit) && c > 0;
          if (digit && !digits) cells += '#';
          digits = digit;
          cells += digit ? (c == '0' ? 'j' : static_cast<char>('a' + (c - '1')))
                         : static_cast<char>(std::tolower(c));
        }
        key += (key.empty() ? "" : " ") + cells;
      }
      if (!plain || key.empty()) continue;
      bool found = false;
      while (!found && at < lines.size()) {
        std::string line = lines[at++];
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ',' || c == ';'; }),
                   line.end());
        std::size_t start = line.find_first_of("abcdefghijklmnopqrstuvwxyz#");
        found = start != std::string::npos && line.compare(start, key.size(), key) == 0;
      }
      if (!found)
        ADD_FAILURE() << fixture << ": no braille line begins the heading " << (*m)[1] << " as " << key;
    }
    std::vector<std::string> pages, pageLines;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), page); m != std::sregex_iterator(); ++m)
      pages.push_back((*m)[1]);
    for (const std::string& line : lines) {
      std::smatch m;
      if (!std::regex_match(line, m, pageLine)) continue;
      std::string digits;
      for (char c : m[1].str()) digits += c == 'j' ? '0' : static_cast<char>(c - 'a' + '1');
      pageLines.push_back(digits);
    }
    EXPECT_EQ(pageLines, pages) << fixture << " in " << brl;
  }
}

// Every word of the repaired copy is in each export, in order, and the
// XHTML has at least the headings, list items and paragraphs of the copy.
TEST_F(Exports, KeepEveryWordOfTheRepairedCopy) {
  ASSERT_NE(repaired_->status, 2) << repaired_->err;
  static const std::regex copyHeading("<h[1-6]>", std::regex::icase);
  static const std::regex copyItem("<litem>", std::regex::icase);
  static const std::regex copyParagraph("<para[^>]*>[^<]*[A-Za-z0-9]", std::regex::icase);
  static const std::regex pageHeading("<h[1-6][ >]");
  static const std::regex pageItem("<li[ >]");
  static const std::regex pageParagraph("<p[ >]");
  for (const std::string& fixture : fixtures()) {
    std::string copy = box_->read("fixed/in/" + fixture);
    std::vector<std::string> words = wordsOf(textOf(copy));
    for (const char* extension : {".xhtml", ".xml"}) {
      std::string exported = box_->read(exportOf(fixture, extension));
      std::size_t body = exported.find(extension == std::string(".xml") ? "<bodymatter>" : "<body>");
      ASSERT_NE(body, std::string::npos) << fixture << extension;
      EXPECT_EQ(missingWord(words, wordsOf(textOf(exported.substr(body)))), "") << fixture << extension;
    }
    std::string page = box_->read(exportOf(fixture, ".xhtml"));
    EXPECT_GE(count(page, pageHeading), count(copy, copyHeading)) << fixture;
    EXPECT_GE(count(page, pageItem), count(copy, copyItem)) << fixture;
    EXPECT_GE(count(page, pageParagraph), count(copy, copyParagraph)) << fixture;
  }
}

}  // namespace
}  // namespace icaddlint::testing
