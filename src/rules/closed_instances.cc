/*
 * Keeps two bits for each start tag, set by a marking pass and asked for by an answering one.
 * Unshared, marked reads the blocks directly. Once shared, tell publishes the marking pass's
 * position and block pointers under the mutex, and marked answers from its own copy, known_,
 * calling awaitSettled when that copy cannot yet settle the tag.
 */
#include "rules/closed_instances.h"

namespace icaddlint {

ClosedInstances::Block::Block() {
  for (std::size_t i = 0; i < kWordsPerBlock; ++i) {
    closed[i].store(0, std::memory_order_relaxed);
    holdsText[i].store(0, std::memory_order_relaxed);
  }
}

void ClosedInstances::share() { shared_ = std::make_unique<Shared>(); }

// Instance 5000 falls in block 1 (5000 >> 12) at bit 904, which is bit 8 of word 14. The vector
// may move its pointers as it grows, but not the blocks they own, so pointers already told stay
// good.
void ClosedInstances::mark(Marks marks, int64_t instance) {
  if (instance < 0) return;
  auto block = static_cast<std::size_t>(instance >> kBlockShift);
  while (block >= blocks_.size()) blocks_.push_back(std::make_unique<Block>());
  auto bit = static_cast<std::size_t>(instance) & ((std::size_t{1} << kBlockShift) - 1);
  std::atomic<uint64_t>& word = ((*blocks_[block]).*marks)[bit / 64];
  // Only this side writes: a load and a store, no read-modify-write.
  word.store(word.load(std::memory_order_relaxed) | uint64_t{1} << (bit % 64), std::memory_order_relaxed);
}

bool ClosedInstances::marked(Marks marks, int64_t instance) const {
  if (instance < 0) return false;
  // A tag settled in known_ needs no lock: its marks were stored before the telling that was
  // copied under the mutex.
  if (shared_ != nullptr && !known_.settled(instance)) awaitSettled(instance);
  const std::size_t block = static_cast<std::size_t>(instance >> kBlockShift);
  const Block* found = nullptr;
  // When shared, blocks_ may be growing on the marking thread, so only the copied pointers are
  // read.
  if (shared_ == nullptr) {
    if (block < blocks_.size()) found = blocks_[block].get();
  } else if (block < known_.blocks.size()) {
    found = known_.blocks[block];
  }
  // No block means that no tag in its range was marked.
  if (found == nullptr) return false;
  auto bit = static_cast<std::size_t>(instance) & ((std::size_t{1} << kBlockShift) - 1);
  return (((*found).*marks)[bit / 64].load(std::memory_order_relaxed) >> (bit % 64) & 1) != 0;
}

void ClosedInstances::finish(std::exception_ptr failure) {
  if (shared_ != nullptr) tell(0, nullptr, failure);
}

// A start tag is settled once it was read and is no longer on the marking
// pass's stack: taken off, or never put on a full one.
bool ClosedInstances::Standing::settled(int64_t instance) const {
  // After the end, tags still on the stack are settled too, as nothing can mark them any more.
  if (ended) return true;
  // With next 10 and tags 3 and 7 on the stack, 5 is settled, while 7 and 12 are not.
  if (instance >= next) return false;
  for (int i = 0; i < depth; ++i)
    if (onStack[static_cast<std::size_t>(i)] == instance) return false;
  return true;
}

void ClosedInstances::tell(int64_t next, const OpenTagState* openTags, std::exception_ptr failure) {
  untilTold_ = kTagsPerTelling;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  Standing& standing = shared_->standing;
  // A null openTags stands for the end of the pass.
  if (openTags != nullptr) {
    standing.next = next;
    standing.depth = openTags->stackDepth();
    for (int i = 0; i < standing.depth; ++i)
      standing.onStack[static_cast<std::size_t>(i)] = openTags->instanceAt(i);
  } else {
    standing.ended = true;
    standing.failure = failure;
  }
  for (std::size_t b = standing.blocks.size(); b < blocks_.size(); ++b)
    standing.blocks.push_back(blocks_[b].get());
  ++standing.tellings;
  if (shared_->waiting) shared_->told.notify_all();
}

void ClosedInstances::awaitSettled(int64_t instance) const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  for (;;) {
    const Standing& standing = shared_->standing;
    // Copied only when something new was told; block pointers are only ever appended, so just the
    // new ones are taken.
    if (standing.tellings != known_.tellings) {
      known_.next = standing.next;
      known_.depth = standing.depth;
      known_.onStack = standing.onStack;
      known_.ended = standing.ended;
      known_.failure = standing.failure;
      for (std::size_t b = known_.blocks.size(); b < standing.blocks.size(); ++b)
        known_.blocks.push_back(standing.blocks[b]);
      known_.tellings = standing.tellings;
    }
    // Comes before the settled test, since a failed pass has also ended and would otherwise pass
    // for a complete one.
    if (known_.failure) std::rethrow_exception(known_.failure);
    if (known_.settled(instance)) break;
    shared_->waiting = true;
    // Releases the mutex while waiting, so that tell can get in; the loop then checks again, as a
    // telling may not settle this tag.
    shared_->told.wait(lock);
  }
  shared_->waiting = false;
}

}  // namespace icaddlint
