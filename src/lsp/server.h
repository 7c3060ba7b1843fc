#pragma once

// The language server's state and its answers to messages, apart from how the
// messages come and go.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/configuration.h"
#include "lsp/analysis.h"
#include "lsp/framing.h"
#include "lsp/text_positions.h"
#include "replace/replacer.h"

namespace icaddlint::lsp {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The language server's state and its answers to messages, apart from how
// the messages come and go: each message body is handed in, and what the
// server sends goes to send as a whole message.
class Server {
 public:
  // How the configuration file of a document's path is found and read:
  // false, with a message naming the file, when it is faulty.
  using ConfigurationLookup =
      std::function<bool(const std::string& path, Configuration& into, std::string& error)>;

  Server(std::function<void(const Json&)> send, const global::RuleSet* cleanUp,
         ConfigurationLookup lookup = {});

  // One message's bytes, as framed.
  void handleBody(std::string_view body);
  // A frame the reader could not take.
  void handleBadFrame(FrameReader::Kind kind);

  // When a document's check is due next, if one is.
  std::optional<Clock::time_point> nextCheck() const;
  // Checks the documents whose checks are due by now. Before it publishes a
  // check, the server takes in what came meanwhile through poll (see
  // runOverDescriptors); a check of a version since changed is not published.
  void runDueChecks(Clock::time_point now, const std::function<void()>& poll = {});

  // The most bytes the texts of the open documents hold together; a
  // document that would pass it is not kept, and the editor is told.
  static constexpr std::size_t kMaxOpenBytes = std::size_t{512} << 20;
  void setMaxOpenBytes(std::size_t bytes) { maxOpenBytes_ = bytes; }

  bool exited() const { return exited_; }
  // The exit status the protocol gives: 0 after shutdown, 1 otherwise.
  int exitStatus() const { return shutdown_ ? 0 : 1; }

  // How long a document waits after a change before it is checked: typing
  // goes on meanwhile.
  static constexpr std::chrono::milliseconds kDebounce{150};

 private:
  struct Document {
    std::string uri;
    std::string text;
    int64_t version = 0;
    LineIndex lines;
    std::optional<Clock::time_point> due;  // a check to publish
    // The last check, for the version it was made of.
    std::optional<int64_t> checkedVersion;
    std::vector<Finding> findings;
    std::array<Severity, kRuleCount> severities{};
    std::optional<std::string> path;        // of a file: URI
    std::optional<std::string> configFile;  // the .icaddlint.toml that applies, as last looked up
    std::string configError;                // what was last told of a faulty one
    std::string checkFailure;               // why its last check could not be made, as told
    std::string repairFailure;              // the same of its last repair
    std::vector<std::string> notes;         // what its runs said, as logged
  };

  void handleRequest(const Json& id, const std::string& method, const Json& params);
  void handleNotification(const std::string& method, const Json& params);
  void handleResponse(const Json& message);
  void respond(const Json& id, Json result);
  void respondError(const Json& id, int code, const std::string& message);
  void notify(const std::string& method, Json params);
  void request(const std::string& method, Json params);

  Json initialize(const Json& params);
  void didOpen(const Json& params);
  void didChange(const Json& params);
  void didClose(const Json& params);
  // False, with the document dropped and the editor told, when the open
  // documents' texts pass the limit with this one's.
  bool withinLimit(const std::string& uri);
  Json pullDiagnostics(const Json& params);
  Json codeActions(const Json& params);
  Json hover(const Json& params);
  void applySettings(const Json& settings);
  void requestConfiguration();
  void settingsChanged();

  Document* document(const Json& textDocument);
  void check(Document& document);
  void tell(Document& document, const DocumentRun& run, bool repair);
  void publish(const Document& document);
  LintSettings settingsFor(Document& document);
  Json diagnosticsOf(const Document& document) const;
  Json diagnostic(const Document& document, const Finding& finding, const Place& place) const;
  Json range(const Document& document, std::size_t begin, std::size_t end) const;
  Json textEdits(const Document& document, const std::vector<ByteEdit>& edits) const;
  std::optional<ByteRange> rangeOf(const Document& document, const Finding& finding,
                                   const Place& place) const;

  std::function<void(const Json&)> send_;
  const global::RuleSet* cleanUp_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  bool clientPulls_ = false;
  bool clientRefreshesDiagnostics_ = false;
  bool clientConfiguration_ = false;
  bool clientWatchesFiles_ = false;
  std::map<std::string, Document> documents_;
  Configuration editor_;  // the editor's settings, over the configuration file's
  ConfigurationLookup lookup_;
  int64_t settingsGeneration_ = 0;
  std::size_t maxOpenBytes_ = kMaxOpenBytes;  // counts the editor's changes of settings
  int64_t nextRequestId_ = 1;
  std::map<int64_t, std::string> pendingRequests_;
  // The repair of one document's version, kept for the code actions asked
  // of it in turn; one only, so that memory stays that of the texts.
  struct Repaired {
    std::string uri;
    int64_t version = 0;
    OfferedRepair offered;
  };
  std::optional<Repaired> repaired_;
  // For the findings of the document's last check.
  const OfferedRepair& repairOf(Document& document);
};

// Serves the client on the descriptors in and out until it exits or goes:
// the exit status the protocol gives.
int runOverDescriptors(int in, int out, const global::RuleSet* cleanUp, Server::ConfigurationLookup lookup);

}  // namespace icaddlint::lsp
