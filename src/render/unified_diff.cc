#include "render/unified_diff.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/output_stream.h"
#include "render/text.h"

namespace icaddlint {
namespace {

using Index = std::ptrdiff_t;

constexpr Index kContext = 3;

// A text cut after each line feed. A line keeps its line feed and any
// carriage return before it; the last line may have no line feed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
      starts_.push_back(at + 1);
    if (starts_.back() != text.size()) starts_.push_back(text.size());
  }
  Index count() const { return static_cast<Index>(starts_.size()) - 1; }
  std::string_view operator[](Index i) const { return text_.substr(starts_[i], starts_[i + 1] - starts_[i]); }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // count() + 1 entries, the last the text's size
};

// Numbers lines so that two lines get the same number exactly when their
// bytes are equal: the search compares numbers, never bytes.
class LineNumbering {
 public:
  std::size_t number(std::string_view line) {
    std::size_t hash = std::hash<std::string_view>{}(line);
    if (2 * (members_.size() + 1) > slots_.size()) grow();
    std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      std::size_t held = slots_[slot];
      if (held == 0) {
        members_.push_back({line, hash});
        slots_[slot] = members_.size();
        return members_.size() - 1;
      }
      const Member& member = members_[held - 1];
      if (member.hash == hash && member.line == line) return held - 1;
    }
  }
  std::size_t size() const { return members_.size(); }

 private:
  struct Member {
    std::string_view line;
    std::size_t hash;
  };

  void grow() {
    std::vector<std::size_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t held : old) {
      if (held == 0) continue;
      std::size_t slot = members_[held - 1].hash & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = held;
    }
  }

  std::vector<std::size_t> slots_;  // member number + 1, or 0 when free
  std::vector<Member> members_;
};

// Marks for one text which of its lines are changed: deleted from the
// source or inserted in the target. A zero before the first line and after
// the last spares the scans below their bounds checks.
class ChangeMarks {
 public:
  explicit ChangeMarks(Index lines) : marks_(static_cast<std::size_t>(lines) + 2, 0) {}
  char& operator[](Index i) { return marks_[i + 1]; }
  char operator[](Index i) const { return marks_[i + 1]; }

 private:
  std::vector<char> marks_;
};

// One side of the comparison: a text's line numbers, the lines that take
// part in the search (those whose number occurs in the other text too) and
// where those are in the text.
struct Side {
  std::vector<std::size_t> numbers;
  std::vector<std::size_t> searched;
  std::vector<Index> lineOf;
  ChangeMarks changed{0};
};

// Myers' search for a shortest edit script in linear space: the furthest
// points reached from both corners meet in the middle of an optimal path,
// which splits the problem in two. Ties go to a deletion before an
// insertion, and the forward search is tried first, as in GNU diff, so that
// the hunks come out the same.
//
// A search that takes more rounds than the limit (4096, or about twice the
// square root of the lines where that is more) gives up on the shortest
// script and splits where it got furthest: past that the time would grow as
// the square of the file, and a script so long is not read line by line.
class EditSearch {
 public:
  EditSearch(Side& source, Side& target)
      : x_(source.searched), y_(target.searched), source_(source), target_(target) {
    std::size_t diagonals = x_.size() + y_.size() + 3;
    forward_.assign(diagonals, 0);
    backward_.assign(diagonals, 0);
    diagonalOffset_ = static_cast<Index>(y_.size()) + 1;
    for (std::size_t quarter = diagonals; quarter != 0; quarter >>= 2) roundLimit_ *= 2;
    roundLimit_ = std::max(roundLimit_, kLeastRoundLimit);
  }

  void run() {
    // The boxes still to compare, worked through without recursion: a split
    // that gave up may leave almost all of a box on one side.
    std::vector<Box> boxes{{0, static_cast<Index>(x_.size()), 0, static_cast<Index>(y_.size()), false}};
    while (!boxes.empty()) {
      Box box = boxes.back();
      boxes.pop_back();
      compare(box, boxes);
    }
  }

