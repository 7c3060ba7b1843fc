// The language server's message reader on the input after its first byte,
// which picks the size of the pieces it is fed in: fed in pieces or whole,
// it gives the same frames and holds no more than a header and a body.
// Each message then goes to a server, which must answer without failing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/framing.h"
#include "lsp/server.h"

namespace {

using icaddlint::lsp::FrameReader;

constexpr std::size_t kMaxBody = 1024;

std::vector<FrameReader::Frame> framesOf(std::string_view input, std::size_t pieceSize) {
  FrameReader reader(kMaxBody);
  std::vector<FrameReader::Frame> frames;
  for (std::size_t at = 0; at < input.size(); at += pieceSize) {
    reader.feed(input.substr(at, pieceSize));
    if (reader.pending() > FrameReader::kMaxHeader + kMaxBody + pieceSize) {
      std::fprintf(stderr, "lsp_reader_fuzzer: the reader holds %zu bytes\n", reader.pending());
      std::abort();
    }
    for (FrameReader::Frame frame = reader.next(); frame.kind != FrameReader::Kind::kNone;
         frame = reader.next())
      frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::size_t pieceSize = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<FrameReader::Frame> pieces = framesOf(input, pieceSize);
  std::vector<FrameReader::Frame> whole = framesOf(input, input.size() + 1);
  if (pieces.size() != whole.size()) {
    std::fprintf(stderr, "lsp_reader_fuzzer: %zu frames in pieces, %zu whole\n", pieces.size(), whole.size());
    std::abort();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind != whole[i].kind || pieces[i].body != whole[i].body) {
      std::fprintf(stderr, "lsp_reader_fuzzer: frame %zu differs\n", i);
      std::abort();
    }
  }
  icaddlint::lsp::Server server([](const icaddlint::lsp::Json&) {}, nullptr);
  for (const FrameReader::Frame& frame : pieces) {
    if (frame.kind == FrameReader::Kind::kMessage) {
      server.handleBody(frame.body);
    } else {
      server.handleBadFrame(frame.kind);
    }
  }
  server.runDueChecks(icaddlint::lsp::Clock::now() + std::chrono::hours(1));
  return 0;
}
