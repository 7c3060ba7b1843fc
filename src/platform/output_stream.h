#pragma once

// The buffered byte streams a run writes: the interface, with DOS line ends
// where asked, and streams into memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace icaddlint {

// A buffered writer. In DOS text mode every line feed goes out as a carriage
// return and a line feed, as the report and the repaired copy must be written.
// Only a full buffer reaches the sink, so the per-character cost is a store,
// and a file is written in aligned blocks of the buffer's size, which the
// page cache keeps in large pieces: a file written at odd offsets takes
// twice as long to write and to delete.
class OutputStream {
 public:
  enum class Status { kOk, kFailed, kPipeClosed };

  explicit OutputStream(bool dosLineEnds) : dosLineEnds_(dosLineEnds) {}
  virtual ~OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void put(char c) {
    if (c == '\n' && dosLineEnds_) putRaw('\r');
    putRaw(c);
  }
  void write(std::string_view text) {
    // Short texts, such as tags, are copied here, a byte at a time.
    if (text.size() > kShortText || text.size() > kBufferSize - used_) return writeInPieces(text);
    char* out = buffer_ + used_;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && dosLineEnds_) {
        used_ += i;
        return writeInPieces(text.substr(i));
      }
      out[i] = text[i];
    }
    used_ += text.size();
  }
  // Text known to hold no line feed goes out as it is.
  void writeWithoutLineFeeds(std::string_view text) { putRaw(text.data(), text.size()); }
  // For a writer that fills the buffer itself with text that holds no line
  // feed: the free space, never empty, of which takeFilled takes what was
  // filled.
  std::span<char> freeSpace() {
    if (used_ == kBufferSize) drain();
    return {buffer_ + used_, kBufferSize - used_};
  }
  void takeFilled(std::size_t size) { used_ += size; }
  // Every byte written so far, line ends as they go out.
  uint64_t bytesWritten() const { return drained_ + used_; }
  void setDosLineEnds(bool dosLineEnds) { dosLineEnds_ = dosLineEnds; }
  bool dosLineEnds() const { return dosLineEnds_; }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Hands everything buffered to the sink; false once any write has failed.
  bool flush();
  // Flushes and releases what the stream holds; false when anything failed.
  virtual bool close();
  Status status() const { return status_; }
  // The system's words for the first failure, for the message on stderr.
  const std::string& failure() const { return failure_; }

 protected:
  // Writes all of data or reports why not; errorText is filled on failure.
  virtual Status sink(const char* data, std::size_t size, std::string& errorText) = 0;

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  static constexpr std::size_t kShortText = 16;

  void writeInPieces(std::string_view text);

  void putRaw(char c) {
    if (used_ == kBufferSize) drain();
    buffer_[used_++] = c;
  }
  void putRaw(const char* data, std::size_t size) {
    if (size <= kBufferSize - used_) {
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
    } else {
      putRawInPieces(data, size);
    }
  }
  void putRawInPieces(const char* data, std::size_t size);
  void drain();

 protected:
  void setFailure(std::string text) {
    if (status_ == Status::kOk) {
      status_ = Status::kFailed;
      failure_ = std::move(text);
    }
  }

 private:
  bool dosLineEnds_;
  Status status_ = Status::kOk;
  std::string failure_;
  std::size_t used_ = 0;
  uint64_t drained_ = 0;
  char buffer_[kBufferSize];
};

// Collects everything in memory, for tests and in-process runs.
class StringOutputStream : public OutputStream {
 public:
  explicit StringOutputStream(bool dosLineEnds = true) : OutputStream(dosLineEnds) {}
  const std::string& contents() {
    flush();
    return contents_;
  }

 protected:
  Status sink(const char* data, std::size_t size, std::string&) override {
    contents_.append(data, size);
    return Status::kOk;
  }

 private:
  std::string contents_;
};

}  // namespace icaddlint
