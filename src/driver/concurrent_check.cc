/*
 * Checks a repaired copy on a second thread while the caller is still writing that copy. The
 * caller's take() puts pieces in a bounded queue, next() hands them to the check through an
 * InputSource, and counts() ends the stream, joins the thread and returns the result. One mutex
 * guards the queue, the spare strings and the flags, and one condition variable wakes both sides.
 * Under Emscripten the calls do nothing and counts() returns nullopt.
 */
#include "driver/concurrent_check.h"

#if defined(__EMSCRIPTEN__)

namespace icaddlint {

// Empty but defined, because the unique_ptr in the header needs a complete type where the
// destructor is generated.
class ConcurrentCheck::State {};

ConcurrentCheck::ConcurrentCheck(const RunSettings&) {}
ConcurrentCheck::~ConcurrentCheck() = default;
void ConcurrentCheck::take(std::string_view) {}
void ConcurrentCheck::take(std::string&) {}
void ConcurrentCheck::finish() {}
std::optional<FindingCounts> ConcurrentCheck::counts() { return std::nullopt; }

}  // namespace icaddlint

#else

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "driver/run_sequence.h"
#include "findings/sink.h"
#include "platform/input_source.h"

namespace icaddlint {

class ConcurrentCheck::State {
 public:
  // The closure holds its own copy of settings, so the check does not depend on the caller's
  // object staying alive.
  explicit State(const RunSettings& settings) : thread_([this, settings] { check(settings); }) {}
  // finish() must come before join(): next() sleeps until a piece arrives or the stream ends, so
  // joining first could wait forever.
  ~State() {
    finish();
    if (thread_.joinable()) thread_.join();
  }

  void take(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // With eight pieces queued, a ninth waits until next() pops one. abandoned_ also ends the
    // wait, because nobody pops once the check is over.
    changed_.wait(lock, [this] { return pieces_.size() < kPiecesInFlight || abandoned_; });
    if (abandoned_ || finished_) return;
    pieces_.emplace_back(bytes);
    changed_.notify_all();
  }
  void take(std::string& bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return pieces_.size() < kPiecesInFlight || abandoned_; });
    if (abandoned_ || finished_) return;
    pieces_.push_back(std::move(bytes));
    bytes.clear();
    if (!spare_.empty()) {
      bytes.swap(spare_.back());
      spare_.pop_back();
    }
    changed_.notify_all();
  }
  void finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  std::optional<FindingCounts> counts() {
    finish();
    // After the join nothing else writes counts_, so it is read without the lock. A second call
    // skips the join and returns the same value.
    if (thread_.joinable()) thread_.join();
    return counts_;
  }

 private:
  // The check's input: the pieces as they come. It cannot go back to the
  // start; a run that asks to is told so, and its count is not used.
  class PieceSource : public InputSource {
   public:
    explicit PieceSource(State& owner) : owner_(owner) {}
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
      // At the start piece_ is empty and offset_ is 0, so the first read fetches. A 10-byte piece
      // read with capacity 4 yields 4, 4 and 2 bytes before the next fetch. A failed next() leaves
      // piece_ alone, so later reads return 0 again.
      while (offset_ == piece_.size()) {
        if (rewound_ || !owner_.next(piece_)) return 0;
        offset_ = 0;
      }
      std::size_t count = std::min(capacity, piece_.size() - offset_);
      std::memcpy(buffer, piece_.data() + offset_, count);
      offset_ += count;
      return count;
    }
    bool rewind() override {
      rewound_ = true;
      return false;
    }
    bool rewound() const { return rewound_; }

   private:
    State& owner_;
    std::string piece_;
    std::size_t offset_ = 0;
    bool rewound_ = false;
  };

  static constexpr std::size_t kPiecesInFlight = 8;
  // Enough to hand the writer one at once; more would only hold memory.
  static constexpr std::size_t kSparePieces = 2;

  bool next(std::string& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pieces_.empty() || finished_; });
    // Pieces still queued after finish() are handed out first; false means finished and drained.
    if (pieces_.empty()) return false;
    // The piece read goes round again, to the writer.
    if (piece.capacity() != 0 && spare_.size() < kSparePieces) {
      piece.clear();
      spare_.push_back(std::move(piece));
    }
    piece = std::move(pieces_.front());
    pieces_.pop_front();
    changed_.notify_all();
    return true;
  }

  void check(RunSettings settings) {
    std::optional<FindingCounts> found;
    try {
      PieceSource source(*this);
      CountingSink counting;
      runSource(settings, source, counting, nullptr);
      // A check that asked to rewind saw only part of what it needed, so its counts are dropped.
      if (!source.rewound()) found = counting.counts();
    } catch (const std::bad_alloc&) {
      found.reset();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = found;
    abandoned_ = true;  // nothing more is read: the writer must not wait
    pieces_.clear();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  std::vector<std::string> spare_;
  bool finished_ = false;
  bool abandoned_ = false;
  std::optional<FindingCounts> counts_;
  std::thread thread_;  // last: it starts once the rest is ready
};

// A thread that cannot be had (too little memory, too many threads) leaves
// the check to the caller.
ConcurrentCheck::ConcurrentCheck(const RunSettings& settings) {
  try {
    state_ = std::make_unique<State>(settings);
  } catch (const std::system_error&) {
    state_.reset();
  } catch (const std::bad_alloc&) {
    state_.reset();
  }
}
ConcurrentCheck::~ConcurrentCheck() = default;
void ConcurrentCheck::take(std::string_view bytes) {
  if (state_ != nullptr) state_->take(bytes);
}
void ConcurrentCheck::take(std::string& bytes) {
  if (state_ != nullptr) state_->take(bytes);
}
void ConcurrentCheck::finish() {
  if (state_ != nullptr) state_->finish();
}
std::optional<FindingCounts> ConcurrentCheck::counts() {
  if (state_ == nullptr) return std::nullopt;
  return state_->counts();
}

}  // namespace icaddlint

#endif