 private:
  // The part of the edit graph between source lines [xLow, xHigh) and
  // target lines [yLow, yHigh). `exact` when its shortest script is known to
  // be found within the round limit.
  struct Box {
    Index xLow, xHigh, yLow, yHigh;
    bool exact;
  };
  struct Split {
    Index x, y;
    bool lowExact, highExact;
  };

  static constexpr Index kLeastRoundLimit = 4096;

  Index& forward(Index diagonal) { return forward_[diagonal + diagonalOffset_]; }
  Index& backward(Index diagonal) { return backward_[diagonal + diagonalOffset_]; }
  bool same(Index xi, Index yi) const { return x_[xi] == y_[yi]; }

  void compare(Box box, std::vector<Box>& boxes) {
    auto& [xLow, xHigh, yLow, yHigh, exact] = box;
    while (xLow < xHigh && yLow < yHigh && same(xLow, yLow)) ++xLow, ++yLow;
    while (xLow < xHigh && yLow < yHigh && same(xHigh - 1, yHigh - 1)) --xHigh, --yHigh;
    if (xLow == xHigh) {
      for (Index yi = yLow; yi < yHigh; ++yi) target_.changed[target_.lineOf[yi]] = 1;
    } else if (yLow == yHigh) {
      for (Index xi = xLow; xi < xHigh; ++xi) source_.changed[source_.lineOf[xi]] = 1;
    } else {
      Split split = middle(box);
      boxes.push_back({split.x, xHigh, split.y, yHigh, split.highExact});
      boxes.push_back({xLow, split.x, yLow, split.y, split.lowExact});
    }
  }

  // A point on a shortest path through the box, its first and last lines
  // known to differ. Diagonal k holds the points with x - y == k; forward
  // holds the furthest x reached on each diagonal from the top left corner,
  // backward the least x reached from the bottom right.
  Split middle(const Box& box) {
    const auto [xLow, xHigh, yLow, yHigh, exact] = box;
    const Index lowest = xLow - yHigh;
    const Index highest = xHigh - yLow;
    const Index forwardCentre = xLow - yLow;
    const Index backwardCentre = xHigh - yHigh;
    const bool odd = ((forwardCentre - backwardCentre) & 1) != 0;
    Index forwardLow = forwardCentre, forwardHigh = forwardCentre;
    Index backwardLow = backwardCentre, backwardHigh = backwardCentre;
    forward(forwardCentre) = xLow;
    backward(backwardCentre) = xHigh;
    for (Index round = 1;; ++round) {
      // Each round widens the band of diagonals by one on either side; the
      // one beyond is set so that the step from it never wins.
      if (forwardLow > lowest) {
        forward(--forwardLow - 1) = -1;
      } else {
        ++forwardLow;
      }
      if (forwardHigh < highest) {
        forward(++forwardHigh + 1) = -1;
      } else {
        --forwardHigh;
      }
      for (Index k = forwardHigh; k >= forwardLow; k -= 2) {
        Index fromBelow = forward(k - 1), fromAbove = forward(k + 1);
        Index xi = fromBelow >= fromAbove ? fromBelow + 1 : fromAbove;
        Index yi = xi - k;
        while (xi < xHigh && yi < yHigh && same(xi, yi)) ++xi, ++yi;
        forward(k) = xi;
        if (odd && backwardLow <= k && k <= backwardHigh && backward(k) <= xi) return {xi, yi, true, true};
      }

      constexpr Index kNever = PTRDIFF_MAX;
      if (backwardLow > lowest) {
        backward(--backwardLow - 1) = kNever;
      } else {
        ++backwardLow;
      }
      if (backwardHigh < highest) {
        backward(++backwardHigh + 1) = kNever;
      } else {
        --backwardHigh;
      }
      for (Index k = backwardHigh; k >= backwardLow; k -= 2) {
        Index fromBelow = backward(k - 1), fromAbove = backward(k + 1);
        Index xi = fromBelow < fromAbove ? fromBelow : fromAbove - 1;
        Index yi = xi - k;
        while (xi > xLow && yi > yLow && same(xi - 1, yi - 1)) --xi, --yi;
        backward(k) = xi;
        if (!odd && forwardLow <= k && k <= forwardHigh && xi <= forward(k)) return {xi, yi, true, true};
      }

      if (!exact && round >= roundLimit_) {
        return furthest(box, forwardLow, forwardHigh, backwardLow, backwardHigh);
      }
    }
  }

