/*
 * Passes output on to a target stream from a second thread, so that the producer need not wait for
 * each write. sink gathers bytes in block_, handOver queues full blocks, and Pipe::run writes them
 * in the order queued. The queue, the spare buffers and the done flag are shared under the pipe's
 * mutex. finish must be called to write the last partial block and to learn of a late failure;
 * destruction alone drops both.
 */
#include "driver/piped_output.h"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace icaddlint {

#if !defined(__EMSCRIPTEN__)
// Two blocks in flight: one being passed on, one waiting; the writer fills
// a third.
struct PipedOutputStream::Pipe {
  static constexpr std::size_t kInFlight = 2;

  explicit Pipe(OutputStream& to) : target(to) {}

  // Ends only when done is set and the queue is empty, so blocks queued before finish are still
  // written.
  void run() {
    std::string block;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // The block passed on goes round again, to the writer.
        if (block.capacity() != 0 && spare.size() < kInFlight) {
          block.clear();
          spare.push_back(std::move(block));
        }
        block = std::string();
        changed.wait(lock, [this] { return !blocks.empty() || done; });
        if (blocks.empty()) return;
        block = std::move(blocks.front());
        blocks.erase(blocks.begin());
        // Wakes a handOver that waits for room in the queue.
        changed.notify_all();
      }
      // Blocks are still taken off after a failure, or handOver could wait for room for ever. The
      // lock is not needed to read failure here, as only this thread sets it while it runs.
      if (failure != nullptr) continue;  // the rest is dropped, as the writer will throw
      try {
        target.writeWithoutLineFeeds(block);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        failure = std::current_exception();
      }
    }
  }

  OutputStream& target;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> blocks;
  std::vector<std::string> spare;
  bool done = false;
  std::exception_ptr failure;
  std::thread thread;
};
#else
struct PipedOutputStream::Pipe {};
#endif

PipedOutputStream::PipedOutputStream(OutputStream& target)
    : OutputStream(target.dosLineEnds()), target_(target), usable_(target.bytesWritten() == 0) {}

// Clearing the queue before setting done lets the thread leave after the write it is in. It must
// be joined, as destroying a joinable std::thread ends the program.
PipedOutputStream::~PipedOutputStream() {
#if !defined(__EMSCRIPTEN__)
  // Given up (an exception on its way): what waits is dropped.
  if (pipe_ != nullptr && pipe_->thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(pipe_->mutex);
      pipe_->blocks.clear();
      pipe_->done = true;
      pipe_->changed.notify_all();
    }
    pipe_->thread.join();
  }
#endif
}

// The status is kOk even after a failed write, which surfaces as an exception from handOver or
// finish instead.
OutputStream::Status PipedOutputStream::sink(const char* data, std::size_t size, std::string&) {
  block_.append(data, size);
  if (block_.size() >= kBlock) handOver();
  return Status::kOk;
}

// The thread starts with the first full block, so output smaller than kBlock never needs one.
void PipedOutputStream::handOver() {
#if !defined(__EMSCRIPTEN__)
  if (pipe_ == nullptr && !threadless_) {
    pipe_ = std::make_unique<Pipe>(target_);
    try {
      pipe_->thread = std::thread([pipe = pipe_.get()] { pipe->run(); });
    } catch (const std::system_error&) {
      pipe_.reset();
      threadless_ = true;  // written here, as it comes
    }
  }
  if (pipe_ != nullptr) {
    std::unique_lock<std::mutex> lock(pipe_->mutex);
    pipe_->changed.wait(lock, [this] { return pipe_->blocks.size() < Pipe::kInFlight; });
    if (pipe_->failure != nullptr) std::rethrow_exception(pipe_->failure);
    pipe_->blocks.push_back(std::move(block_));
    block_ = std::string();
    // Taking back a written block reuses its memory instead of growing a new string.
    if (!pipe_->spare.empty()) {
      block_ = std::move(pipe_->spare.back());
      pipe_->spare.pop_back();
    }
    pipe_->changed.notify_all();
    return;
  }
#endif
  target_.writeWithoutLineFeeds(block_);
  block_.clear();
}

void PipedOutputStream::finish() {
  flush();
#if !defined(__EMSCRIPTEN__)
  if (pipe_ != nullptr) {
    if (!block_.empty()) handOver();
    {
      std::lock_guard<std::mutex> lock(pipe_->mutex);
      pipe_->done = true;
      pipe_->changed.notify_all();
    }
    pipe_->thread.join();
    // After the join nothing else touches failure. The pipe is reset before the rethrow, so the
    // destructor finds no thread left.
    std::exception_ptr failure = std::exchange(pipe_->failure, nullptr);
    pipe_.reset();
    if (failure != nullptr) std::rethrow_exception(failure);
    return;
  }
#endif
  target_.writeWithoutLineFeeds(block_);
  block_.clear();
}

}  // namespace icaddlint
