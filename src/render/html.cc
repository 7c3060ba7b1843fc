#include "render/html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "findings/rule_explanations.h"
#include "render/explanation.h"
#include "render/messages.h"
#include "render/repair_edits.h"
#include "render/text.h"

namespace icaddlint {

namespace {

// Lines of the document view are grouped in blocks of this many.
constexpr int64_t kLinesPerBlock = 200;
// The places of a cause, or of a finding's occurrences, shown before the
// rest are put behind a details element.
constexpr std::size_t kFirstPlaces = 3;
// The findings of one cause that get a suggested repair of their own; the
// list of the repair's edits has the rest. Bounds the page of a large file
// with one fault repeated.
constexpr std::size_t kSuggestedPerCause = 10;
// Bytes of a line shown on either side of an edit in its before and after.
constexpr int64_t kEditContext = 60;

// The page around the report.
const char kPageStyle[] = R"(
body{font:16px/1.45 system-ui,sans-serif;margin:0;color:#1a1a1a;background:#fff}
header,main,footer{padding:0 1rem;max-width:80rem;margin:0 auto}
header{border-bottom:2px solid #444}
h1{font-size:1.6rem}
a{color:#0645ad}a:focus{outline:3px solid #000;outline-offset:1px}
)";

// The report itself, every rule under its class, so that the page in the
// browser can show the report in its own flow with these rules.
const char kReportStyle[] = R"(
.report{--tag:#0b4f9c;--err:#b00020;--warn:#7a4f00;--note:#1d6b2a}
.report h2{font-size:1.35rem;border-top:1px solid #999;padding-top:.6rem}
.report h3{font-size:1.15rem}.report h4{font-size:1rem;margin:.8rem 0 .2rem}
.report details{margin:.2rem 0 .4rem}.report summary{cursor:pointer;color:#0645ad}
.report pre{font:14px/1.4 ui-monospace,Menlo,Consolas,monospace;background:#f4f4f4;padding:.3rem .5rem;
 white-space:pre-wrap;overflow-wrap:anywhere}
.report .fix{margin:.2rem 0}.report .cause{margin:.5rem 0 .1rem;font-weight:bold}
.report .sev{display:inline-block;min-width:4.2em;font-weight:bold;text-transform:uppercase;font-size:.8em}
.report .sev.e{color:var(--err)}.report .sev.w{color:var(--warn)}.report .sev.n{color:var(--note)}
.report .rule{font-family:monospace}
.report table{border-collapse:collapse;margin:.4rem 0 1rem}
.report th,.report td{border:1px solid #888;padding:.15rem .5rem;text-align:left}.report td.num{text-align:right}
.report .doc{font:14px/1.4 ui-monospace,Menlo,Consolas,monospace;border:1px solid #888;padding:.3rem 0;overflow-x:auto}
.report .l{white-space:pre-wrap;overflow-wrap:anywhere;min-height:1.4em;padding-left:5.5em;text-indent:-5.5em}
.report .l::before{content:attr(data-n);display:inline-block;width:4.5em;margin-right:1em;text-align:right;
 color:#595959;text-indent:0}
.report .t{color:var(--tag)}
.report .m{position:relative;color:#000;text-decoration:underline wavy var(--err);text-underline-offset:3px;background:#ffe0e0}
.report .m.w{text-decoration:underline dashed var(--warn);background:#fff1c2}
.report .m.n{text-decoration:underline double var(--note);background:#dff3e0}
.report .m.t{color:var(--tag)}
.report .m:target{outline:3px solid #000}
.report .tip{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
.report .p{font-weight:bold}
.report .m:hover .tip,.report .m:focus .tip{position:static;clip:auto;width:auto;height:auto;overflow:visible;white-space:pre-wrap;
 margin:0 .2em;padding:0 .3em;background:#1a1a1a;color:#fff;font:13px/1.35 system-ui,sans-serif;border-radius:3px}
.report .sugg{margin:.3rem 0 .5rem;padding-left:.6rem;border-left:3px solid var(--note)}
.report .sugg p{margin:.1rem 0}.report .none{border-left-color:#888}
.report .ba{margin:.1rem 0;display:flex;gap:.5rem}.report .ba .lbl{min-width:4.5em;font-weight:bold}
.report .ba code{font:14px/1.4 ui-monospace,Menlo,Consolas,monospace;white-space:pre-wrap;overflow-wrap:anywhere}
.report ins{background:#dff3e0;text-decoration:underline;font-weight:bold}
.report del{background:#ffe0e0;text-decoration:line-through}
.report .edits li{margin:.2rem 0 .5rem}
.report .sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
)";

void escape(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

std::string escaped(std::string_view utf8) {
  std::string out;
  escape(out, utf8);
  return out;
}

// Text from a file (a name, a tag) for the page: by the UTF-8 rule, escaped.
std::string fromFile(std::string_view bytes) { return escaped(toUtf8(bytes)); }

const char* severityClass(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "e";
    case Severity::kWarning:
      return "w";
    case Severity::kNote:
      return "n";
  }
  return "n";
}

std::string number(int64_t n) { return std::to_string(n); }

// A finding marked in a view: the bytes it names, or with length 0 the
// point where a removed text stood.
struct Mark {
  // Counted in bytes from the start of the view's text, not in characters, so a mark can begin
  // inside a UTF-8 sequence.
  int64_t offset = 0;
  int64_t length = 1;
  Severity severity = Severity::kNote;
  std::string tip;     // the messages, escaped
  std::string backId;  // the list entry of the first finding marked here
  bool tag = false;    // an inserted tag, shown in the tags' colour
};

// One view of a text: the source, or a fix run's repaired copy.
struct View {
  // Every id inside the view starts with this, so the source and the repaired copy of one file,
  // and the views of different files, never share an anchor.
  std::string id;  // "f1-s"
  // Only refers to the text; the caller's string has to live until the view is written.
  std::string_view text;
  bool carriageReturnEndsLine = false;
  // Points to a table of 128 entries indexed by the byte less 0x80. When it is set, UTF-8 is not
  // tried at all.
  const uint16_t* highBit = nullptr;  // the character set of bytes 128 to 255, if not UTF-8
  std::vector<Mark> marks;

  // The id of the mark at offset; several findings there share it.
  std::string markId(int64_t offset) const { return id + "-c" + number(offset); }
  // The id that ViewWriter gives the element of this line, counted from 1. A link can be made from
  // it before the view is written.
  std::string lineId(int64_t line) const { return id + "-L" + number(line); }

  // Records a mark and gives its id without the "#". The id depends only on the view and the
  // offset, so it stays right when mergeMarks later joins this mark with others or shortens it.
  std::string add(int64_t offset, int64_t length, Severity severity, const std::string& tip,
                  const std::string& backId, bool tag = false) {
    Mark& mark = marks.emplace_back();
    mark.offset = offset;
    mark.length = length;
    mark.severity = severity;
    mark.tip = tip;
    mark.backId = backId;
    mark.tag = tag;
    return markId(offset);
  }

  // In the order of their offsets, one mark per offset.
  void mergeMarks() {
    // The sort has to be stable: among marks at one offset the first added comes first, and its
    // backId is the one the merged mark keeps.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
    std::vector<Mark> merged;
    for (Mark& mark : marks) {
      if (!merged.empty() && merged.back().offset == mark.offset) {
        Mark& into = merged.back();
        // A removal point (length 0) that meets a longer mark at the same offset becomes part of
        // it: the text is then marked, with both messages in the tip, and no scissors are shown.
        into.length = std::max(into.length, mark.length);
        into.severity = std::min(into.severity, mark.severity);  // errors first in the enum
        into.tip += "; " + mark.tip;
        into.tag = into.tag || mark.tag;
        continue;
      }
      // A mark never reaches into the next one.
      if (!merged.empty() && merged.back().offset + merged.back().length > mark.offset)
        merged.back().length = mark.offset - merged.back().offset;
      // By now the mark before ends at or before this one. For example, marks at 5 with length 4
      // and at 7 with length 1 become 5 with length 2 and 7 with length 1. As the offsets differ,
      // a shortened mark keeps at least one byte and cannot turn into a removal point.
      merged.push_back(std::move(mark));
    }
    marks = std::move(merged);
  }
};

// The characters 128 to 255 of the PC's code page 437 (/h) and of the
// Macintosh character set (/m), as the files that use them mean them.
constexpr uint16_t kPcCharacters[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
constexpr uint16_t kMacCharacters[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// A character of the text as the page shows it: control characters as
// their visible pictures; bytes 128 to 255 by the character set the run
// reads (highBit), or else a UTF-8 sequence as itself and any other byte
// by the Windows code page of the same value where it has a printable
// character, else as Latin-1, so every byte stays one visible character.
void appendVisible(std::string& out, std::string_view bytes, const uint16_t* highBit, std::size_t& length) {
  auto byte = static_cast<unsigned char>(bytes[0]);
  length = 1;
  auto appendCodePoint = [&out](unsigned code) {
    if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  };
  if (byte < 0x80) {
    switch (byte) {
      case '&':
        out += "&amp;";
        return;
      case '<':
        out += "&lt;";
        return;
      case '>':
        out += "&gt;";
        return;
      case '\t':
        out += '\t';
        return;
      default:
        break;
    }
    if (byte < 0x20) return appendCodePoint(0x2400u + byte);
    if (byte == 0x7F) return appendCodePoint(0x2421u);
    out += static_cast<char>(byte);
    return;
  }
  if (highBit != nullptr) return appendCodePoint(highBit[byte - 0x80]);
  std::size_t sequence = utf8SequenceLength(bytes);
  if (sequence > 0) {
    length = sequence;
    out.append(bytes.data(), sequence);
    return;
  }
  static constexpr unsigned short kWindows[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  appendCodePoint(byte < 0xA0 ? kWindows[byte - 0x80] : byte);
}

// Writes a view: one element per line, numbered; tags in their colour;
// each mark a link to its finding in the list, its messages shown on hover
// and focus and read out after the character.
class ViewWriter {
 public:
  // Keeps references to both, so they must outlive the writer. A writer serves for one call of
  // write, since the line number and the open elements are not reset.
  ViewWriter(const View& view, std::string& out) : view_(view), out_(out) {}

  void write() {
    std::string_view text = view_.text;
    out_ += "<div class=\"doc\"><div class=\"b\">\n";
    std::size_t nextMark = 0;
    const std::vector<Mark>& marks = view_.marks;
    std::size_t i = 0;
    while (i < text.size()) {
      auto at = static_cast<int64_t>(i);
      while (nextMark < marks.size() && marks[nextMark].offset < at && marks[nextMark].length == 0)
        ++nextMark;
      if (mark_ == nullptr && nextMark < marks.size() && marks[nextMark].offset <= at) {
        const Mark& mark = marks[nextMark++];
        if (mark.offset == at) {
          if (mark.length == 0) {
            writePoint(mark);
            continue;
          }
          openMark(mark);
        }
      }
      char c = text[i];
      bool lineEnd = c == '\n' || (c == '\r' && view_.carriageReturnEndsLine &&
                                   !(i + 1 < text.size() && text[i + 1] == '\n'));
      if (c == '\r' && !lineEnd && i + 1 < text.size() && text[i + 1] == '\n') {
        // The carriage return of a CR LF line end: shown only when marked.
        if (mark_ != nullptr) {
          ensureSpan(false);
          openLine();
          out_ += "\xe2\x86\xb5";  // the return arrow
        }
        ++i;
        closeMarkIfDone(static_cast<int64_t>(i));
        continue;
      }
      if (lineEnd) {
        ensureSpan(false);
        openLine();
        if (mark_ != nullptr) {
          if (mark_->offset == at) out_ += "\xe2\x86\xb5";
          closeMark();
        }
        ++i;
        endLine();
        inTag_ = false;
        continue;
      }
      if (c == '<') inTag_ = true;
      openLine();
      ensureSpan(inTag_ && mark_ == nullptr);
      // A finding on a byte within a UTF-8 sequence shows that sequence byte
      // by byte, as the run read it.
      std::size_t piece = text.size() - i;
      if (nextMark < marks.size() && marks[nextMark].offset > at)
        piece = std::min(piece, static_cast<std::size_t>(marks[nextMark].offset - at));
      if (mark_ != nullptr)
        piece = std::min(piece, static_cast<std::size_t>(mark_->offset + mark_->length - at));
      std::size_t length = 1;
      appendVisible(out_, text.substr(i, piece), view_.highBit, length);
      if (c == '>') inTag_ = false;
      i += length;
      closeMarkIfDone(static_cast<int64_t>(i));
    }
    ensureSpan(false);
    if (mark_ != nullptr) closeMark();
    // Removals at the very end of the text.
    for (; nextMark < marks.size(); ++nextMark) {
      if (marks[nextMark].offset >= static_cast<int64_t>(text.size())) writePoint(marks[nextMark]);
    }
    if (lineOpen_) out_ += "</div>\n";
    out_ += "</div></div>\n";
  }

 private:
  // Does nothing on a line already open, so every branch can call it before writing. It has to
  // come before a span or link is opened, or that element would start outside the line.
  void openLine() {
    if (lineOpen_) return;
    lineOpen_ = true;
    out_ += "<div class=\"l\" id=\"";
    out_ += view_.lineId(line_);
    out_ += "\" data-n=\"";
    out_ += number(line_);
    out_ += "\">";
  }

  void endLine() {
    openLine();
    out_ += "</div>\n";
    lineOpen_ = false;
    if (line_ % kLinesPerBlock == 0) out_ += "</div><div class=\"b\">\n";
    ++line_;
  }

  // Brings the tag span to the wanted state and writes nothing if it is there already, so a run of
  // characters in one tag shares a single span.
  void ensureSpan(bool wanted) {
    if (wanted == spanOpen_) return;
    out_ += wanted ? "<span class=\"t\">" : "</span>";
    spanOpen_ = wanted;
  }

  // The id is unique because mergeMarks left one mark per offset. The href leads back to the list
  // entry whose link leads here.
  void openTag(const Mark& mark) {
    out_ += "<a class=\"m ";
    out_ += severityClass(mark.severity);
    if (mark.length == 0) out_ += " p";
    if (mark.tag) out_ += " t";
    out_ += "\" id=\"";
    out_ += view_.markId(mark.offset);
    out_ += "\" href=\"#";
    out_ += mark.backId;
    out_ += "\">";
  }

  void writeTip(const Mark& mark) {
    out_ += "<span class=\"tip\"> (";
    out_ += mark.tip;
    out_ += ")</span>";
  }

  // Keeps a pointer into the view's marks, so that vector must not change during write. The line
  // is opened and the tag span closed first, to put the link directly inside the line.
  void openMark(const Mark& mark) {
    openLine();
    ensureSpan(false);
    openTag(mark);
    mark_ = &mark;
  }

  // The tip goes inside the link, after the marked text, because the style shows it when the link
  // around it has the mouse or the focus. Call it only with a mark open.
  void closeMark() {
    writeTip(*mark_);
    out_ += "</a>";
    mark_ = nullptr;
  }

  // next is the offset of the first byte not yet written; the mark is done once its end, offset
  // plus length, is no longer past it.
  void closeMarkIfDone(int64_t next) {
    if (mark_ != nullptr && next >= mark_->offset + mark_->length) closeMark();
  }

  // Where a removed text stood: a sign that carries the messages.
  void writePoint(const Mark& mark) {
    openLine();
    ensureSpan(false);
    openTag(mark);
    out_ += "\xe2\x9c\x82";  // scissors
    writeTip(mark);
    out_ += "</a>";
  }

  const View& view_;
  std::string& out_;
  const Mark* mark_ = nullptr;
  int64_t line_ = 1;
  bool lineOpen_ = false;
  bool spanOpen_ = false;
  bool inTag_ = false;
};

// "line 3, column 5" of a place, as an editor shows the source.
std::string placeWords(const Place& place) {
  if (place.wholeFile()) return "the whole file";
  // A column of 0 means that only the line is known, and the column is then left out.
  EditorPlace at = editorPlace(place);
  std::string words = "line " + number(at.line);
  if (at.column > 0) words += ", column " + number(at.column);
  return words;
}

// One edit of the repair as the page lists it: the change of the source,
// and where the page links it.
struct Edit : SourceEdit {
  std::string id;                                             // of its entry in the list of edits
  std::string link;                                           // to its place in a view, or empty
  std::vector<std::pair<std::string, std::string>> resolves;  // the findings it resolves: entry id, words
};

// Where the page shows an edit: an insertion between the CR and LF of a
// line end (as the classic repair writes one) stands at the end of its line.
int64_t shownOffset(std::string_view text, const Edit& edit) {
  int64_t at = edit.offset;
  if (edit.length == 0 && at > 0 && at < static_cast<int64_t>(text.size()) &&
      text[static_cast<std::size_t>(at)] == '\n' && text[static_cast<std::size_t>(at - 1)] == '\r')
    --at;
  return at;
}

// Where an edit stands in the source's line, for a person who reads it:
// the line's bytes around it, up to kEditContext on either side, so that
// neither a long line nor a file without line ends costs more.
struct LineSpan {
  int64_t from = 0;  // what is shown
  int64_t to = 0;
  bool startsLine = false;  // from is the start of the line, to its end
  bool endsLine = false;
};

LineSpan lineAround(std::string_view text, int64_t offset, int64_t length, const uint16_t* highBit) {
  LineSpan span;
  auto size = static_cast<int64_t>(text.size());
  offset = std::min(offset, size);
  int64_t end = std::min(offset + length, size);
  auto byte = [&](int64_t i) { return static_cast<unsigned char>(text[static_cast<std::size_t>(i)]); };
  auto lineEndAt = [&](int64_t i) { return byte(i) == '\n' || byte(i) == '\r'; };
  span.from = offset;
  while (span.from > 0 && offset - span.from < kEditContext && !lineEndAt(span.from - 1)) --span.from;
  span.startsLine = span.from == 0 || lineEndAt(span.from - 1);
  span.to = end;
  while (span.to < size && span.to - end < kEditContext && !lineEndAt(span.to)) ++span.to;
  span.endsLine = span.to == size || lineEndAt(span.to);
  // Never from or to the middle of a UTF-8 sequence.
  auto inside = [&](int64_t i) { return highBit == nullptr && i < size && (byte(i) & 0xC0) == 0x80; };
  for (int n = 0; n < 3 && !span.startsLine && span.from < offset && inside(span.from); ++n) ++span.from;
  for (int n = 0; n < 3 && !span.endsLine && inside(span.to); ++n) ++span.to;
  return span;
}

void appendShown(std::string& out, std::string_view text, int64_t from, int64_t to, const uint16_t* highBit) {
  auto i = static_cast<std::size_t>(from);
  auto end = static_cast<std::size_t>(to);
  while (i < end) {
    std::size_t length = 1;
    appendVisible(out, text.substr(i, end - i), highBit, length);
    i += length;
  }
}

// An edit in words: "insert <code>&lt;/para&gt;</code> at the end of line 7".
std::string editWords(std::string_view text, const Edit& edit, const uint16_t* highBit) {
  std::string words;
  std::string removed;
  if (edit.length > 0 && edit.offset + edit.length <= static_cast<int64_t>(text.size()))
    appendShown(removed, text, edit.offset, edit.offset + edit.length, highBit);
  else if (edit.length > 0) removed = fromFile(edit.repair->text);
  if (edit.length == 0) {
    words = "insert <code>" + escaped(edit.inserted) + "</code>";
  } else if (edit.inserted.empty()) {
    words = "delete <code>" + removed + "</code>";
  } else {
    words = "write <code>" + removed + "</code> as <code>" + escaped(edit.inserted) + "</code>";
  }
  const Place& place = edit.repair->place;
  int64_t at = shownOffset(text, edit);
  if (!text.empty() && at <= static_cast<int64_t>(text.size()) && place.sourceLine > 0) {
    LineSpan span = lineAround(text, at, edit.length, highBit);
    std::string line = number(place.sourceLine);
    bool lineStart = span.startsLine && at == span.from;
    if (edit.length == 0 && span.endsLine && at == span.to && !lineStart)
      return words + " at the end of line " + line;
    if (lineStart) return words + " at the start of line " + line;
    // Before the tag that follows, which a reader finds more easily than a column.
    auto next = static_cast<std::size_t>(at + edit.length);
    if (edit.length == 0 && next < text.size() && text[next] == '<') {
      std::size_t close = text.find('>', next);
      if (close != std::string_view::npos && close - next < 40 &&
          text.substr(next, close - next).find_first_of("\r\n") == std::string_view::npos) {
        std::string tag;
        appendShown(tag, text, static_cast<int64_t>(next), static_cast<int64_t>(close + 1), highBit);
        return words + " before <code>" + tag + "</code> on line " + line;
      }
    }
  }
  return words + " at " + placeWords(place);
}

// The edit's line before and after it, the removed bytes in a del element
// and the inserted ones in an ins element, each named for a screen reader.
std::string beforeAndAfter(std::string_view text, const Edit& edit, const uint16_t* highBit) {
  int64_t at = shownOffset(text, edit);
  if (text.empty() || at > static_cast<int64_t>(text.size())) return {};
  LineSpan span = lineAround(text, at, edit.length, highBit);
  int64_t end = std::min(at + edit.length, static_cast<int64_t>(text.size()));
  std::string before, after, head, tail;
  if (!span.startsLine) head = "\xe2\x80\xa6";  // an ellipsis
  appendShown(head, text, span.from, at, highBit);
  appendShown(tail, text, end, span.to, highBit);
  if (!span.endsLine) tail += "\xe2\x80\xa6";
  before = head;
  if (edit.length > 0) {
    before += "<del><span class=\"sr\">[deleted: </span>";
    appendShown(before, text, at, end, highBit);
    before += "<span class=\"sr\">]</span></del>";
  }
  before += tail;
  after = head;
  if (!edit.inserted.empty())
    after += "<ins><span class=\"sr\">[inserted: </span>" + escaped(edit.inserted) +
             "<span class=\"sr\">]</span></ins>";
  after += tail;
  // A line the edit leaves empty says so, not nothing at all.
  bool empty = span.startsLine && span.endsLine && after.empty();
  return "<div class=\"ba\"><span class=\"lbl\">Before:</span> <code>" + before +
         "</code></div>\n<div class=\"ba\"><span class=\"lbl\">After:</span> <code>" + after + "</code>" +
         (empty ? "<span>(the line is left empty)</span>" : "") + "</div>\n";
}

// One file's part of the page: its lists of findings, each entry linked to
// the marks it sets in the views, the views and the tables.
class FileWriter {
 public:
  // index counts from 1. renderHtml builds the same prefix for its table of contents, so the two
  // must stay alike or those links lead nowhere.
  FileWriter(const FileReport& file, const HtmlTexts* texts, int index, std::string& out)
      : file_(file), texts_(texts), out_(out), prefix_("f" + number(index)) {}

  void write();

 private:
  struct Entry {
    const Finding* finding;
    std::string id;                  // of its list entry
    std::vector<std::string> links;  // per place listed: an href, or empty
    std::vector<Place> places;
    std::string relatedLink;
    std::vector<std::size_t> edits;  // the repair's edits that resolve it
    bool ofCopy = false;             // a finding of the check of the repaired copy
    std::string editId;              // a repair's entry in the list of edits
  };

  // Marks place in view for the entry backId, with the tip the finding's
  // message or the one given; gives the href of the mark or of its line.
  std::string placeLink(View* view, const Place& place, const Finding& finding, const std::string& backId,
                        const std::string& message = {});
  void collect(const FileReport& report, View* view, View* repairs, const std::string& listId,
               std::vector<Entry>& entries);
  void writeList(const FileReport& report, const std::vector<Entry>& entries, const std::string& listId,
                 const char* heading);
  void writeEntry(const Entry& entry, bool suggest = true);
  // The edits of the repair, from its findings: for a fix run its own, for
  // a check run those a fix run would make. Each finding of entries gets
  // those that resolve it.
  void collectEdits(const FileReport& repairs, View* view, bool inCopy, std::vector<Entry>& entries);
  void writeSuggestion(const Entry& entry);
  void writeEdits();
  void writePlaces(const Entry& entry);
  void writeTables();

  const FileReport& file_;
  const HtmlTexts* texts_;
  std::string& out_;
  std::string prefix_;
  std::vector<Edit> edits_;
  bool suggesting_ = false;    // the page offers the repair of the findings
  std::string_view editText_;  // the text the edits' source offsets point into
  const uint16_t* highBit_ = nullptr;
};

std::string FileWriter::placeLink(View* view, const Place& place, const Finding& finding,
                                  const std::string& backId, const std::string& message) {
  if (view == nullptr || place.wholeFile()) return {};
  std::string tip = std::string(severityName(finding.severity())) + ": " +
                    escaped(message.empty() ? findingMessage(finding) : message);
  if (place.sourceOffset >= 0 && place.sourceOffset < static_cast<int64_t>(view->text.size()))
    return "#" + view->add(place.sourceOffset,
                           place.sourceEndOffset > place.sourceOffset
                               ? place.sourceEndOffset - place.sourceOffset
                               : 1,
                           finding.severity(), tip, backId);
  return "#" + view->lineId(editorPlace(place).line);
}

void FileWriter::collect(const FileReport& report, View* view, View* repairs, const std::string& listId,
                         std::vector<Entry>& entries) {
  for (std::size_t k = 0; k < report.findings.size(); ++k) {
    const Finding& finding = report.findings[k];
    Entry& entry = entries.emplace_back();
    entry.finding = &finding;
    entry.id = listId + "-i" + number(static_cast<int64_t>(k));
    if (isRepair(finding.rule) && repairs != nullptr && finding.targetOffset >= 0) {
      // Shown in the repaired copy: the inserted text, or where the removed text stood.
      bool removal = !finding.related.wholeFile();
      std::string tip = "note: " + escaped(findingMessage(finding));
      auto length = static_cast<int64_t>(removal ? 0 : finding.text.size());
      entry.places.push_back(finding.place);
      entry.links.push_back(
          "#" + repairs->add(finding.targetOffset, length, finding.severity(), tip, entry.id, !removal));
      continue;
    }
    if (finding.occurrences.empty()) {
      entry.places.push_back(finding.place);
      entry.links.push_back(placeLink(view, finding.place, finding, entry.id));
    } else {
      for (const Place& place : finding.occurrences) {
        entry.places.push_back(place);
        entry.links.push_back(placeLink(view, place, finding, entry.id));
      }
    }
    if (!finding.related.wholeFile() && view != nullptr)
      entry.relatedLink = placeLink(view, finding.related, finding, entry.id, relatedPlaceMessage(finding));
  }
}

void FileWriter::collectEdits(const FileReport& repairs, View* view, bool inCopy,
                              std::vector<Entry>& entries) {
  for (const Finding& finding : repairs.findings) {
    Edit edit;
    if (!sourceEditOf(finding, edit)) continue;
    if (view != nullptr && inCopy && finding.targetOffset >= 0)
      edit.link = "#" + view->markId(finding.targetOffset);
    else if (view != nullptr && finding.place.sourceLine > 0)
      edit.link = "#" + view->lineId(finding.place.sourceLine);
    edits_.push_back(std::move(edit));
  }
  std::stable_sort(edits_.begin(), edits_.end(),
                   [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
  std::unordered_map<const Finding*, std::size_t> editOfRepair;
  for (std::size_t k = 0; k < edits_.size(); ++k) {
    edits_[k].id = prefix_ + "-edit" + number(static_cast<int64_t>(k));
    editOfRepair.emplace(edits_[k].repair, k);
  }
  std::vector<const SourceEdit*> changes;
  changes.reserve(edits_.size());
  for (const Edit& edit : edits_) changes.push_back(&edit);
  ResolvingEdits resolving(changes, editText_);
  for (Entry& entry : entries) {
    const Finding& finding = *entry.finding;
    if (isRepair(finding.rule)) {
      // A fix run's repair in the list of findings is one of its edits.
      auto own = editOfRepair.find(&finding);
      if (own != editOfRepair.end()) entry.editId = edits_[own->second].id;
      continue;
    }
    entry.edits = resolving.of(finding);
    for (std::size_t k : entry.edits)
      edits_[k].resolves.emplace_back(
          entry.id, std::string(ruleInfo(finding.rule).id) + " at " + placeWords(finding.place));
  }
}

// Under a finding: the edits that resolve it, in words and as its line
// before and after; a fault of the tags that none resolves says so.
void FileWriter::writeSuggestion(const Entry& entry) {
  const Finding& finding = *entry.finding;
  if (isRepair(finding.rule)) return;
  if (entry.edits.empty()) {
    // A fix run's list of what remains in the copy says what it left.
    if (!isTagFault(finding.rule) || finding.place.wholeFile() || (file_.fixRun && !entry.ofCopy)) return;
    if (!entry.ofCopy) {
      // The repair mends every fault of the tags (a whole-file one aside);
      // the check, reading on, reports some that follow from one before.
      out_ +=
          "<div class=\"sugg\"><p><strong>No edit of its own:</strong> it follows from a fault before it; "
          "the <a href=\"#" +
          prefix_ +
          "-edits\">repair's edits</a> that mend that fault leave a copy "
          "without this one too.</p></div>\n";
      return;
    }
    out_ +=
        "<div class=\"sugg none\"><p><strong>No repair suggested:</strong> the repair leaves this in the "
        "copy as it stands; mend it by hand as the advice above says.</p></div>\n";
    return;
  }
  out_ += "<div class=\"sugg\">\n";
  for (std::size_t k : entry.edits) {
    const Edit& edit = edits_[k];
    std::string words = editWords(editText_, edit, highBit_);
    out_ += std::string("<p><strong>") + (file_.fixRun ? "Repaired:" : "Suggested repair:") +
            "</strong> <a href=\"#" + edit.id + "\">" + words + "</a>.</p>\n";
    out_ += beforeAndAfter(editText_, edit, highBit_);
  }
  out_ += "</div>\n";
}

// The list of the repair's edits, in the order of the source, each linked
// to its place and to the findings it resolves.
void FileWriter::writeEdits() {
  std::string id = prefix_ + "-edits";
  bool fix = file_.fixRun;
  out_ += "<section aria-labelledby=\"" + id + "\"><h3 id=\"" + id + "\">" +
          (fix ? "The edits of the repaired copy" : "The repair a fix run would make") + "</h3>\n";
  if (edits_.empty()) {
    out_ += std::string("<p>") + (fix ? "The repair changed nothing." : "A fix run would change nothing.") +
            "</p></section>\n";
    return;
  }
  int64_t tags = 0;
  for (const Edit& edit : edits_)
    tags += edit.repair->rule != Rule::kRepairAttributesStripped &&
            edit.repair->rule != Rule::kRepairTextEscaped &&
            edit.repair->rule != Rule::kRepairUnknownTagDropped;
  auto count = static_cast<int64_t>(edits_.size());
  out_ += "<p>" + number(count) + (count == 1 ? " edit" : " edits") + ", " + number(tags) +
          (tags == 1 ? " of them inserts or deletes a tag" : " of them insert or delete a tag") +
          (fix ? ". Each is linked to its mark in the repaired copy."
               : ", by the least-change repair "
                 "(--fix). Each is linked to its line.") +
          "</p>\n<ol class=\"edits\">\n";
  for (const Edit& edit : edits_) {
    std::string words = editWords(editText_, edit, highBit_);
    if (!words.empty()) words[0] = static_cast<char>(words[0] - 'a' + 'A');
    out_ += "<li id=\"" + edit.id + "\"><p>" +
            (edit.link.empty() ? words : "<a href=\"" + edit.link + "\">" + words + "</a>");
    if (!edit.resolves.empty()) {
      out_ += "; it resolves ";
      for (std::size_t r = 0; r < edit.resolves.size(); ++r) {
        if (r > 0) out_ += r + 1 == edit.resolves.size() ? " and " : ", ";
        out_ += "<a href=\"#" + edit.resolves[r].first + "\">" + edit.resolves[r].second + "</a>";
      }
    }
    out_ += ".</p>\n" + beforeAndAfter(editText_, edit, highBit_) + "</li>\n";
  }
  out_ += "</ol>\n";
  // Past the listing limit the edits are counted only, as findings are.
  const FileReport& repairs = fix ? file_ : *texts_->suggested;
  int64_t unlisted = 0;
  for (int r = 0; r < kRuleCount; ++r)
    if (isRepair(static_cast<Rule>(r))) unlisted += repairs.notListed[static_cast<std::size_t>(r)];
  if (unlisted > 0)
    out_ += "<p>" + number(unlisted) + (unlisted == 1 ? " more edit is" : " more edits are") +
            " made and not listed here; a fix run with --diff shows them all.</p>\n";
  out_ += "</section>\n";
}

// The findings of one cause: one rule with the same tags.
bool sameCause(const Finding& a, const Finding& b) {
  return a.rule == b.rule && a.tag == b.tag && a.other == b.other && a.text == b.text &&
         a.character == b.character;
}

// What a rule's group says beside its findings: what to do, then what the
// rule means, why, and its example behind a details element.
std::string ruleAdvice(Rule rule) {
  const RuleExplanation& e = ruleExplanation(rule);
  std::string out =
      "<p class=\"fix\"><strong>How to repair:</strong> " + escaped(repairAdvice(rule)) + "</p>\n";
  out += "<details><summary>What this means, why it matters, and an example</summary>\n<p>" +
         escaped(e.meaning) + "</p>\n<p><strong>Why it matters for braille and large print:</strong> " +
         escaped(e.why) + "</p>\n";
  out += "<p><code>" + escaped(exampleCommand(rule)) + "</code> flags this file:</p>\n<pre>" +
         escaped(visibleExample(e.fault)) + "</pre>\n<p>and not this one, where it is repaired:</p>\n<pre>" +
         escaped(visibleExample(e.repair)) + "</pre>\n</details>\n";
  return out;
}

// The places of one entry: the first ones, the rest behind a details
// element.
void FileWriter::writePlaces(const Entry& entry) {
  const Finding& finding = *entry.finding;
  std::size_t count = entry.places.size();
  for (std::size_t p = 0; p < count; ++p) {
    if (p == kFirstPlaces && count > kFirstPlaces + 1)
      out_ += " <details><summary>" + number(static_cast<int64_t>(count - p)) + " more places</summary>";
    else if (p > 0) out_ += ", ";
    std::string words = placeWords(entry.places[p]);
    if (isRepair(finding.rule) && finding.targetOffset >= 0 && !entry.links[p].empty())
      words = "in the repaired copy (source " + words + ")";
    if (entry.links[p].empty()) {
      out_ += words;
    } else {
      out_ += "<a href=\"" + entry.links[p] + "\">" + words + "</a>";
    }
  }
  if (count > kFirstPlaces + 1) out_ += "</details>";
}

void FileWriter::writeEntry(const Entry& entry, bool suggest) {
  const Finding& finding = *entry.finding;
  out_ += "<li id=\"" + entry.id + "\" data-rule=\"" + ruleInfo(finding.rule).id + "\"><span class=\"msg\">" +
          escaped(findingMessage(finding)) + "</span>: ";
  writePlaces(entry);
  if (finding.occurrencesNotListed > 0)
    out_ += "; " + escaped(occurrencesNotListedMessage(finding.occurrencesNotListed));
  if (!finding.related.wholeFile() && !isRepair(finding.rule)) {
    out_ += "; " + escaped(relatedPlaceMessage(finding)) + ": ";
    std::string words = placeWords(finding.related);
    out_ += entry.relatedLink.empty() ? words : "<a href=\"" + entry.relatedLink + "\">" + words + "</a>";
  }
  if (!entry.editId.empty()) out_ += " (<a href=\"#" + entry.editId + "\">the edit, before and after</a>)";
  if (suggesting_ && suggest) writeSuggestion(entry);
  out_ += "</li>\n";
}

void FileWriter::writeList(const FileReport& report, const std::vector<Entry>& entries,
                           const std::string& listId, const char* heading) {
  out_ += "<section aria-labelledby=\"" + listId + "\"><h3 id=\"" + listId + "\">" + heading + "</h3>\n";
  if (report.findings.empty() &&
      std::all_of(report.notListed.begin(), report.notListed.end(), [](int64_t n) { return n == 0; })) {
    out_ += "<p>No findings.</p></section>\n";
    return;
  }
  for (int r = 0; r < kRuleCount; ++r) {
    auto rule = static_cast<Rule>(r);
    std::vector<const Entry*> ofRule;
    for (const Entry& entry : entries)
      if (entry.finding->rule == rule) ofRule.push_back(&entry);
    int64_t notListed = report.notListed[static_cast<std::size_t>(r)];
    if (ofRule.empty() && notListed == 0) continue;
    const RuleInfo& info = ruleInfo(rule);
    std::string groupId = listId + "-" + info.id;
    // Not a landmark of its own: the same rule can head a group in two lists.
    out_ += "<section><h4 id=\"" + groupId + "\"><span class=\"sev " + severityClass(info.severity()) +
            "\">" + severityName(info.severity()) + "</span> " + escaped(info.description) +
            " <span class=\"rule\">[" + info.id + "]</span> (" +
            number(static_cast<int64_t>(ofRule.size()) + notListed) + ")</h4>\n";
    out_ += ruleAdvice(rule);
    // The findings of one cause together, in the order of their first
    // places; a cause of several findings says so in one line, shows its
    // first places, and the rest behind a details element.
    std::vector<bool> done(ofRule.size(), false);
    bool listOpen = false;
    for (std::size_t k = 0; k < ofRule.size(); ++k) {
      if (done[k]) continue;
      std::vector<const Entry*> cause;
      for (std::size_t j = k; j < ofRule.size(); ++j) {
        if (done[j] || !sameCause(*ofRule[j]->finding, *ofRule[k]->finding)) continue;
        cause.push_back(ofRule[j]);
        done[j] = true;
      }
      if (cause.size() == 1) {
        if (!listOpen) out_ += "<ul>\n";
        listOpen = true;
        writeEntry(*cause[0]);
        continue;
      }
      if (listOpen) out_ += "</ul>\n";
      listOpen = false;
      out_ += "<p class=\"cause\">" +
              escaped(causeMessage(*cause[0]->finding, static_cast<int64_t>(cause.size()))) + "</p>\n<ul>\n";
      std::size_t shown = cause.size() > kFirstPlaces + 1 ? kFirstPlaces : cause.size();
      for (std::size_t j = 0; j < shown; ++j) writeEntry(*cause[j], j < kSuggestedPerCause);
      out_ += "</ul>\n";
      if (shown < cause.size()) {
        out_ += "<details><summary>The other " + number(static_cast<int64_t>(cause.size() - shown)) +
                " findings of this cause</summary>\n<ul>\n";
        for (std::size_t j = shown; j < cause.size(); ++j) writeEntry(*cause[j], j < kSuggestedPerCause);
        out_ += "</ul></details>\n";
      }
      if (suggesting_ && cause.size() > kSuggestedPerCause)
        out_ += "<p>A repair is suggested under the first " +
                number(static_cast<int64_t>(kSuggestedPerCause)) + " findings of this cause; <a href=\"#" +
                prefix_ +
                "-edits\">the list of the repair's edits</a> "
                "has those of the others.</p>\n";
    }
    if (notListed > 0) {
      if (!listOpen) out_ += "<ul>\n";
      listOpen = true;
      out_ += "<li>" + escaped(findingsNotListedMessage(notListed)) + "</li>\n";
    }
    if (listOpen) out_ += "</ul>\n";
    out_ += "</section>\n";
  }
  out_ += "</section>\n";
}

void FileWriter::writeTables() {
  const Statistics& s = file_.statistics;
  std::string id = prefix_ + "-stats";
  out_ += "<section aria-labelledby=\"" + id + "\"><h3 id=\"" + id + "\">Character statistics</h3>\n";
  out_ +=
      "<table><caption class=\"sr\">Character statistics</caption><thead><tr><th scope=\"col\">What"
      "</th><th scope=\"col\">Count</th></tr></thead><tbody>\n";
  const std::pair<const char*, int64_t> rows[] = {
      {"Characters", s.characters},
      {"Lines", s.lines},
      {"Characters in the longest line", s.longestLine},
      {"Visible characters inside a paired tag", s.enclosedCharacters},
      {"Visible characters outside paired tags", s.notEnclosedCharacters},
      {"Stray &gt; characters", s.strayGreaterThan},
      {"Stray &amp; characters", s.strayAmpersand},
      {"Unterminated tags", s.unterminatedTags},
  };
  for (const auto& [what, count] : rows)
    out_ += "<tr><th scope=\"row\">" + std::string(what) + "</th><td class=\"num\">" + number(count) +
            "</td></tr>\n";
  for (std::size_t n = 1; n < s.returnRuns.size(); ++n) {
    if (s.returnRuns[n] == 0) continue;
    std::string what = n + 1 == s.returnRuns.size() ? "Runs of 10 or more returns"
                       : n == 1                     ? "Single returns"
                                : "Runs of " + number(static_cast<int64_t>(n)) + " returns";
    out_ += "<tr><th scope=\"row\">" + what + "</th><td class=\"num\">" + number(s.returnRuns[n]) +
            "</td></tr>\n";
  }
  out_ += "</tbody></table></section>\n";

  id = prefix_ + "-census";
  out_ += "<section aria-labelledby=\"" + id + "\"><h3 id=\"" + id + "\">Tag census</h3>\n";
  if (file_.census.empty()) {
    out_ += "<p>No tags.</p></section>\n";
    return;
  }
  out_ +=
      "<table><caption class=\"sr\">Tag census</caption><thead><tr><th scope=\"col\">Tag</th>"
      "<th scope=\"col\">Count</th><th scope=\"col\">Kind</th></tr></thead><tbody>\n";
  for (const CensusEntry& entry : file_.census) {
    out_ += "<tr><td class=\"rule\">" + fromFile(entry.tag) + "</td><td class=\"num\">" +
            number(entry.count) + "</td><td>" +
            (entry.legal ? "ICADD/Texas tag" : "<strong>not an ICADD/Texas tag</strong>") + "</td></tr>\n";
  }
  out_ += "</tbody></table></section>\n";
}

void FileWriter::write() {
  std::string headingId = prefix_ + "-title";
  out_ += "<section aria-labelledby=\"" + headingId + "\"><h2 id=\"" + headingId + "\">" +
          fromFile(file_.name) + "</h2>\n";
  out_ += "<p>" + number(file_.errors) + (file_.errors == 1 ? " error, " : " errors, ") +
          number(file_.warnings) + (file_.warnings == 1 ? " warning, " : " warnings, ") +
          number(file_.notes) + (file_.notes == 1 ? " note" : " notes") +
          (file_.fixRun ? "; a fix run" : "") + ".</p>\n";
  if (!file_.failure.empty()) {
    out_ += "<p><strong>This file was not checked:</strong> " + fromFile(file_.failure) + "</p></section>\n";
    return;
  }
  bool mac = file_.settings.encoding == SourceEncoding::kMac;
  const uint16_t* highBit = mac                                                 ? kMacCharacters
                            : file_.settings.encoding == SourceEncoding::kCp437 ? kPcCharacters
                                                                                : nullptr;
  View source{prefix_ + "-s", {}, mac, highBit, {}};
  View repaired{prefix_ + "-r", {}, mac, highBit, {}};
  bool showSource = texts_ != nullptr && texts_->sourceShown;
  bool showRepaired = texts_ != nullptr && texts_->repairedShown;
  if (showSource) source.text = texts_->source;
  if (showRepaired) repaired.text = texts_->repaired;

  std::vector<Entry> entries;
  collect(file_, showSource ? &source : nullptr, showRepaired ? &repaired : nullptr, prefix_ + "-list",
          entries);
  std::vector<Entry> remainingEntries;
  const FileReport* after = showRepaired ? texts_->remaining : nullptr;
  if (after != nullptr) collect(*after, &repaired, nullptr, prefix_ + "-left", remainingEntries);
  for (Entry& entry : remainingEntries) entry.ofCopy = true;
  // The suggested repairs need the text to show each edit's line in.
  const FileReport* repairs = !showSource ? nullptr : file_.fixRun ? &file_ : texts_->suggested;
  suggesting_ = repairs != nullptr;
  if (suggesting_) {
    editText_ = texts_->source;
    highBit_ = highBit;
    if (file_.fixRun) collectEdits(*repairs, showRepaired ? &repaired : nullptr, showRepaired, entries);
    else collectEdits(*repairs, &source, false, entries);
  }

  writeList(file_, entries, prefix_ + "-list",
            file_.fixRun ? "Findings in the source and repairs" : "Findings");
  if (after != nullptr)
    writeList(*after, remainingEntries, prefix_ + "-left", "Findings that remain in the repaired copy");
  if (suggesting_) writeEdits();

  if (showSource) {
    std::string id = prefix_ + "-source";
    out_ += "<section aria-labelledby=\"" + id + "\"><h3 id=\"" + id + "\">The " +
            (file_.fixRun ? "source" : "document") + " with its findings marked</h3>\n";
    out_ +=
        "<p class=\"sr\">Each marked character is a link to its finding in the list above; its message "
        "follows it.</p>\n";
    source.mergeMarks();
    ViewWriter(source, out_).write();
    out_ += "</section>\n";
  }
  if (showRepaired) {
    std::string id = prefix_ + "-repaired";
    out_ += "<section aria-labelledby=\"" + id + "\"><h3 id=\"" + id +
            "\">The repaired copy with each repair "
            "marked</h3>\n";
    out_ += std::string("<p>As the fix wrote it") +
            (file_.settings.leastRepair ? "" : ", before the clean-up of empty tags") +
            ". Inserted text is marked; scissors "
            "(\xe2\x9c\x82) mark where removed text stood.</p>\n";
    repaired.mergeMarks();
    ViewWriter(repaired, out_).write();
    out_ += "</section>\n";
  }
  writeTables();
  out_ += "</section>\n";
}

std::string optionsText(const FileReport& file) {
  const RunSettings& s = file.settings;
  std::string text;
  auto add = [&text](bool on, const std::string& words) {
    if (!on) return;
    if (!text.empty()) text += ", ";
    text += words;
  };
  add(file.fixRun, "/f a repaired copy");
  add(s.globalReplace, "/g global replace");
  add(s.softReturns, "/c soft returns");
  add(s.keepAttributes, "/a keep attributes");
  add(s.insertParagraphs, "/p insert paragraphs");
  add(s.encoding == SourceEncoding::kMac, "/m Macintosh characters");
  add(s.encoding == SourceEncoding::kCp437, "/h PC characters");
  add(decodesSource(s.encoding), std::string("read as ") + sourceEncodingName(s.encoding));
  return text.empty() ? "none" : text;
}

}  // namespace

void renderHtml(const ReportDocument& document, const std::vector<HtmlTexts>& texts, OutputStream& out) {
  std::string page;
  std::string title = "icaddlint report";
  if (document.files.size() == 1) title += ": " + fromFile(document.files[0].name);
  // The generator mark tells a later run that the file is a report it may
  // write over.
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"" +
      escaped(document.toolName) + " " + escaped(document.toolVersion) +
      "\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title + "</title>\n<style>" + kPageStyle + "</style>\n<style id=\"report-style\">" + kReportStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n";
  int64_t errors = 0, warnings = 0, notes = 0;
  for (const FileReport& file : document.files) {
    errors += file.errors;
    warnings += file.warnings;
    notes += file.notes;
  }
  page += "<p>" + escaped(document.toolName) + " " + escaped(document.toolVersion) + ". ";
  if (!document.files.empty()) page += "Options: " + optionsText(document.files[0]) + ". ";
  page += "In all: " + number(errors) + (errors == 1 ? " error, " : " errors, ") + number(warnings) +
          (warnings == 1 ? " warning, " : " warnings, ") + number(notes) +
          (notes == 1 ? " note." : " notes.") + "</p>\n<nav aria-label=\"Contents\"><ul>\n";
  for (std::size_t i = 0; i < document.files.size(); ++i) {
    std::string prefix = "f" + number(static_cast<int64_t>(i) + 1);
    const FileReport& file = document.files[i];
    const HtmlTexts* text = i < texts.size() ? &texts[i] : nullptr;
    page += "<li><a href=\"#" + prefix + "-title\">" + fromFile(file.name) + "</a>: <a href=\"#" + prefix +
            "-list\">findings</a>";
    if (text != nullptr && text->sourceShown)
      page += ", <a href=\"#" + prefix + "-source\">" + (file.fixRun ? "source" : "document") + "</a>";
    if (text != nullptr && text->repairedShown)
      page += ", <a href=\"#" + prefix + "-repaired\">repaired copy</a>";
    if (text != nullptr && text->sourceShown && (file.fixRun || text->suggested != nullptr))
      page += ", <a href=\"#" + prefix + "-edits\">" + (file.fixRun ? "edits" : "suggested repair") + "</a>";
    page += ", <a href=\"#" + prefix + "-stats\">statistics</a>, <a href=\"#" + prefix +
            "-census\">tag census</a></li>\n";
  }
  page += "</ul></nav>\n</header>\n<main class=\"report\">\n";
  out.write(page);
  for (std::size_t i = 0; i < document.files.size(); ++i) {
    std::string section;
    FileWriter(document.files[i], i < texts.size() ? &texts[i] : nullptr, static_cast<int>(i) + 1, section)
        .write();
    out.write(section);
  }
  // The page has no script: a browser opens a closed details element that
  // holds the target of a link followed.
  out.write(
      "</main>\n<footer><p>Made by icaddlint. The page needs no network and keeps nothing.</p></footer>\n"
      "</body>\n</html>\n");
}

}  // namespace icaddlint