  // Where a search that gave up splits the box: at the point either search
  // has come furthest to, counted in lines of both texts, kept inside the
  // box. The side that search covered has its shortest script found.
  Split furthest(const Box& box, Index forwardLow, Index forwardHigh, Index backwardLow, Index backwardHigh) {
    Split ahead{0, 0, true, false};
    Index aheadReach = -1;
    for (Index k = forwardHigh; k >= forwardLow; k -= 2) {
      Index xi = std::min(forward(k), box.xHigh);
      Index yi = xi - k;
      if (yi > box.yHigh) yi = box.yHigh, xi = yi + k;
      if (xi + yi > aheadReach) aheadReach = xi + yi, ahead.x = xi, ahead.y = yi;
    }
    Split behind{0, 0, false, true};
    Index behindReach = PTRDIFF_MAX;
    for (Index k = backwardHigh; k >= backwardLow; k -= 2) {
      Index xi = std::max(backward(k), box.xLow);
      Index yi = xi - k;
      if (yi < box.yLow) yi = box.yLow, xi = yi + k;
      if (xi + yi < behindReach) behindReach = xi + yi, behind.x = xi, behind.y = yi;
    }
    bool forwardGotFurther = (box.xHigh + box.yHigh) - behindReach < aheadReach - (box.xLow + box.yLow);
    return forwardGotFurther ? ahead : behind;
  }

  const std::vector<std::size_t>& x_;
  const std::vector<std::size_t>& y_;
  Side& source_;
  Side& target_;
  std::vector<Index> forward_;
  std::vector<Index> backward_;
  Index diagonalOffset_ = 0;
  Index roundLimit_ = 1;
};

// A run of changed lines among equal lines can often sit in more than one
// place: of "a a" made "a", either line may be the one deleted. Each run is
// slid up and down over equal lines so that it joins neighbouring runs where
// it can, then left as far down as it goes, or at the last place where it
// lines up with a change in the other text, so that a deletion and its
// replacement stay together. GNU diff places them so too.
void slideRuns(Side& side, const Side& other) {
  ChangeMarks& changed = side.changed;
  const ChangeMarks& otherChanged = other.changed;
  const Index end = static_cast<Index>(side.numbers.size());
  auto same = [&side](Index a, Index b) { return side.numbers[a] == side.numbers[b]; };
  // Through every step, lines before `at` here and before `there` in the
  // other text pair off once the changed ones are left out.
  Index at = 0;
  Index there = 0;
  auto stepThereBack = [&] {
    do --there;
    while (otherChanged[there]);
  };
  for (;;) {
    while (at < end && !changed[at]) {
      while (otherChanged[there]) ++there;
      ++there;
      ++at;
    }
    if (at == end) return;
    Index start = at;
    while (changed[at]) ++at;
    while (otherChanged[there]) ++there;

    Index aligned = end;  // where the run's end last lined up with a change there
    Index length;
    do {
      length = at - start;
      while (start > 0 && same(start - 1, at - 1)) {
        changed[--start] = 1;
        changed[--at] = 0;
        while (changed[start - 1]) --start;
        stepThereBack();
      }
      aligned = otherChanged[there - 1] ? at : end;
      while (at != end && same(start, at)) {
        changed[start++] = 0;
        changed[at++] = 1;
        while (changed[at]) ++at;
        for (++there; otherChanged[there]; ++there) aligned = at;
      }
    } while (length != at - start);

    while (aligned < at) {
      changed[--start] = 1;
      changed[--at] = 0;
      stepThereBack();
    }
  }
}

