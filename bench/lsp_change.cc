// bench_lsp_change ICADDLINT FILE CHANGES
//
// Starts ICADDLINT --lsp, opens FILE in it and makes CHANGES changes of one
// character in the middle of the document, each saved at once so that the
// server checks it without waiting for typing to pause. Prints the median
// seconds from sending a change to receiving its diagnostics, and the
// slowest.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/framing.h"

namespace {

using Json = nlohmann::json;
using icaddlint::lsp::FrameReader;

// Both stay -1 until main has made the pipes; then toServer feeds the child's standard input and
// fromServer carries its standard output.
int toServer = -1, fromServer = -1;
FrameReader reader;

// A write to a pipe may take fewer bytes than it was given, so the loop goes on from `at` until
// the whole frame is out.
void send(const Json& message) {
  std::string bytes = icaddlint::lsp::frameMessage(message.dump());
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t written = ::write(toServer, bytes.data() + at, bytes.size() - at);
    if (written <= 0) std::exit(1);
    at += static_cast<std::size_t>(written);
  }
}

// Asks the reader for a message before reading the pipe, since one read may bring several
// messages, and a read with the wanted one already held could block. A frame of any other kind
// leads to another read.
Json receive() {
  for (;;) {
    FrameReader::Frame frame = reader.next();
    if (frame.kind == FrameReader::Kind::kMessage) return Json::parse(frame.body);
    char block[1 << 16];
    ssize_t got = ::read(fromServer, block, sizeof block);
    if (got <= 0) {
      std::fprintf(stderr, "bench_lsp_change: the server ended\n");
      std::exit(1);
    }
    reader.feed(std::string_view(block, static_cast<std::size_t>(got)));
  }
}

// Drops every other message, diagnostics of another version included, so that a late result is not
// taken for the current change. A message without a version counts as -1, which matches none of
// the versions sent.
void waitForDiagnostics(int version) {
  for (;;) {
    Json message = receive();
    if (message.value("method", "") == "textDocument/publishDiagnostics" &&
        message["params"].value("version", -1) == version)
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_lsp_change ICADDLINT FILE CHANGES\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  int changes = std::atoi(argv[3]);

  // In each pipe, [0] is the end to read from and [1] the end to write to.
  int up[2], down[2];
  if (::pipe(up) != 0 || ::pipe(down) != 0) return 1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(up[0], 0);
    ::dup2(down[1], 1);
    ::close(up[1]);
    ::close(down[0]);
    ::execl(argv[1], argv[1], "--lsp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(up[0]);
  ::close(down[1]);
  toServer = up[1];
  fromServer = down[0];

  const std::string uri = "file:///bench/book.icadd";
  send({{"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "initialize"},
        {"params", {{"capabilities", Json::object()}}}});
  receive();
  send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params",
         {{"textDocument", {{"uri", uri}, {"languageId", "icadd"}, {"version", 1}, {"text", text}}}}}});
  // Waiting here keeps the check of the freshly opened document out of the first change's time.
  waitForDiagnostics(1);

  // A line in the middle, whose start gets one letter more each time.
  int64_t line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2), '\n');
  std::vector<double> seconds;
  for (int i = 0; i < changes; ++i) {
    // didOpen sent version 1, so the changes are numbered 2, 3 and so on.
    int version = i + 2;
    Json position{{"line", line}, {"character", 0}};
    auto start = std::chrono::steady_clock::now();
    // Start and end are the same position, so the "x" is inserted and replaces nothing.
    Json change{{"range", {{"start", position}, {"end", position}}}, {"text", "x"}};
    Json params{{"textDocument", {{"uri", uri}, {"version", version}}},
                {"contentChanges", Json::array({change})}};
    send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", params}});
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didSave"},
          {"params", {{"textDocument", {{"uri", uri}}}}}});
    waitForDiagnostics(version);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The protocol wants the shutdown request answered before the exit notification is sent.
  send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  receive();
  send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  ::close(toServer);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::sort(seconds.begin(), seconds.end());
  // With no changes made there is no element for the median or back() to read.
  if (seconds.empty()) return 1;
  // Five timings give index 2, the middle one; four also give index 2, the upper of the middle
  // two.
  std::printf("%.4f %.4f\n", seconds[seconds.size() / 2], seconds.back());
  return 0;
}
