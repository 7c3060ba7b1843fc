#include "scan/first_pass.h"

#include <algorithm>
#include <span>

#include "encoding/utf8_lead.h"
#include "scan/plain_run.h"

namespace icaddlint {

namespace {

// In a fix run a plain run goes to the target as it is scanned, in pieces
// that fit the target's buffer, after what the text path inserts first.
PlainRun copyPlainRun(Repairer& repair, const Place& first, const unsigned char* begin,
                      const unsigned char* end) {
  repair.prepareForPrintable(first);
  OutputStream& target = repair.target();
  PlainRun plain{begin, 0};
  for (;;) {
    std::span<char> space = target.freeSpace();
    const unsigned char* pieceEnd =
        plain.end + std::min(static_cast<std::size_t>(end - plain.end), space.size());
    PlainRun piece = scanPlainRun(plain.end, pieceEnd, space.data());
    target.takeFilled(static_cast<std::size_t>(piece.end - plain.end));
    plain = {piece.end, plain.blanks + piece.blanks};
    if (piece.end != pieceEnd || pieceEnd == end) return plain;
  }
}

// In a check run a plain run goes on over two kinds of special bytes that
// need no more than counting: an "&" that neither a blank (an error of its
// own) nor a "#" (which may begin a reference the reader notes) follows,
// and, read as bytes, a well-formed character of two bytes of UTF-8, whose
// bytes' own counts are kept as they are met. Text of today's files holds
// them every few words: they would otherwise end the run each time.
PlainRun scanCheckedRun(PassContext& run, const unsigned char* begin, const unsigned char* end) {
  PlainRun plain = scanTextRun(begin, end);
  if (end - plain.end < 2 || !isTwoByteLead(*plain.end)) return plain;
  if (run.occurrences != nullptr || !run.reader.takesPairsInBulk()) return plain;
  // From the first pair on, the pairs of bytes met before are counted by the
  // scan itself; one with a byte not met yet is taken here, where its first
  // place is noted.
  HighPairs pairs{run.stats.characterCounts(), 0};
  for (;;) {
    const unsigned char* p = plain.end;
    if (end - p < 2 || !isTwoByteLead(*p) || !isContinuationByte(p[1])) break;
    run.reader.pairTakenInBulk(p);
    const int64_t position = run.scan.position + (p - begin) + 1;
    const int64_t index = position + run.scan.skipped;
    run.stats.gatherHighInRun(p[0], run.scan.line, position, index);
    run.stats.gatherHighInRun(p[1], run.scan.line, position + 1, index + 1);
    PlainRun piece = scanTextRun(p + 2, end, &pairs);
    plain = {piece.end, plain.blanks + piece.blanks};
  }
  run.reader.pairsTakenInBulk(pairs.taken);
  return plain;
}

// Blanks and visible characters outside a tag change the state alike: the
// statistics only count them and the target receives them as they are,
// after whatever the text path inserts before the first of them. They are
// taken together from what the reader has read ahead.
void takePlainRun(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.plainBufferEnd();
  if (begin == end) return;
  PlainRun plain{begin, 0};
  if (run.repair != nullptr) {
    if (isSpecialByte(*begin)) return;
    plain = copyPlainRun(*run.repair, run.scan.place(1), begin, end);
  } else {
    if (isSpecialByte(*begin) && *begin != '&' && !isTwoByteLead(*begin)) return;
    plain = scanCheckedRun(run, begin, end);
    if (plain.end == begin) return;
  }
  auto length = static_cast<int32_t>(plain.end - begin);
  if (run.repair != nullptr && length > plain.blanks) run.repair->wroteText();
  run.reader.consume(plain.end);
  run.scan.position += length;
  run.scan.current = plain.end[-1];
  run.stats.gatherPlainRun(length - plain.blanks, run.openTags.anyTagOpen(), plain.end[-1]);
}

// Inside a tag, the characters of its name that are neither blank nor
// special are only collected; they are taken together, short of the length
// at which a tag is given up, so that the limit is still met one at a time.
void takeTagRun(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  std::size_t room = static_cast<std::size_t>(TagReader::kTagBufferLimit - 1 - run.tags.tagLength());
  const unsigned char* end =
      begin + std::min(room, static_cast<std::size_t>(run.reader.plainBufferEnd() - begin));
  const unsigned char* p = begin;
  while (p != end && !kNameEnds[*p]) ++p;
  if (p == begin) return;
  run.reader.consume(p);
  run.tags.addPlainCharacters(begin, p, run.fixing());
  run.scan.position += p - begin;
  run.scan.current = p[-1];
  run.stats.gatherTagRun(p[-1]);
}

// The tag text is complete and recognised: counted and handled.
void finishTag(PassContext& run, TagCode code) {
  run.scan.insideTag = false;
  run.census.add(code);
  if (run.occurrences != nullptr && isUnknownCode(code))
    run.occurrences->note(Rule::kUnknownTag, code, run.scan.place());
  run.tags.settleAttributeStart();
  run.patterns.handleTag(code);
}

// finishTag for the walk of a check run, which notes no occurrence: the
// outcomes' type is known, so that the rules of a tag that keeps the
// patterns make no call through the outcomes' interface.
inline __attribute__((always_inline)) void finishCheckedTag(PassContext& run, TagCode code) {
  run.scan.insideTag = false;
  run.census.add(code);
  run.tags.settleAttributeStart();
  run.patterns.handleTagWith(code, *run.check);
}

void completeTag(PassContext& run) { finishTag(run, run.tags.lookUpTagCode(run.openTags.topOpenTag())); }

// Adds c to the tag being collected; a completed tag is recognised, counted
// and handled. Gives back the character the pass goes on with.
int followTagPath(PassContext& run, int c) {
  c = run.tags.addTagCharacter(c, run.reader, run.fixing());
  run.scan.skipped += run.tags.lastSkip();
  run.scan.current = c;
  if (c == '>') completeTag(run);
  return c;
}

// A tag that has grown to the limit without its '>' is given up.
void checkOverflow(PassContext& run) {
  if (run.tags.tagLength() != TagReader::kTagBufferLimit) return;
  Finding finding{Rule::kUnterminatedTag};
  const int* text = run.tags.tagBuffer();
  for (int i = 0; i < TagReader::kTagBufferLimit; ++i) finding.text += static_cast<char>(text[i]);
  finding.place = run.scan.place();
  run.findings.add(finding);
  run.stats.countOverlongTag();
  if (run.repair != nullptr) run.repair->tagGivenUp();
  run.scan.insideTag = false;
}

// Every step of the pass for one character; gives back the character as
// the statistics saw it.
int takeCharacter(PassContext& run, int c) {
  ScanState& scan = run.scan;
  scan.current = c;
  ++scan.position;
  if (c == '>' && !scan.insideTag) run.stats.countStrayClose(scan.position, scan.line, scan.index());
  if (c == '\n') ++scan.line;
  if (c == '<') {
    scan.insideTag = true;
    scan.tagStart = scan.position;
    scan.tagStartIndex = scan.index();
    run.tags.startTagText();
  }
  if (!scan.insideTag) {
    if (run.repair != nullptr) run.repair->followTextPath(c);
  } else {
    c = followTagPath(run, c);
    checkOverflow(run);
  }
  run.stats.gather(c, scan.insideTag, run.openTags.anyTagOpen(), scan.line, scan.position, scan.index());
  return c;
}

// Whether the bytes after a character may be taken as a plain run: outside
// a tag, and not a blank after an "&", which is an error of its own (an
// entity's name, though, is taken as a run).
bool plainRunMayFollow(const PassContext& run, int c) {
  if (run.scan.insideTag) return false;
  if (c != '&') return true;
  const unsigned char* next = run.reader.buffered();
  return next != run.reader.plainBufferEnd() && *next != ' ';
}

// Most tags are a '<', a name of plain characters and a '>' within what the
// reader has read ahead: such a tag is taken whole. Of its characters only
// the '>' that completes it is seen by the statistics, as it is the only one
// they would do anything with.
bool takeSimpleTag(PassContext& run) {
  const unsigned char* begin = run.reader.buffered();
  const unsigned char* end = run.reader.plainBufferEnd();
  const unsigned char* p = simpleTagEnd(begin, end, TagReader::kTagBufferLimit - 1);
  if (p == nullptr) return false;
  run.reader.consume(p);
  run.scan.tagStart = run.scan.position + 1;
  run.scan.tagStartIndex = run.scan.index() + 1;
  run.scan.position += p - begin;
  run.scan.current = '>';
  run.tags.startTagText();
  finishTag(run, run.tags.takeWholeTag(begin, p, end, run.fixing(), run.openTags.topOpenTag()));
  run.stats.gather('>', false, run.openTags.anyTagOpen(), run.scan.line, run.scan.position, run.scan.index());
  return true;
}

// The walk over the marks of a check run: the window the reader has read
// ahead is classified a block of 64 bytes at a time (simd::BlockMarks), and
// the walk goes from special byte to special byte through the masks, never
// back to the bytes between them: the plain text, the line ends, the "&" of
// an entity, the characters of two bytes met before and the tags of a plain
// name are taken inside it. It stops before anything else (an attribute, a
// control character, a "&" the reader notes, a stray ">"), which the
// character path takes.
class MarkWalk {
 public:
  explicit MarkWalk(PassContext& run)
      : run_(run), scan_(run.scan), reader_(run.reader), counts_(run.stats.characterCounts()) {}

