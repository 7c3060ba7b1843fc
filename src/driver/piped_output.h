#pragma once

// A stream that hands what is written to another stream on a thread of its
// own, in large blocks, so that a repair does not wait for its copy's writing.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/output_stream.h"

namespace icaddlint {

// Writes to target, the same bytes in the same order, through blocks of
// kBlock bytes that a thread of its own passes on once the first one is
// full: the writer of a large copy goes on while the file and the check of
// the copy take the block before. A small copy never starts the thread;
// nor does anything where there are no threads (the browser). finish()
// passes on the rest and waits, and throws what the target threw; until
// then the target must not be used. Its line ends are the target's, and
// bytesWritten() counts from the target's count when it was made.
class PipedOutputStream : public OutputStream {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 18;

  explicit PipedOutputStream(OutputStream& target);
  ~PipedOutputStream() override;
  PipedOutputStream(const PipedOutputStream&) = delete;
  PipedOutputStream& operator=(const PipedOutputStream&) = delete;

  // Whether the copy's offsets are the target's: only a target nothing was
  // written to yet is piped.
  bool usable() const { return usable_; }
  void finish();

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override;

 private:
  struct Pipe;
  void handOver();

  OutputStream& target_;
  bool usable_;
  std::string block_;
  std::unique_ptr<Pipe> pipe_;
#if !defined(__EMSCRIPTEN__)
  bool threadless_ = false;
#endif
};

}  // namespace icaddlint
