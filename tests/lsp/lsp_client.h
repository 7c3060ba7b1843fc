#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/framing.h"

namespace icaddlint::testing {

using Json = nlohmann::json;

// A scripted editor: runs `icaddlint --lsp` with pipes for its standard
// input and output and speaks to it message by message.
class LspClient {
 public:
  LspClient();
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;

  void sendRaw(const std::string& bytes);
  void send(const Json& message) { sendRaw(lsp::frameMessage(message.dump())); }
  // Sends a request and gives back its response; what comes before it
  // is kept for waitFor.
  Json request(const std::string& method, const Json& params);
  void notify(const std::string& method, const Json& params);
  // The first message, of those kept or still to come, that matches; none
  // when the server ends first or sends nothing for a long while.
  std::optional<Json> waitFor(const std::function<bool(const Json&)>& matches);
  // The next publishDiagnostics for uri.
  std::optional<Json> diagnosticsFor(const std::string& uri);
  // initialize with the capabilities given, then initialized.
  Json initialize(const Json& capabilities = Json::object());

  // Closes the server's standard input: the editor went away.
  void closeInput();
  // Waits for the server to end: its exit status, or -1.
  int wait();

 private:
  std::optional<Json> receive();

  pid_t pid_ = -1;
  int in_ = -1;   // the server's standard input
  int out_ = -1;  // its standard output
  lsp::FrameReader reader_;
  std::vector<Json> kept_;
  int nextId_ = 1000;
};

}  // namespace icaddlint::testing
