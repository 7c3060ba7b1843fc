#include "driver/replacing_stream.h"

#include <exception>
#include <string_view>
#include <system_error>
#include <utility>

#if !defined(__EMSCRIPTEN__)
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace icaddlint {

namespace {

// The sink is handed a buffer of at most this size, so one piece takes it.
constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

#if !defined(__EMSCRIPTEN__)

// The pieces written and not yet rewritten, and the thread that rewrites
// them. Their buffers go round, so that memory stays that of a few pieces.
class ReplacingOutputStream::Alongside {
 public:
  explicit Alongside(ReplacingOutputStream& owner) : thread_([this, &owner] { work(owner); }) {}
  ~Alongside() { end(); }
  Alongside(const Alongside&) = delete;
  Alongside& operator=(const Alongside&) = delete;

  void take(std::string_view piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kPiecesInFlight; });
    if (failure_) {
      std::exception_ptr failure = failure_;
      lock.unlock();
      std::rethrow_exception(failure);
    }
    std::string buffer;
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
    buffer.assign(piece);
    waiting_.push_back(std::move(buffer));
    changed_.notify_all();
  }
  // Every piece taken is rewritten when this returns.
  void end() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }
  // After end: what the thread could not do (it ran out of memory), which
  // the writer then meets as it would have met it itself.
  std::exception_ptr failure() const { return failure_; }

 private:
  static constexpr std::size_t kPiecesInFlight = 4;
  // Enough to hand the writer one at once; more would only hold memory.
  static constexpr std::size_t kSparePieces = 2;

  void work(ReplacingOutputStream& owner) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !waiting_.empty() || ended_; });
      if (waiting_.empty()) return;
      std::string piece = std::move(waiting_.front());
      waiting_.pop_front();
      changed_.notify_all();
      if (failure_) continue;  // the rest is dropped; the writer is told
      lock.unlock();
      std::exception_ptr failure;
      try {
        owner.rewrite(piece);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) failure_ = failure;
      if (spare_.size() < kSparePieces) spare_.push_back(std::move(piece));
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool ended_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the rest is ready
};

void ReplacingOutputStream::rewriteAlongside() {
  try {
    alongside_ = std::make_unique<Alongside>(*this);
  } catch (const std::system_error&) {
    alongside_.reset();
  }
}

#else

class ReplacingOutputStream::Alongside {
 public:
  void take(std::string_view) {}
  void end() {}
  std::exception_ptr failure() const { return nullptr; }
};

void ReplacingOutputStream::rewriteAlongside() {}

#endif

ReplacingOutputStream::ReplacingOutputStream(const global::RuleSet& rules, OutputStream& out,
                                             bool dosLineEnds)
    : OutputStream(dosLineEnds), replacer_(rules, kPieceSize), out_(out) {}

ReplacingOutputStream::~ReplacingOutputStream() = default;

void ReplacingOutputStream::rewrite(std::string_view piece) {
  replacer_.feed(piece, rewritten_);
  out_.writeWithoutLineFeeds(rewritten_);
  if (listener_) listener_(rewritten_);
  rewritten_.clear();
}

OutputStream::Status ReplacingOutputStream::sink(const char* data, std::size_t size, std::string& errorText) {
  if (alongside_ != nullptr) {
    alongside_->take(std::string_view(data, size));
    return Status::kOk;
  }
  rewrite(std::string_view(data, size));
  if (out_.status() == Status::kOk) return Status::kOk;
  errorText = out_.failure();
  return out_.status();
}

bool ReplacingOutputStream::close() {
  bool ok = OutputStream::close();
  if (alongside_ != nullptr) {
    alongside_->end();
    std::exception_ptr failure = alongside_->failure();
    alongside_.reset();
    if (failure) std::rethrow_exception(failure);
  }
  if (ok && out_.status() == Status::kOk) {
    replacer_.finish(rewritten_);
    out_.writeWithoutLineFeeds(rewritten_);
    if (listener_) listener_(rewritten_);
    rewritten_.clear();
  }
  if (!out_.close() && ok) {
    setFailure(out_.failure());
    ok = false;
  }
  return ok;
}

}  // namespace icaddlint