// A place where the texts differ: `deleted` source lines from `sourceLine`
// give way to `inserted` target lines from `targetLine`.
struct Change {
  Index sourceLine;
  Index targetLine;
  Index deleted;
  Index inserted;
};

std::vector<Change> changesOf(const Side& source, const Side& target) {
  std::vector<Change> changes;
  const Index sourceEnd = static_cast<Index>(source.numbers.size());
  const Index targetEnd = static_cast<Index>(target.numbers.size());
  Index s = 0, t = 0;
  while (s < sourceEnd || t < targetEnd) {
    if (source.changed[s] || target.changed[t]) {
      Change change{s, t, 0, 0};
      while (source.changed[s]) ++s;
      while (target.changed[t]) ++t;
      change.deleted = s - change.sourceLine;
      change.inserted = t - change.targetLine;
      changes.push_back(change);
    }
    ++s;
    ++t;
  }
  return changes;
}

class DiffWriter {
 public:
  DiffWriter(const Lines& source, const Lines& target, OutputStream& out)
      : source_(source), target_(target), out_(out) {}

  void header(std::string_view sourceLabel, std::string_view targetLabel) {
    out_.write("--- ");
    out_.write(sourceLabel);
    out_.write("\n+++ ");
    out_.write(targetLabel);
    out_.put('\n');
  }

  // The changes from first up to last, with their context, as one hunk.
  void hunk(const Change* first, const Change* last) {
    Index sourceFrom = std::max<Index>(0, first->sourceLine - kContext);
    Index targetFrom = first->targetLine - (first->sourceLine - sourceFrom);
    Index sourceTo = std::min(source_.count(), last->sourceLine + last->deleted + kContext);
    Index targetTo = last->targetLine + last->inserted + (sourceTo - last->sourceLine - last->deleted);
    out_.write("@@ -");
    range(sourceFrom, sourceTo - sourceFrom);
    out_.write(" +");
    range(targetFrom, targetTo - targetFrom);
    out_.write(" @@\n");
    Index s = sourceFrom;
    for (const Change* change = first; change <= last; ++change) {
      for (; s < change->sourceLine; ++s) line(' ', source_[s]);
      for (Index i = 0; i < change->deleted; ++i) line('-', source_[s + i]);
      for (Index i = 0; i < change->inserted; ++i) line('+', target_[change->targetLine + i]);
      s += change->deleted;
    }
    for (; s < sourceTo; ++s) line(' ', source_[s]);
  }

 private:
  // Lines from `from` (counted from 0) on, as diff numbers them: an empty
  // range by the line before it.
  void range(Index from, Index count) {
    number(count == 0 ? from : from + 1);
    if (count != 1) {
      out_.put(',');
      number(count);
    }
  }

