#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "global/replacer.h"
#include "platform/output_stream.h"

namespace icaddlint {

// Passes what is written through the replace engine on its way to another
// stream: the rules see the bytes as they reach the sink, line ends as
// written. Its failures are those of either.
class ReplacingOutputStream : public OutputStream {
 public:
  ReplacingOutputStream(const global::RuleSet& rules, OutputStream& out, bool dosLineEnds);
  // Ends the rewrite and closes out.
  bool close() override;
  // From now on every rewritten piece is also handed to listener.
  template <typename Listener>
  void copyTo(Listener& listener) {
    listener_ = [&listener](std::string_view piece) { listener.take(piece); };
  }

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override;

 private:
  global::StreamReplacer replacer_;
  OutputStream& out_;
  std::string rewritten_;
  std::function<void(std::string_view)> listener_;
};

}  // namespace icaddlint