  void walk();

 private:
  static constexpr std::size_t kBlocks = 16;  // classified at once: 1 KiB
  static constexpr uint64_t kAll = ~uint64_t{0};

  // Bits set, without the processor's own count, which the passes cannot
  // assume.
  static int64_t countBits(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int64_t>((x * 0x0101010101010101ull) >> 56);
  }
  // The end of the tag of a plain name whose "<" is bit at of the block,
  // past its ">", or null where no such tag begins there.
  const unsigned char* simpleTagAt(const unsigned char* q, std::size_t block, unsigned at) const;
  // The plain run ends at q, in the block from blockBase: counted, as
  // takePlainRun counts it.
  inline __attribute__((always_inline)) void endRun(const unsigned char* q, const unsigned char* blockBase,
                                                    uint64_t blank);
  void takeLineEnd(const unsigned char* q, int c);
  // The plain run that ends at q, in the block from blockBase, and the tag
  // of a plain name from q to tagEnd: the counts of both moved at once.
  inline __attribute__((always_inline)) void takeRunAndTag(const unsigned char* q,
                                                           const unsigned char* tagEnd,
                                                           const unsigned char* blockBase, uint64_t blank);
  // A character of two bytes at q: its bytes counted, as scanCheckedRun does.
  void takePair(const unsigned char* q);
  // A character of two bytes at q in decoded text the reader passes whole:
  // the run counts it as its entity, of characters that are all visible
  // and that the statistics only count. False for any other byte above
  // ASCII, which the character path takes.
  bool takeWholePair(const unsigned char* q) {
    const unsigned key = unsigned{q[0]} << 8 | q[1];
    if (key != lastPair_) {
      if (!isTwoByteLead(q[0]) || end_ - q < 2 || !isContinuationByte(q[1])) return false;
      const auto length = static_cast<int64_t>(reader_.pairTextLength(q));
      if (length == 0) return false;
      lastPair_ = key;
      lastPairExtra_ = length - 2;
    }
    runExtra_ += lastPairExtra_;
    ++wholePairs_;
    return true;
  }

