#pragma once

// An output stream that passes its bytes through the replace engine, for the
// clean-up of a repaired copy as it is written.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_stream.h"
#include "replace/replacer.h"

namespace icaddlint {

// Passes what is written through the replace engine on its way to another
// stream: the rules see the bytes as they reach the sink, line ends as
// written. Its failures are those of either.
class ReplacingOutputStream : public OutputStream {
 public:
  ReplacingOutputStream(const global::RuleSet& rules, OutputStream& out, bool dosLineEnds);
  ~ReplacingOutputStream() override;
  // Ends the rewrite and closes out.
  bool close() override;
  // From now on every rewritten piece is also handed to listener, as a
  // string it may keep (and give another in its place).
  template <typename Listener>
  void copyTo(Listener& listener) {
    listener_ = [&listener](std::string& piece) { listener.take(piece); };
  }
  // From now on the rewriting, the writing to out and the listener are
  // done on a thread of their own, a few pieces behind the writer, who
  // waits when they fall further behind. Where no thread can be had they
  // stay the writer's. A failure of out is then known at close. The
  // listener is set first.
  void rewriteAlongside();

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override;

 private:
  class Alongside;

  void rewrite(std::string_view piece);

  global::StreamReplacer replacer_;
  OutputStream& out_;
  std::string rewritten_;
  std::function<void(std::string&)> listener_;
  std::unique_ptr<Alongside> alongside_;
};

}  // namespace icaddlint
