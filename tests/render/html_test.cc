// The HTML page of real runs, parsed: every finding is marked on the
// character it names, in the line and column an editor shows, and every
// link of the page leads to something in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/file_run.h"
#include "driver/run_sequence.h"
#include "e2e/sandbox.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "render/formats.h"
#include "render/html.h"
#include "render/messages.h"

namespace icaddlint {
namespace {

const std::string kStructureFaults =
    "<h1>Chapter</h1>\r\n"
    "<para>First <b>bold</para>\r\n"
    "<list>\r\n<litem>one\r\n</list>\r\n"
    "</it>\r\n";

const std::string kCharacterFaults =
    "<h1>Caf\x82</h1>\r\n"
    "<para>a > b & c <foo>x</foo> \x1b \x82 = </para>\r\n"
    "<para><bar> d > e</para>\r\n";

struct PageMark {
  std::string text;  // UTF-8
  std::string tip;
};

struct ParsedPage {
  std::map<std::tuple<std::string, int64_t, int64_t>, PageMark> marks;  // by view, line, column
  int links = 0;
  int brokenLinks = -1;
  std::string brokenNames;
};

std::string fromHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

ParsedPage parse(const std::string& html) {
  testing::Sandbox box;
  box.write("page.html", html);
  testing::ToolResult result = box.runProgram(
      "/usr/bin/python3",
      {"python3", std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/tests/render/html_marks.py",
       box.path("page.html")});
  EXPECT_EQ(result.status, 0) << result.err;
  ParsedPage page;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string view;
    fields >> view;
    if (view == "links") {
      fields >> page.links >> page.brokenLinks;
      std::getline(fields, page.brokenNames);
      continue;
    }
    int64_t at = 0, column = 0;
    std::string hex;
    fields >> at >> column >> hex;
    PageMark& mark = page.marks[{view, at, column}];
    mark.text = fromHex(hex);
    std::getline(fields >> std::ws, mark.tip);
  }
  return page;
}

// What character a finding of each rule names.
char namedCharacter(Rule rule, char found) {
  switch (rule) {
    case Rule::kHighBitCharacter:
      return static_cast<char>(found & 0x80 ? found : 0);
    case Rule::kControlCharacter:
    case Rule::kEscapeCharacter:
      return '\x1b';
    case Rule::kMarkupResidue:
      return '=';
    case Rule::kStrayAmpersand:
      return '&';
    default:
      return '>';  // a stray ">"
  }
}

// How the page shows a source character: ESC as its control picture, the
// bytes 128 to 255 by the character set the run reads, or the Windows code
// page, or Latin-1.
std::string shown(char c, const RunSettings& settings) {
  auto byte = static_cast<unsigned char>(c);
  if (c == '\x1b') return "\xe2\x90\x9b";
  if (settings.encoding == SourceEncoding::kCp437 && c == '\x82') return "\xc3\xa9";    // e acute
  if (settings.encoding == SourceEncoding::kMac && c == '\xa5') return "\xe2\x80\xa2";  // bullet
  if (c == '\x82') return "\xe2\x80\x9a";
  if (byte >= 0xA0) return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
  return std::string(1, c);
}

struct Rendered {
  FileReport report;
  std::string target;
  FileReport remaining;  // a check of the target
  FileReport suggested;  // of a check run: the edits a fix run would make
  std::string html;
};

Rendered render(const std::string& bytes, const RunSettings& settings, bool fix) {
  MemoryInputSource input(bytes);
  StringOutputStream target;
  Rendered run;
  run.report = runForTools(settings, input, fix ? &target : nullptr);
  run.report.name = "in <1>.txt";
  run.target = target.contents();
  ReportDocument document;
  document.toolVersion = "0.0";
  document.files.push_back(run.report);
  HtmlTexts texts;
  texts.source = bytes;
  texts.sourceShown = true;
  texts.repaired = run.target;
  texts.repairedShown = fix;
  if (fix) {
    MemoryInputSource copy(run.target);
    run.remaining = runForTools(settings, copy, nullptr);
    texts.remaining = &run.remaining;
  } else {
    run.suggested = suggestRepairs(bytes, settings);
    texts.suggested = &run.suggested;
  }
  StringOutputStream out(false);
  renderHtml(document, {texts}, out);
  run.html = out.contents();
  return run;
}

TEST(Html, EachFindingIsMarkedOnTheCharacterItNames) {
  struct Case {
    std::string bytes;
    RunSettings settings;
  };
  RunSettings pc;
  pc.encoding = SourceEncoding::kCp437;
  RunSettings mac;
  mac.encoding = SourceEncoding::kMac;
  std::string macFile = kStructureFaults;
  for (std::size_t at; (at = macFile.find("\r\n")) != std::string::npos;) macFile.erase(at + 1, 1);
  const Case cases[] = {
      {kStructureFaults, {}},
      {kCharacterFaults, {}},
      {kCharacterFaults, pc},
      {kStructureFaults + kCharacterFaults, pc},
      {macFile + "<para>\xa5 </b></para>\r", mac},
      // Attributes are read past without being counted in the classic
      // positions; the marks are still at the source's places.
      {"<h1 class=\"a\nb\">T</h1>\n<para id=p1>x </b> > \x82 <foo bar=1> y</para>\n<para id=2>", {}},
      // Bytes of a UTF-8 sequence are characters of their own to the run.
      {"<h1>T</h1>\n<para>caf\xc3\xa9 \xe2\x82\xac</para>\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Rendered run = render(c.bytes, c.settings, false);
    ParsedPage page = parse(run.html);
    EXPECT_EQ(page.brokenLinks, 0) << page.brokenNames;
    int marked = 0;
    for (const Finding& finding : run.report.findings) {
      std::vector<Place> places = finding.occurrences;
      if (places.empty()) places.push_back(finding.place);
      for (const Place& place : places) {
        if (place.wholeFile()) continue;
        ASSERT_GE(place.sourceOffset, 0);
        std::string where = std::string(ruleInfo(finding.rule).id) + " at " +
                            std::to_string(place.sourceLine) + ":" + std::to_string(place.sourceColumn);
        auto found = page.marks.find({"f1-s", place.sourceLine, place.sourceColumn});
        ASSERT_NE(found, page.marks.end()) << where;
        char named = testing::byteAt(c.bytes, place.sourceLine, place.sourceColumn,
                                     c.settings.encoding == SourceEncoding::kMac);
        if (namesTag(finding.rule)) {
          // A tag is marked from its "<" through its ">", within its line.
          EXPECT_EQ(named, '<') << where;
          std::string tagText =
              c.bytes.substr(static_cast<std::size_t>(place.sourceOffset),
                             static_cast<std::size_t>(place.sourceEndOffset - place.sourceOffset));
          EXPECT_EQ(tagText.back(), '>') << where;
          EXPECT_EQ(found->second.text, tagText.substr(0, tagText.find_first_of("\r\n"))) << where;
        } else {
          EXPECT_EQ(named, namedCharacter(finding.rule, named)) << where;
          EXPECT_EQ(found->second.text, shown(named, c.settings)) << where;
        }
        EXPECT_NE(found->second.tip.find(findingMessage(finding)), std::string::npos)
            << where << found->second.tip;
        ++marked;
      }
    }
    EXPECT_GT(marked, 0);
    EXPECT_GT(page.links, marked);
  }
}

// A fix run's page marks in the repaired copy each inserted text where the
// copy holds it, a sign where a removed text stood, and what a check of the
// copy still finds.
TEST(Html, TheRepairedCopyMarksEachRepair) {
  Rendered run = render("<h1>T</h1>\n<para class=x>a<para>b <foo> c\n</b>\n<para>3 > 2</para>\n", {}, true);
  ParsedPage page = parse(run.html);
  EXPECT_EQ(page.brokenLinks, 0) << page.brokenNames;
  std::string scissors = "\xe2\x9c\x82";
  int insertions = 0, removals = 0, left = 0;
  for (const auto& [place, mark] : page.marks) {
    if (std::get<0>(place) != "f1-r") continue;
    if (mark.text == ">") {
      ++left;
      EXPECT_NE(mark.tip.find("error: "), std::string::npos) << mark.tip;
    } else if (mark.text == scissors) {
      ++removals;
      EXPECT_NE(mark.tip.find("removed"), std::string::npos) << mark.tip;
    } else {
      ++insertions;
      EXPECT_EQ(mark.text.front(), '<') << mark.text;
      EXPECT_NE(mark.tip.find("inserted " + mark.text), std::string::npos) << mark.tip;
    }
  }
  int repairs = 0;
  for (const Finding& finding : run.report.findings) repairs += isRepair(finding.rule);
  EXPECT_GT(insertions, 0);
  EXPECT_GT(removals, 0);
  // What the check of the copy still finds is marked in the copy too.
  ASSERT_FALSE(run.remaining.findings.empty());
  int located = 0;
  for (const Finding& finding : run.remaining.findings)
    located += finding.occurrences.empty() ? !finding.place.wholeFile()
                                           : static_cast<int>(finding.occurrences.size());
  EXPECT_GT(located, 0);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(insertions + removals + left, repairs + located);
}

// Findings of one cause are one group: its count in a line, its first
// findings, the rest behind a details element; every rule's group says how
// to repair it. Every mark stays in the accessibility tree.
TEST(Html, ACauseOfManyFindingsIsOneGroupSayingHowToRepairIt) {
  std::string items;
  for (int i = 0; i < 12; ++i) items += "<litem>item " + std::to_string(i) + "\n";
  RunSettings utf8;
  utf8.encoding = SourceEncoding::kUtf8;
  std::string source = "<h1>T</h1>\n<list>\n" + items + "</list>\n<para>a <b>b</para>\n";
  Rendered run = render(source, utf8, false);
  const std::string& html = run.html;
  std::string cause =
      "<p class=\"cause\">&lt;litem&gt; is never ended: 11 items are started while the one before "
      "is still open</p>\n<ul>\n";
  std::size_t group = html.find(cause);
  ASSERT_NE(group, std::string::npos) << html;
  std::size_t rest = html.find("<details><summary>The other 8 findings of this cause</summary>", group);
  ASSERT_NE(rest, std::string::npos);
  auto entries = [&html](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t at = from; (at = html.find("data-rule=\"tag-started-twice\"", at)) < to; ++at) ++n;
    return n;
  };
  EXPECT_EQ(entries(group, rest), 3);
  EXPECT_EQ(entries(rest, html.find("</details>", rest)), 8);
  // A finding of its own is listed as it is, without a count.
  EXPECT_EQ(html.find("<p class=\"cause\">&lt;b&gt;"), std::string::npos);
  EXPECT_NE(html.find("<h4 id=\"f1-list-tag-started-twice\">"), std::string::npos);
  for (Rule rule : {Rule::kTagStartedTwice, Rule::kMemberNotEnded, Rule::kTagNeverFinished}) {
    std::size_t heading = html.find(std::string("[") + ruleInfo(rule).id + "]");
    ASSERT_NE(heading, std::string::npos) << ruleInfo(rule).id;
    std::size_t advice = html.find("<p class=\"fix\"><strong>How to repair:</strong> ", heading);
    EXPECT_EQ(advice, html.find("</h4>\n", heading) + 6) << ruleInfo(rule).id;
    EXPECT_LT(html.find("flags this file:</p>", heading), html.find("<h4", heading + 1)) << ruleInfo(rule).id;
  }
  EXPECT_EQ(html.find("content-visibility"), std::string::npos);
  EXPECT_NE(html.find("Options: read as utf-8."), std::string::npos);
  EXPECT_EQ(parse(html).brokenLinks, 0);
  EXPECT_NE(render(source, utf8, true).html.find("Options: /f a repaired copy, read as utf-8."),
            std::string::npos);
}

// The list entry of the finding of rule at the place named, through its end.
std::string entryOf(const std::string& html, const std::string& rule, const std::string& place) {
  for (std::size_t at = 0; (at = html.find("data-rule=\"" + rule + "\"", at)) != std::string::npos; ++at) {
    std::size_t begin = html.rfind("<li id=", at);
    std::size_t end = html.find("</li>\n", at);
    std::string entry = html.substr(begin, end - begin);
    if (entry.find(">" + place + "</a>") != std::string::npos) return entry;
  }
  return {};
}

std::string withoutMarkup(std::string text, const std::vector<std::string>& dropped) {
  for (const std::string& element : dropped) {
    // The element and all it holds.
    for (std::size_t at; (at = text.find("<" + element)) != std::string::npos;) {
      std::size_t end = text.find("</" + element + ">", at);
      text.erase(at, end + element.size() + 3 - at);
    }
  }
  std::string plain;
  bool inTag = false;
  for (char c : text) {
    if (c == '<') inTag = true;
    if (!inTag) plain += c;
    if (c == '>') inTag = false;
  }
  return plain;
}

// Under each fault the edits that resolve it, in words and as its line
// before and after: an inserted end tag, a deleted stray tag, a "<" written
// as text; a finding the check makes of another fault's doing is said so.
TEST(Html, EachFindingShowsTheRepairThatResolvesIt) {
  const std::string source =
      "<h1>T</h1>\n<para>First\n<para>Second </b>more</para>\n<list><litem>one</list>\n<para>x a < b</para>\n"
      "</it>\n<para>" +
      std::string(100, 'x') + " </b> " + std::string(100, 'y') + "</para>\n";
  Rendered run = render(source, {}, false);
  const std::string& html = run.html;
  struct Case {
    std::string rule;
    std::string place;
    std::string words;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"tag-started-twice", "line 3, column 1", "insert <code>&lt;/para&gt;</code> at the end of line 2",
       "&lt;para&gt;First", "&lt;para&gt;First<ins><span class=\"sr\">[inserted: </span>&lt;/para&gt;"},
      {"tag-not-started", "line 3, column 14", "delete <code>&lt;/b&gt;</code> at line 3, column 14",
       "&lt;para&gt;Second <del><span class=\"sr\">[deleted: </span>&lt;/b&gt;<span "
       "class=\"sr\">]</span></del>more",
       "&lt;para&gt;Second more&lt;/para&gt;"},
      {"tag-never-finished", "line 4, column 7",
       "insert <code>&lt;/litem&gt;</code> before <code>&lt;/list&gt;</code> on line 4",
       "&lt;list&gt;&lt;litem&gt;one&lt;/list&gt;",
       "one<ins><span class=\"sr\">[inserted: </span>&lt;/litem&gt;"},
      // The same edit resolves the member the container's end finds open.
      {"member-not-ended", "line 4, column 17",
       "insert <code>&lt;/litem&gt;</code> before <code>&lt;/list&gt;</code> on line 4",
       "&lt;list&gt;&lt;litem&gt;one&lt;/list&gt;",
       "one<ins><span class=\"sr\">[inserted: </span>&lt;/litem&gt;"},
      // A line of a stray tag alone is left empty.
      {"tag-not-started", "line 6, column 1", "delete <code>&lt;/it&gt;</code> at the start of line 6",
       "<code><del><span class=\"sr\">[deleted: </span>&lt;/it&gt;",
       "<code></code><span>(the line is left empty)</span>"},
      // Of a long line, the part around the edit.
      {"tag-not-started", "line 7, column 108", "delete <code>&lt;/b&gt;</code> at line 7, column 108",
       "<code>\xe2\x80\xa6" + std::string(59, 'x') + " <del>",
       "<code>\xe2\x80\xa6" + std::string(59, 'x') + "  " + std::string(59, 'y') + "\xe2\x80\xa6</code>"},
      // The check takes "< b</para>" for a tag, so the paragraph of line 5
      // is still open when the one of line 7 starts.
      {"tag-started-twice", "line 7, column 1",
       "write <code>&lt;</code> as <code>&amp;lt;</code> at line 5, column 11", "x a <del>",
       "x a <ins><span class=\"sr\">[inserted: </span>&amp;lt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule + " at " + c.place);
    std::string entry = entryOf(html, c.rule, c.place);
    ASSERT_FALSE(entry.empty()) << html;
    std::size_t suggestion = entry.find("<p><strong>Suggested repair:</strong> <a href=\"#f1-edit");
    ASSERT_NE(suggestion, std::string::npos) << entry;
    EXPECT_NE(entry.find("\">" + c.words + "</a>.</p>", suggestion), std::string::npos) << entry;
    std::size_t before = entry.find("<span class=\"lbl\">Before:</span> <code>", suggestion);
    std::size_t after = entry.find("<span class=\"lbl\">After:</span> <code>", suggestion);
    ASSERT_LT(before, after) << entry;
    EXPECT_NE(entry.substr(before, after - before).find(c.before), std::string::npos) << entry;
    EXPECT_NE(entry.substr(after).find(c.after), std::string::npos) << entry;
  }
  // Every before and after shows a line of the source, and they differ by
  // the edit alone: the before less its deletion is the after less its
  // insertion.
  int pairs = 0;
  for (std::size_t at = 0;
       (at = html.find("<span class=\"lbl\">Before:</span> <code>", at)) != std::string::npos;) {
    at += 39;
    std::string before = html.substr(at, html.find("</code>", at) - at);
    std::size_t a = html.find("<span class=\"lbl\">After:</span> <code>", at) + 38;
    std::string after = html.substr(a, html.find("</code>", a) - a);
    EXPECT_EQ(withoutMarkup(before, {"del"}), withoutMarkup(after, {"ins"})) << before << "\n" << after;
    std::string line = withoutMarkup(before, {"span"});
    for (std::size_t amp; (amp = line.find("&lt;")) != std::string::npos;) line.replace(amp, 4, 1, '<');
    for (std::size_t amp; (amp = line.find("&gt;")) != std::string::npos;) line.replace(amp, 4, 1, '>');
    // A long line is shown in part, an ellipsis where it goes on.
    const std::string ellipsis = "\xe2\x80\xa6";
    bool head = line.rfind(ellipsis, 0) == 0;
    if (head) line.erase(0, ellipsis.size());
    bool tail = line.size() >= ellipsis.size() &&
                line.compare(line.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    if (tail) line.erase(line.size() - ellipsis.size());
    EXPECT_NE(source.find((head ? "" : "\n") + line + (tail ? "" : "\n")), std::string::npos) << line;
    ++pairs;
  }
  // Under seven findings and in the list of the six edits.
  EXPECT_EQ(pairs, 7 + 6);
  EXPECT_NE(
      html.find("<h3 id=\"f1-edits\">The repair a fix run would make</h3>\n<p>6 edits, 5 of them insert "
                "or delete a tag"),
      std::string::npos);
  EXPECT_NE(html.find("it resolves <a href=\"#f1-list-i"), std::string::npos);
  ParsedPage page = parse(html);
  EXPECT_EQ(page.brokenLinks, 0) << page.brokenNames;
}

// A fix run lists its own edits, each linked to its mark in the copy; a
// fault its repair leaves in the copy says that no repair is suggested. A
// cause of many findings gets suggestions under its first ones only.
TEST(Html, AFixRunListsItsEditsAndWhatItLeaves) {
  // The classic repair leaves this list invalid.
  std::string source = "<h1>T</h1>\n<list><litem><para>page</para></litem></list>\n";
  Rendered classic = render(source, {}, true);
  ASSERT_FALSE(classic.remaining.findings.empty());
  std::size_t left = classic.html.find("<h3 id=\"f1-left\">");
  ASSERT_NE(left, std::string::npos);
  std::size_t none =
      classic.html.find("<strong>No repair suggested:</strong> the repair leaves this in the copy", left);
  EXPECT_NE(none, std::string::npos) << classic.html.substr(left);
  EXPECT_LT(none, classic.html.find("<h3 id=\"f1-edits\">The edits of the repaired copy</h3>"));

  RunSettings least;
  least.leastRepair = true;
  Rendered run = render(source, least, true);
  int repairs = 0;
  for (const Finding& finding : run.report.findings) {
    if (!isRepair(finding.rule)) continue;
    ++repairs;
    EXPECT_NE(run.html.find("<li id=\"f1-edit" + std::to_string(repairs - 1) + "\"><p><a href=\"#f1-r-c" +
                            std::to_string(finding.targetOffset) + "\">"),
              std::string::npos)
        << run.html;
  }
  EXPECT_EQ(repairs, 2);  // <para> and </para> deleted
  // Each repair in the list of findings leads to its edit.
  int linked = 0;
  for (std::size_t at = 0;
       (at = run.html.find("\">the edit, before and after</a>)", at)) != std::string::npos; ++at)
    ++linked;
  EXPECT_EQ(linked, repairs);
  EXPECT_EQ(run.html.find("No repair suggested"), std::string::npos);
  EXPECT_EQ(parse(run.html).brokenLinks, 0);

  std::string items;
  for (int i = 0; i < 14; ++i) items += "<litem>item " + std::to_string(i) + "\n";
  Rendered many = render("<h1>T</h1>\n<list>\n" + items + "</list>\n", {}, false);
  std::size_t cause = many.html.find("<p class=\"cause\">&lt;litem&gt; is never ended: 13 items");
  ASSERT_NE(cause, std::string::npos);
  std::size_t end = many.html.find("</section>", cause);
  int suggested = 0;
  for (std::size_t at = cause; (at = many.html.find("Suggested repair:", at)) < end; ++at) ++suggested;
  EXPECT_EQ(suggested, 10);
  EXPECT_NE(many.html.find("A repair is suggested under the first 10 findings of this cause", cause),
            std::string::npos);
  EXPECT_EQ(parse(many.html).brokenLinks, 0);
  // Edits past the listing limit are counted, as findings are.
  std::string stray;
  for (std::size_t i = 0; i < kMaxOccurrences + 20; ++i) stray += "<para>a </b> b</para>\n";
  Rendered counted = render("<h1>T</h1>\n" + stray, {}, false);
  EXPECT_NE(counted.html.find("<p>20 more edits are made and not listed here"), std::string::npos);
}

// Text from the file never becomes markup, and the page from the format
// switch, without the texts, still lists the findings.
TEST(Html, EscapesTheFileAndListsFindingsWithoutTheTexts) {
  Rendered run = render("<h1>T</h1>\n<para>a <script>x</para>\n", {}, false);
  EXPECT_EQ(run.html.find("<script>"), std::string::npos);
  EXPECT_NE(run.html.find("in &lt;1&gt;.txt"), std::string::npos);
  ReportDocument document;
  document.files.push_back(run.report);
  StringOutputStream out(false);
  renderDocument(ReportFormat::kHtml, document, out);
  ParsedPage page = parse(out.contents());
  EXPECT_TRUE(page.marks.empty());
  EXPECT_EQ(page.brokenLinks, 0) << page.brokenNames;
  EXPECT_NE(out.contents().find("unknown tag &lt;script&gt;"), std::string::npos);
}

// --format=html from the command line: the page of the same run, with
// every rule the gnu lines name, and the same exit status.
TEST(Html, TheCommandLineWritesThePageOfTheRun) {
  testing::Sandbox box;
  box.write("in.txt", kStructureFaults + kCharacterFaults);
  testing::ToolResult html = box.run({"--format=html", "in.txt"});
  testing::ToolResult gnu = box.run({"--format=gnu", "in.txt"});
  EXPECT_EQ(html.status, 1);
  EXPECT_EQ(html.status, gnu.status);
  EXPECT_EQ(html.err, gnu.err);
  EXPECT_EQ(html.out.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_EQ(html.out.find('\r'), std::string::npos);
  ParsedPage page = parse(html.out);
  EXPECT_EQ(page.brokenLinks, 0) << page.brokenNames;
  std::istringstream lines(gnu.out);
  int rules = 0;
  for (std::string line; std::getline(lines, line); ++rules) {
    std::string rule = line.substr(line.rfind('[') + 1);
    rule.pop_back();
    EXPECT_NE(html.out.find("data-rule=\"" + rule + "\""), std::string::npos) << rule;
  }
  EXPECT_GT(rules, 5);
  // The document is shown with its findings marked; a fix run's page shows
  // the repaired copy too, and the target is the one the other formats write.
  EXPECT_FALSE(page.marks.empty());
  testing::ToolResult fixHtml = box.run({"--fix", "-o", "html.txt", "--format=html", "in.txt"});
  testing::ToolResult fixGnu = box.run({"--fix", "-o", "gnu.txt", "--format=gnu", "in.txt"});
  EXPECT_EQ(fixHtml.status, fixGnu.status);
  EXPECT_EQ(box.read("html.txt"), box.read("gnu.txt"));
  ParsedPage fixed = parse(fixHtml.out);
  EXPECT_EQ(fixed.brokenLinks, 0) << fixed.brokenNames;
  int repairMarks = 0;
  for (const auto& [place, mark] : fixed.marks) repairMarks += std::get<0>(place) == "f1-r";
  EXPECT_GT(repairMarks, 0);
}

}  // namespace
}  // namespace icaddlint
