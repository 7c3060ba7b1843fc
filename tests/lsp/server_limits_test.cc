// The server in this process, for what a client over pipes cannot reach
// quickly: the bound on the open documents' memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/server.h"

namespace icaddlint::lsp {
namespace {

std::string body(const Json& message) { return message.dump(); }

TEST(ServerLimits, ADocumentPastTheMemoryBoundIsNotKept) {
  std::vector<Json> sent;
  Server server([&](const Json& message) { sent.push_back(message); }, nullptr);
  server.setMaxOpenBytes(100);
  server.handleBody(body({{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "initialize"},
                          {"params", {{"capabilities", Json::object()}}}}));
  auto open = [&](const std::string& uri, const std::string& text) {
    server.handleBody(body({{"jsonrpc", "2.0"},
                            {"method", "textDocument/didOpen"},
                            {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}}));
  };
  auto told = [&](const std::string& uri) {
    for (const Json& message : sent)
      if (message.value("method", "") == "window/showMessage" &&
          message["params"]["message"].get<std::string>().find(uri) != std::string::npos)
        return true;
    return false;
  };
  open("file:///a.icadd", std::string(60, 'a'));
  open("file:///b.icadd", std::string(60, 'b'));
  EXPECT_FALSE(told("file:///a.icadd"));
  EXPECT_TRUE(told("file:///b.icadd"));
  // A change that grows a document past the bound drops it too.
  server.handleBody(body({{"jsonrpc", "2.0"},
                          {"method", "textDocument/didChange"},
                          {"params",
                           {{"textDocument", {{"uri", "file:///a.icadd"}, {"version", 2}}},
                            {"contentChanges", {{{"text", std::string(200, 'a')}}}}}}}));
  EXPECT_TRUE(told("file:///a.icadd"));
  // With room again, a document is kept and checked.
  sent.clear();
  open("file:///c.icadd", "</b>\n");
  server.runDueChecks(Clock::now() + std::chrono::hours(1));
  bool published = false;
  for (const Json& message : sent)
    published = published ||
                (message.value("method", "") == "textDocument/publishDiagnostics" &&
                 message["params"]["uri"] == "file:///c.icadd" && !message["params"]["diagnostics"].empty());
  EXPECT_TRUE(published);
}

}  // namespace
}  // namespace icaddlint::lsp
