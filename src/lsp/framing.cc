/*
 * Cuts a client's byte stream into messages and puts the matching header on outgoing ones. feed
 * appends bytes to one buffer, and next reads from start_, first a header and then the body it
 * announces. What next has learned stays in inBody_, bodySize_ and skipping_, so a frame may
 * arrive over many feeds. One feed may also bring several frames, so next is to be called until it
 * gives kNone.
 */
#include "lsp/framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace icaddlint::lsp {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The Content-Length of a header, or false when it has none or a bad one.
bool contentLength(std::string_view header, std::size_t& length) {
  // The last Content-Length wins when there are several, but a bad one fails the whole header at
  // once.
  bool found = false;
  while (!header.empty()) {
    std::size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equalsIgnoringCase(trimmed(line.substr(0, colon)), "Content-Length")) continue;
    std::string_view value = trimmed(line.substr(colon + 1));
    std::size_t parsed = 0;
    auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The ptr test refuses trailing characters such as "12x"; a number too large for size_t comes
    // back as an error.
    if (error != std::errc() || ptr != value.data() + value.size() || value.empty()) return false;
    length = parsed;
    found = true;
  }
  return found;
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
  // The rest of an oversized body goes first and never enters the buffer; only bytes after it are
  // kept.
  if (skipping_ > 0) {
    std::size_t dropped = std::min(skipping_, bytes.size());
    skipping_ -= dropped;
    bytes.remove_prefix(dropped);
  }
  // Bytes already read are erased here, once per feed, so next only moves start_ and need not
  // shift the buffer for each frame.
  compact();
  buffer_.append(bytes);
}

void FrameReader::compact() {
  if (start_ == 0) return;
  buffer_.erase(0, start_);
  start_ = 0;
}

FrameReader::Frame FrameReader::next() {
  Frame frame;
  if (skipping_ > 0) return frame;
  std::string_view unread(buffer_.data() + start_, buffer_.size() - start_);
  if (!inBody_) {
    // The header ends at an empty line; a client that ends its lines with
    // a bare line feed is understood too.
    std::size_t end = std::string_view::npos;
    std::size_t after = 0;
    for (std::size_t i = 0; i < unread.size(); ++i) {
      if (unread[i] != '\n') continue;
      // For "Content-Length: 5\r\n\r\nhello" the loop stops with end 18 and after 21, where the
      // body begins. The "\r" left at the header's end is taken off by trimmed.
      if (i + 1 < unread.size() && unread[i + 1] == '\n') {
        end = i;
        after = i + 2;
        break;
      }
      if (i + 2 < unread.size() && unread[i + 1] == '\r' && unread[i + 2] == '\n') {
        end = i;
        after = i + 3;
        break;
      }
    }
    if (end == std::string_view::npos) {
      if (unread.size() > kMaxHeader) {
        // No header is this long: drop what came, and read on from the
        // next line that could begin one.
        std::size_t lastLine = unread.rfind('\n');
        start_ += lastLine == std::string_view::npos ? unread.size() : lastLine + 1;
        frame.kind = Kind::kBadHeader;
      }
      return frame;
    }
    std::size_t length = 0;
    bool good = contentLength(unread.substr(0, end), length);
    start_ += after;
    if (!good) {
      frame.kind = Kind::kBadHeader;
      return frame;
    }
    if (length > maxBody_) {
      std::size_t have = buffer_.size() - start_;
      // With a length over the limit and only part of the body here, the rest is left to feed: of
      // 100 bytes with 30 held, 30 are dropped and skipping_ becomes 70.
      std::size_t dropped = std::min(have, length);
      start_ += dropped;
      skipping_ = length - dropped;
      frame.kind = Kind::kTooLarge;
      return frame;
    }
    bodySize_ = length;
    // Kept across calls, so that a body still incomplete is not searched for a header next time.
    inBody_ = true;
    // Taken again because start_ has moved past the header.
    unread = std::string_view(buffer_.data() + start_, buffer_.size() - start_);
  }
  // A length of 0 passes at once and gives a message with an empty body.
  if (unread.size() < bodySize_) return frame;
  frame.kind = Kind::kMessage;
  frame.body.assign(unread.substr(0, bodySize_));
  start_ += bodySize_;
  inBody_ = false;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return frame;
}

std::string frameMessage(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

}  // namespace icaddlint::lsp
