#pragma once

// What a check pass learns about its paired start tags for the fix pass that
// follows: which of them their own end tags close.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "rules/open_tag_state.h"

namespace icaddlint {

// What a check pass of a source learns about its paired start tags, by
// their number in the order read, for the fix pass that follows: which
// are closed later by their own end tag (an end tag of that name takes that
// very instance off the open-tag stack), which the fix pass then never
// closes at a line end, since their end tag is not missing; and which hold
// text before they are taken off the stack, so that the fix pass can tell
// when a repair leaves one empty.
//
// The marking pass may run on a thread of its own while the fix pass reads
// (share() first). It then tells where it stands every so often, and an
// answer about a start tag waits until the marking pass has taken that tag
// off its stack, or has ended: the answers are those of a marking pass run
// to its end before the fix pass began. Marks are kept in blocks that never
// move, so the answering side reads them without a lock.
class ClosedInstances {
 public:
  ClosedInstances() = default;
  ClosedInstances(const ClosedInstances&) = delete;
  ClosedInstances& operator=(const ClosedInstances&) = delete;

  // The marking side.
  void markClosed(int64_t instance) { mark(&Block::closed, instance); }
  void markHoldsText(int64_t instance) { mark(&Block::holdsText, instance); }
  // After each tag: every start tag numbered below next that is not on the
  // stack of openTags is marked for good.
  void progress(int64_t next, const OpenTagState& openTags) {
    if (shared_ != nullptr && --untilTold_ == 0) tell(next, &openTags, nullptr);
  }
  // The marking pass has ended, or failed with failure, which the answering
  // side then meets.
  void finish(std::exception_ptr failure = nullptr);

  // Before a marking pass on another thread.
  void share();

  // The answering side.
  bool isClosed(int64_t instance) const { return marked(&Block::closed, instance); }
  bool holdsText(int64_t instance) const { return marked(&Block::holdsText, instance); }

 private:
  // Blocks of 4,096 start tags: a small file needs one small block.
  static constexpr int kBlockShift = 12;
  static constexpr std::size_t kWordsPerBlock = (std::size_t{1} << kBlockShift) / 64;
  // Told after this many tags: seldom enough to cost nothing, often enough
  // that the fix pass hardly waits.
  static constexpr int kTagsPerTelling = 256;

  // Written by the marking side alone, word by word; read by the other
  // while it is written, hence atomic, with no ordering of their own: the
  // telling under the lock orders them.
  struct Block {
    Block();
    std::array<std::atomic<uint64_t>, kWordsPerBlock> closed;
    std::array<std::atomic<uint64_t>, kWordsPerBlock> holdsText;
  };
  using Marks = std::array<std::atomic<uint64_t>, kWordsPerBlock> Block::*;

  // Where the marking pass stood when it last told.
  struct Standing {
    int64_t next = 0;
    int depth = 0;
    std::array<int64_t, OpenTagState::kOpenTagStackCapacity> onStack{};
    bool ended = false;
    std::exception_ptr failure;
    std::vector<const Block*> blocks;
    uint64_t tellings = 0;

    bool settled(int64_t instance) const;
  };

  struct Shared {
    std::mutex mutex;
    std::condition_variable told;
    Standing standing;
    bool waiting = false;
  };

  void mark(Marks marks, int64_t instance);
  bool marked(Marks marks, int64_t instance) const;
  void tell(int64_t next, const OpenTagState* openTags, std::exception_ptr failure);
  void awaitSettled(int64_t instance) const;

  // The marking side's.
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unique_ptr<Shared> shared_;
  int untilTold_ = kTagsPerTelling;
  // The answering side's copy of the last telling.
  mutable Standing known_;
};

}  // namespace icaddlint