  PassContext& run_;
  ScanState& scan_;
  CharReader& reader_;
  int64_t* const counts_;
  const unsigned char* end_ = nullptr;
  const unsigned char* base_ = nullptr;  // the first byte of the blocks classified
  std::size_t blocks_ = 0;
  simd::BlockMarks marks_[kBlocks];
  // The plain run being taken, from runStart_; the blanks before blanksFrom_
  // are counted in runBlanks_.
  const unsigned char* runStart_ = nullptr;
  const unsigned char* blanksFrom_ = nullptr;
  int64_t runBlanks_ = 0;
  int64_t pairsTaken_ = 0;
  // Of the pairs passed whole: the characters their entities add to the
  // run being taken, the pairs passed, and the last pair's bytes and added
  // characters.
  int64_t runExtra_ = 0;
  int64_t wholePairs_ = 0;
  unsigned lastPair_ = 0;
  int64_t lastPairExtra_ = 0;
};

const unsigned char* MarkWalk::simpleTagAt(const unsigned char* q, std::size_t block, unsigned at) const {
  // The name ends at the first special byte or blank after the "<", which
  // must be its ">", within the tag-length limit.
  constexpr std::ptrdiff_t kLongest = TagReader::kTagBufferLimit - 1;
  uint64_t ends = at == 63 ? 0 : (marks_[block].special | marks_[block].blank) & (kAll << (at + 1));
  const unsigned char* blockBase = base_ + block * simd::kMarkBlock;
  if (ends == 0 && block + 1 < blocks_) {
    ++block;
    blockBase += simd::kMarkBlock;
    ends = marks_[block].special | marks_[block].blank;
  }
  if (ends == 0) return simpleTagEnd(q, end_, kLongest);
  const unsigned char* close = blockBase + __builtin_ctzll(ends);
  if (close >= end_ || *close != '>' || close - q >= kLongest) return nullptr;
  return close + 1;
}

inline void MarkWalk::endRun(const unsigned char* q, const unsigned char* blockBase, uint64_t blank) {
  auto length = (q - runStart_) + runExtra_;
  if (length == 0) return;
  // A run that ends with a pair passed whole ends with its entity's ";".
  const int last = runExtra_ != 0 && q[-1] >= 0x80 ? ';' : q[-1];
  runExtra_ = 0;
  auto from = static_cast<unsigned>(blanksFrom_ - blockBase);
  auto at = static_cast<unsigned>(q - blockBase);
  int64_t blanks = runBlanks_ + countBits(blank & (kAll << from) & ((uint64_t{1} << at) - 1));
  reader_.consume(q);
  scan_.position += length;
  scan_.current = last;
  run_.stats.gatherPlainRun(length - blanks, run_.openTags.anyTagOpen(), last);
}

void MarkWalk::takeLineEnd(const unsigned char* q, int c) {
  reader_.consume(q + 1);
  scan_.current = c;
  ++scan_.position;
  if (c == '\n') ++scan_.line;
  run_.stats.gather(c, false, run_.openTags.anyTagOpen(), scan_.line, scan_.position, scan_.index());
}

inline void MarkWalk::takeRunAndTag(const unsigned char* q, const unsigned char* tagEnd,
                                    const unsigned char* blockBase, uint64_t blank) {
  // The run's last character, a pair's entity's ";" or not, is followed
  // by the tag's ">".
  auto length = (q - runStart_) + runExtra_;
  runExtra_ = 0;
  int64_t visible = 0;
  if (length != 0) {
    auto from = static_cast<unsigned>(blanksFrom_ - blockBase);
    auto at = static_cast<unsigned>(q - blockBase);
    visible = length - runBlanks_ - countBits(blank & (kAll << from) & ((uint64_t{1} << at) - 1));
  }
  reader_.consume(tagEnd);
  const int64_t tagStart = scan_.position + length + 1;
  scan_.tagStart = tagStart;
  scan_.tagStartIndex = tagStart + scan_.skipped;
  scan_.position = tagStart + (tagEnd - q) - 1;
  scan_.current = '>';
  // The run's counts take the open-tag state before the tag; the ">"'s do
  // not read it.
  run_.stats.gatherRunAndTagClose(visible, run_.openTags.anyTagOpen());
  run_.tags.startTagText();
  finishCheckedTag(run_, run_.tags.takeWholeTag(q, tagEnd, end_, false, run_.openTags.topOpenTag()));
}

void MarkWalk::takePair(const unsigned char* q) {
  if (counts_[q[0]] != 0 && counts_[q[1]] != 0) {
    ++counts_[q[0]];
    ++counts_[q[1]];
    ++pairsTaken_;
    return;
  }
  reader_.pairTakenInBulk(q);
  const int64_t position = scan_.position + (q - runStart_) + 1;
  const int64_t index = position + scan_.skipped;
  run_.stats.gatherHighInRun(q[0], scan_.line, position, index);
  run_.stats.gatherHighInRun(q[1], scan_.line, position + 1, index + 1);
}

void MarkWalk::walk() {
  const unsigned char* p = reader_.buffered();
  end_ = reader_.plainBufferEnd();
  if (p == end_) return;
  // A blank after an "&" the character path took is an error of its own.
  if (scan_.current == '&' && *p == ' ') return;
  const bool pairs = reader_.takesPairsInBulk();
  const bool wholePairs = reader_.passesPairs();
  const auto classify = simd::kernels().classifyBlocks;
  runStart_ = blanksFrom_ = p;
  while (p < end_) {
    base_ = p;
    blocks_ = classify(base_, end_, marks_, kBlocks);
    std::size_t block = 0;
    unsigned from = 0;
    while (block < blocks_) {
      const unsigned char* const blockBase = base_ + block * simd::kMarkBlock;
      const uint64_t blank = marks_[block].blank;
      uint64_t stops = marks_[block].special & (kAll << from);
      const unsigned char* jump = nullptr;  // where the walk goes on past this block
      while (stops != 0) {
        const auto at = static_cast<unsigned>(__builtin_ctzll(stops));
        const unsigned char* q = blockBase + at;
        stops &= stops - 1;
        const int c = q < end_ ? *q : -1;
        if (c == '&' && end_ - q >= 2 && q[1] != ' ' && q[1] != '#') continue;
        // Above ASCII, such a window holds pairs passed whole (their second
        // bytes passed with them) and the characters the reader decodes.
        if (wholePairs && c >= 0x80 && takeWholePair(q)) {
          if (at == 63) {
            jump = q + 2;
            break;
          }
          stops &= ~(uint64_t{2} << at);
          continue;
        }
        if (pairs && c >= 0 && isTwoByteLead(static_cast<unsigned char>(c)) && end_ - q >= 2 &&
            isContinuationByte(q[1])) {
          takePair(q);
          if (at == 63) {
            jump = q + 2;
            break;
          }
          stops &= ~(uint64_t{2} << at);
          continue;
        }
        if (c == '<') {
          if (const unsigned char* tagEnd = simpleTagAt(q, block, at); tagEnd != nullptr) {
            takeRunAndTag(q, tagEnd, blockBase, blank);
            runStart_ = blanksFrom_ = tagEnd;
            runBlanks_ = 0;
            if (tagEnd - blockBase >= static_cast<std::ptrdiff_t>(simd::kMarkBlock)) {
              jump = tagEnd;
              break;
            }
            stops &= kAll << (tagEnd - blockBase);
            continue;
          }
        }
        endRun(q, blockBase, blank);
        runStart_ = blanksFrom_ = q;
        runBlanks_ = 0;
        if (c == '\r' && end_ - q >= 2 && q[1] == '\n') {
          // Most line ends are a CR LF pair: both taken at once.
          takeLineEnd(q, '\r');
          takeLineEnd(q + 1, '\n');
          runStart_ = blanksFrom_ = q + 2;
          if (at == 63) {
            jump = q + 2;
            break;
          }
          stops &= ~(uint64_t{2} << at);
          continue;
        }
        if (c == '\n' || c == '\r') {
          takeLineEnd(q, c);
          runStart_ = blanksFrom_ = q + 1;
          continue;
        }
        // The end of the window, or a mark the character path takes.
        reader_.pairsTakenInBulk(pairsTaken_);
        reader_.pairsPassed(wholePairs_);
        return;
      }
      // The block is done: the blanks of a run that goes on are counted.
      const unsigned char* const blockEnd = blockBase + simd::kMarkBlock;
      if (blanksFrom_ == blockBase) {
        runBlanks_ += marks_[block].blanks;
        blanksFrom_ = blockEnd;
      } else if (blanksFrom_ < blockEnd) {
        runBlanks_ += countBits(blank & (kAll << (blanksFrom_ - blockBase)));
        blanksFrom_ = blockEnd;
      }
      // Past the block's end a jump passes over no blank: the second byte of
      // a pair, or a tag.
      if (jump != nullptr && blanksFrom_ < jump) blanksFrom_ = jump;
      if (jump == nullptr) {
        ++block;
        from = 0;
        continue;
      }
      auto offset = static_cast<std::size_t>(jump - base_);
      block = offset / simd::kMarkBlock;
      from = static_cast<unsigned>(offset % simd::kMarkBlock);
    }
    p = base_ + block * simd::kMarkBlock + from;
  }
  endRun(p, p, 0);
  reader_.pairsTakenInBulk(pairsTaken_);
  reader_.pairsPassed(wholePairs_);
}

}  // namespace

void runFirstPass(PassContext& run) {
  CharReader& reader = run.reader;
  if (reader.translates()) {
    // Translated characters come one at a time.
    for (int c = reader.readCharacter(); c != CharReader::kEnd; c = reader.readCharacter())
      takeCharacter(run, c);
    return;
  }
  // A check run that notes no occurrence walks from mark to mark.
  const bool walks = run.repair == nullptr && run.occurrences == nullptr;
  if (walks) reader.passWholePairs();
  for (;;) {
    if (walks && !run.scan.insideTag) MarkWalk(run).walk();
    if (!run.scan.insideTag && takeSimpleTag(run)) {
      takePlainRun(run);
      continue;
    }
    int c = reader.readCharacter();
    if (c == CharReader::kEnd) return;
    c = takeCharacter(run, c);
    if (run.scan.insideTag) {
      takeTagRun(run);
    } else if (plainRunMayFollow(run, c)) {
      takePlainRun(run);
    }
  }
}

}  // namespace icaddlint
