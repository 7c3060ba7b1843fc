/*
 * Feeds byte streams to a FrameReader in pieces of chosen sizes and checks the frames that come
 * out. Most tests go through framesOf, which feeds a piece and then drains the reader; the last
 * drives the reader itself to watch its buffer. Together they cover split messages, header forms,
 * recovery after bad input and the bound on an unfinished header.
 */
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace icaddlint::lsp {
namespace {

using Kind = FrameReader::Kind;

// Everything the reader gives for bytes fed in pieces of pieceSize.
std::vector<FrameReader::Frame> framesOf(const std::string& bytes, std::size_t pieceSize,
                                         std::size_t maxBody = FrameReader::kDefaultMaxBody) {
  FrameReader reader(maxBody);
  std::vector<FrameReader::Frame> frames;
  // pieceSize must not be zero, or the loop would never advance; substr shortens the last piece.
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    reader.feed(std::string_view(bytes).substr(at, pieceSize));
    // One piece can complete several frames, so the reader is drained until kNone before more is
    // fed.
    for (FrameReader::Frame frame = reader.next(); frame.kind != Kind::kNone; frame = reader.next())
      frames.push_back(frame);
  }
  return frames;
}

TEST(FrameReader, MessagesComeWholeHoweverTheBytesAreSplit) {
  // The empty body in the middle must still arrive as a kMessage, distinct from kNone, which means
  // that no frame is ready. The last body's length has to count é as two bytes.
  std::string bytes = frameMessage("{\"a\":1}") + frameMessage("") + frameMessage("{\"b\":\"\xC3\xA9\"}");
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
    SCOPED_TRACE(piece);
    std::vector<FrameReader::Frame> frames = framesOf(bytes, piece);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].body, "{\"a\":1}");
    EXPECT_EQ(frames[1].body, "");
    EXPECT_EQ(frames[2].body, "{\"b\":\"\xC3\xA9\"}");
    for (const auto& frame : frames) EXPECT_EQ(frame.kind, Kind::kMessage);
  }
}

TEST(FrameReader, HeadersAreReadAsTheProtocolAllows) {
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string body;
  };
  const Case cases[] = {
      {"other fields",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}",
       Kind::kMessage, "{}"},
      {"name in any case", "content-length:2\r\n\r\n{}", Kind::kMessage, "{}"},
      {"bare line feeds", "Content-Length: 2\n\n{}", Kind::kMessage, "{}"},
      {"no length", "Content-Type: x\r\n\r\n{}", Kind::kBadHeader, ""},
      {"a length not a number", "Content-Length: 2x\r\n\r\n{}", Kind::kBadHeader, ""},
      {"a negative length", "Content-Length: -2\r\n\r\n{}", Kind::kBadHeader, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FrameReader::Frame> frames = framesOf(c.bytes, c.bytes.size());
    // Only the first frame is compared, since after a bad header the leftover {} is still in the
    // stream.
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].kind, c.kind);
    EXPECT_EQ(frames[0].body, c.body);
  }
}

TEST(FrameReader, GoesOnAfterABadHeaderAndATooLargeBody) {
  std::string big(100, 'x');
  // A header block without a length, a 100-byte body against the limit of 50, then a good message:
  // each of the first two must yield exactly one frame and leave the reader at the start of the
  // next, even when fed byte by byte.
  std::string bytes = "Nothing: here\r\n\r\n" + frameMessage(big) + frameMessage("{}");
  for (std::size_t piece : {std::size_t{1}, std::size_t{16}, bytes.size()}) {
    SCOPED_TRACE(piece);
    std::vector<FrameReader::Frame> frames = framesOf(bytes, piece, 50);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].kind, Kind::kBadHeader);
    EXPECT_EQ(frames[1].kind, Kind::kTooLarge);
    EXPECT_EQ(frames[2].kind, Kind::kMessage);
    EXPECT_EQ(frames[2].body, "{}");
  }
}

TEST(FrameReader, HoldsNoEndlessHeader) {
  FrameReader reader;
  std::string line(1000, 'a');
  bool dropped = false;
  // Each round adds 1002 bytes and never the blank line that would end the header, so only the
  // size limit can produce kBadHeader.
  for (int i = 0; i < 100 && !dropped; ++i) {
    reader.feed(line + "\r\n");
    dropped = reader.next().kind == Kind::kBadHeader;
  }
  EXPECT_TRUE(dropped);
  // The slack of 2000 allows for input arriving in whole lines, which can overshoot the limit
  // before the reader drops them.
  EXPECT_LE(reader.pending(), FrameReader::kMaxHeader + 2000);
}

}  // namespace
}  // namespace icaddlint::lsp