  void number(Index value) {
    char digits[24];  // room for any value, so the conversion cannot fail
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  void line(char mark, std::string_view text) {
    out_.put(mark);
    out_.write(text);
    if (text.empty() || text.back() != '\n') out_.write("\n\\ No newline at end of file\n");
  }

  const Lines& source_;
  const Lines& target_;
  OutputStream& out_;
};

// Lines that occur in one text only are changed whatever the search finds.
// Left in, they make the search quadratic (a file whose every line end
// differs takes as long as the square of its length); left out, the script
// is as short, but among equally short ones the search may settle on
// another than GNU diff --minimal does. So they are left out only when the
// search with them would be long.
bool leaveOutUnmatched(Index unmatched, Index lines) {
  constexpr Index kLongSearch = Index{1} << 24;
  return unmatched > 0 && unmatched > kLongSearch / lines;
}

// The changes that turn source into target: the fewest there are, unless
// the search reached its limit.
std::vector<Change> findChanges(const Lines& source, const Lines& target) {
  // Lines equal at the start and at the end take no part, but for the
  // context's width next to the rest: a run of changes may slide into that
  // much of them, as far as in GNU diff.
  const Index shorter = std::min(source.count(), target.count());
  Index prefix = 0;
  while (prefix < shorter && source[prefix] == target[prefix]) ++prefix;
  Index suffix = 0;
  while (suffix < shorter - prefix &&
         source[source.count() - 1 - suffix] == target[target.count() - 1 - suffix])
    ++suffix;
  const Index skippedAtStart = std::max<Index>(0, prefix - kContext);
  const Index skippedAtEnd = std::max<Index>(0, suffix - kContext);

  const Lines* texts[2] = {&source, &target};
  Side sides[2];
  std::vector<unsigned char> occursIn;  // by line number: 1 in the source, 2 in the target
  {
    LineNumbering numbering;
    for (int i = 0; i < 2; ++i) {
      const Lines& lines = *texts[i];
      Index count = lines.count() - skippedAtStart - skippedAtEnd;
      sides[i].numbers.reserve(static_cast<std::size_t>(count));
      for (Index line = 0; line < count; ++line)
        sides[i].numbers.push_back(numbering.number(lines[skippedAtStart + line]));
      sides[i].changed = ChangeMarks(count);
    }
    occursIn.assign(numbering.size(), 0);
  }
  Index unmatched = 0;
  for (int i = 0; i < 2; ++i)
    for (std::size_t number : sides[i].numbers) occursIn[number] |= static_cast<unsigned char>(1 << i);
  for (const Side& side : sides)
    for (std::size_t number : side.numbers) unmatched += occursIn[number] != 3;
  const bool leaveOut =
      leaveOutUnmatched(unmatched, static_cast<Index>(sides[0].numbers.size() + sides[1].numbers.size()));
  for (Side& side : sides) {
    for (Index line = 0; line < static_cast<Index>(side.numbers.size()); ++line) {
      std::size_t number = side.numbers[line];
      if (leaveOut && occursIn[number] != 3) {
        side.changed[line] = 1;
      } else {
        side.searched.push_back(number);
        side.lineOf.push_back(line);
      }
    }
  }
  occursIn = {};

  EditSearch(sides[0], sides[1]).run();
  for (Side& side : sides) {
    side.searched = {};
    side.lineOf = {};
  }
  slideRuns(sides[0], sides[1]);
  slideRuns(sides[1], sides[0]);
  std::vector<Change> changes = changesOf(sides[0], sides[1]);
  for (Change& change : changes) {
    change.sourceLine += skippedAtStart;
    change.targetLine += skippedAtStart;
  }
  return changes;
}

}  // namespace

bool writeUnifiedDiff(std::string_view source, std::string_view target, std::string_view sourceLabel,
                      std::string_view targetLabel, OutputStream& out) {
  if (source == target) return false;
  const Lines sourceLines(source);
  const Lines targetLines(target);
  const std::vector<Change> changes = findChanges(sourceLines, targetLines);

  const bool dosLineEnds = out.dosLineEnds();
  out.setDosLineEnds(false);
  DiffWriter writer(sourceLines, targetLines, out);
  writer.header(sourceLabel, targetLabel);
  // Changes with no more than twice the context between them share a hunk.
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].sourceLine - (changes[last].sourceLine + changes[last].deleted) <= 2 * kContext)
      ++last;
    writer.hunk(&changes[first], &changes[last]);
    first = last + 1;
  }
  out.setDosLineEnds(dosLineEnds);
  return true;
}

std::string unifiedDiff(std::string_view source, std::string_view target, std::string_view sourceLabel,
                        std::string_view targetLabel) {
  StringOutputStream out(false);
  writeUnifiedDiff(source, target, sourceLabel, targetLabel, out);
  return out.contents();
}

std::string diffFileLabel(std::string_view name) {
  // The escapes of the messages' names are C escapes too. patch drops a
  // blank at the end of a name it reads unquoted.
  std::string printable = printableName(name);
  bool plain = printable == name && name.find('"') == std::string_view::npos &&
               (name.empty() || (name.front() != ' ' && name.back() != ' '));
  if (plain) return std::string(name) + '\t';
  std::string label = "\"";
  for (char c : printable) {
    if (c == '"') label += '\\';
    label += c;
  }
  return label + "\"\t";
}

}  // namespace icaddlint
