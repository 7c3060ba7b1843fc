#include "driver/replacing_stream.h"

#include <string_view>

namespace icaddlint {

namespace {

// The sink is handed a buffer of at most this size, so one piece takes it.
constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

ReplacingOutputStream::ReplacingOutputStream(const global::RuleSet& rules, OutputStream& out,
                                             bool dosLineEnds)
    : OutputStream(dosLineEnds), replacer_(rules, kPieceSize), out_(out) {}

OutputStream::Status ReplacingOutputStream::sink(const char* data, std::size_t size,
                                                 std::string& errorText) {
  replacer_.feed(std::string_view(data, size), rewritten_);
  out_.writeWithoutLineFeeds(rewritten_);
  if (listener_) listener_(rewritten_);
  rewritten_.clear();
  if (out_.status() == Status::kOk) return Status::kOk;
  errorText = out_.failure();
  return out_.status();
}

bool ReplacingOutputStream::close() {
  bool ok = OutputStream::close();
  if (ok) {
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
