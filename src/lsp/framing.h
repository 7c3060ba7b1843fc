#pragma once

// The framing of the language server's messages: headers and bodies split out
// of the byte stream of a client.

#include <cstddef>
#include <string>
#include <string_view>

namespace icaddlint::lsp {

// Splits the byte stream of a client into messages framed by a header of
// "Name: value" lines ending in an empty line, where Content-Length gives
// the body's size in bytes. Bytes are fed as they come; the reader holds at
// most one header and one body, so a client cannot make it hold more.
class FrameReader {
 public:
  // A body longer than maxBody is skipped, not held.
  explicit FrameReader(std::size_t maxBody = kDefaultMaxBody) : maxBody_(maxBody) {}

  static constexpr std::size_t kDefaultMaxBody = std::size_t{64} << 20;
  static constexpr std::size_t kMaxHeader = 8192;

  enum class Kind {
    kNone,       // more bytes are needed
    kMessage,    // body holds one message's bytes
    kBadHeader,  // a header without a usable Content-Length; it was dropped
    kTooLarge,   // a body over the limit; it is skipped as it comes
  };
  struct Frame {
    Kind kind = Kind::kNone;
    std::string body;
  };

  void feed(std::string_view bytes);
  // The next frame of what was fed, or kNone.
  Frame next();
  // Bytes fed and not yet given out as a frame or skipped.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  void compact();

  std::size_t maxBody_;
  std::string buffer_;
  std::size_t start_ = 0;     // where the unread bytes begin in buffer_
  std::size_t bodySize_ = 0;  // the body being read, once its header is
  bool inBody_ = false;
  std::size_t skipping_ = 0;  // bytes of an oversized body still to drop
};

// A message's body with its header.
std::string frameMessage(std::string_view body);

}  // namespace icaddlint::lsp
