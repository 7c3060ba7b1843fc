#pragma once

// A bounded queue between two threads of an export: one hands pieces on,
// the other takes them in order. Not built where there are no threads.

#if !defined(__EMSCRIPTEN__)

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace icaddlint::exporting {

// The giver waits while capacity pieces are in flight, so that memory stays
// bounded; the taker waits for the next piece or the end.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // false once the taker has stopped: nothing more is wanted.
  bool give(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    roomy_.wait(lock, [this] { return items_.size() < capacity_ || stopped_; });
    if (stopped_) return false;
    items_.push_back(std::move(item));
    filled_.notify_one();
    return true;
  }
  // No more pieces come.
  void finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    filled_.notify_all();
  }
  // The next piece; false at the end.
  bool take(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [this] { return !items_.empty() || finished_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    roomy_.notify_one();
    return true;
  }
  // The taker wants no more: the giver no longer waits.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    items_.clear();
    roomy_.notify_all();
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable roomy_, filled_;
  std::deque<T> items_;
  bool finished_ = false;
  bool stopped_ = false;
};

// The pieces handed between threads carry their strings as a length (four
// bytes) and the bytes; these write one and read one back.
inline void putString(std::string& out, std::string_view text) {
  auto size = static_cast<uint32_t>(text.size());
  char length[4];
  std::memcpy(length, &size, 4);
  out.append(length, 4);
  out.append(text);
}

inline std::string_view takeString(const char*& at) {
  uint32_t size;
  std::memcpy(&size, at, 4);
  std::string_view text(at + 4, size);
  at += 4 + size;
  return text;
}

}  // namespace icaddlint::exporting

#endif
