/*
 * Speaks the Language Server Protocol over a pair of descriptors. Bytes read become frames,
 * handleBody sorts them into requests, notifications and responses, and the handlers answer
 * through send_. Open texts live in documents_; for a client that takes pushed diagnostics a
 * change sets a due time, and the loop at the end runs the check then and publishes the findings,
 * while a client that pulls has the check run on request. Findings belong to one document version,
 * so handlers call check before reading them. Settings come from a configuration file with the
 * editor's own laid over it.
 */
#include "lsp/server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "encoding/source_encoding.h"
#include "lsp/config_file.h"
#include "render/explanation.h"
#include "render/messages.h"
#include "version.h"

namespace icaddlint::lsp {

namespace {

// The error codes of JSON-RPC and of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

constexpr const char* kFixAllKind = "source.fixAll.icaddlint";

// The numbers are the protocol's: 1 error, 2 warning, 3 information. A note leaves the switch and
// so becomes information.
int severityOf(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return 1;
    case Severity::kWarning:
      return 2;
    case Severity::kNote:
      break;
  }
  return 3;
}

// Whether a code action of kind is among those the client asked for.
bool wanted(const Json& only, std::string_view kind) {
  // A client that sets no filter leaves this null, and then every kind is wanted. An empty array
  // is a filter too and lets nothing through.
  if (!only.is_array()) return true;
  for (const Json& entry : only) {
    if (!entry.is_string()) continue;
    const std::string& asked = entry.get_ref<const std::string&>();
    // A kind covers its sub-kinds at a dot: "source.fixAll" asks for "source.fixAll.icaddlint" as
    // well, but "source.fix" does not, because the next character is "A" and not a dot.
    if (kind == asked ||
        (kind.size() > asked.size() && kind.substr(0, asked.size()) == asked && kind[asked.size()] == '.'))
      return true;
  }
  return false;
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

// The limit counts bytes, so the cut can split a character of several bytes; the dump in
// runOverDescriptors replaces such a remnant instead of throwing. Line breaks become spaces to
// keep the title on one line.
std::string shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string part(text.substr(0, kShown));
  for (char& c : part)
    if (c == '\n' || c == '\r') c = ' ';
  return "\"" + part + (text.size() > kShown ? "..." : "") + "\"";
}

// A quick fix's title, from what its edit does to the text.
std::string editTitle(std::string_view text, const ByteEdit& edit) {
  // An edit whose begin equals its end removes nothing and is an insertion; one with empty text is
  // a pure removal.
  std::string_view removed = text.substr(edit.begin, edit.end - edit.begin);
  if (removed.empty()) return "Insert " + shown(edit.text);
  if (edit.text.empty()) return "Remove " + shown(removed);
  return "Replace " + shown(removed) + " with " + shown(edit.text);
}

// The title of a quick fix of one or several edits.
std::string editsTitle(std::string_view text, const std::vector<ByteEdit>& edits) {
  std::string title;
  for (const ByteEdit& edit : edits) {
    // The offsets of each edit refer to the text before any of them is applied, so the same
    // unchanged text serves for the whole list.
    std::string one = editTitle(text, edit);
    if (!title.empty()) {
      title += ", then ";
      // Joins as in: Insert "a", then remove "b". The title begins with a verb, so there is a
      // first letter to lower.
      one[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(one[0])));
    }
    title += one;
  }
  return title;
}

}  // namespace

// The cleanUp pointer is kept for repairs made much later, so the rule set must outlive the
// server. It is null when the rules could not be loaded, and an empty lookup is allowed too:
// settingsFor then uses the editor's settings alone.
Server::Server(std::function<void(const Json&)> send, const global::RuleSet* cleanUp,
               ConfigurationLookup lookup)
    : send_(std::move(send)), cleanUp_(cleanUp), lookup_(std::move(lookup)) {}

void Server::respond(const Json& id, Json result) {
  send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// The id is null where the message's own could not be read, as JSON-RPC asks.
void Server::respondError(const Json& id, int code, const std::string& message) {
  send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::notify(const std::string& method, Json params) {
  send_(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// A response carries the id but not the method, so the method is remembered here under the id
// until handleResponse takes it out again.
void Server::request(const std::string& method, Json params) {
  int64_t id = nextRequestId_++;
  pendingRequests_[id] = method;
  send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

void Server::handleBadFrame(FrameReader::Kind kind) {
  if (kind == FrameReader::Kind::kTooLarge) {
    respondError(nullptr, kInvalidRequest,
                 "icaddlint: the message is larger than the server takes; it was skipped");
  } else {
    respondError(nullptr, kParseError,
                 "icaddlint: a message header without a Content-Length; it was skipped");
  }
}

void Server::handleBody(std::string_view body) {
  // The last argument turns exceptions off: bad JSON gives a discarded value, which the next line
  // tests.
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    respondError(nullptr, kParseError, "icaddlint: the message is not JSON; send JSON-RPC 2.0 messages");
    return;
  }
  // The order of the tests matters, since contains and the key lookup need an object. A batch,
  // being an array, is refused here as well.
  if (!message.is_object() || !message.contains("jsonrpc") || message["jsonrpc"] != "2.0") {
    Json id = message.is_object() && message.contains("id") ? message["id"] : Json(nullptr);
    // Only integers and strings are echoed as ids; one such as 1.5 is answered with null.
    if (!id.is_number_integer() && !id.is_string()) id = nullptr;
    respondError(id, kInvalidRequest, "icaddlint: the message is not a JSON-RPC 2.0 object");
    return;
  }
  auto method = message.find("method");
  auto id = message.find("id");
  bool goodId = id != message.end() && (id->is_number_integer() || id->is_string());
  if (method == message.end()) {
    // Without a method, a good id together with a result or an error marks the client's answer to
    // one of the server's own requests.
    if (goodId && (message.contains("result") || message.contains("error"))) {
      try {
        handleResponse(message);
      } catch (const Json::exception&) {
        // Settings of the wrong shape are left as they were.
      }
    } else {
      respondError(goodId ? *id : Json(nullptr), kInvalidRequest, "icaddlint: the message has no method");
    }
    return;
  }
  // A null id beside a method passes. As the dispatch below goes by the presence of an id, such a
  // message counts as a request and is answered with a null id.
  if (!method->is_string() || (id != message.end() && !goodId && !id->is_null())) {
    respondError(goodId ? *id : Json(nullptr), kInvalidRequest,
                 "icaddlint: the message's method or id is not valid");
    return;
  }
  // Missing parameters become an empty object, so that a handler needing one fails in at() and
  // takes the same path as wrong parameters.
  Json params = message.value("params", Json::object());
  const std::string& name = method->get_ref<const std::string&>();
  // The handlers read parameters with at() and get(), which throw on a missing or mistyped value,
  // instead of testing each. A request is then answered with an error; a notification is dropped
  // silently, because it has no id to answer to.
  try {
    if (id != message.end()) {
      handleRequest(*id, name, params);
    } else {
      handleNotification(name, params);
    }
  } catch (const Json::exception& error) {
    // A parameter missing or of the wrong type.
    if (id != message.end())
      respondError(*id, kInvalidParams,
                   std::string("icaddlint: bad parameters of ") + name + ": " + error.what());
  }
}

// The gates stand in a fixed order: initialize works once, other methods need it first, and after
// shutdown they are refused, a second shutdown included.
void Server::handleRequest(const Json& id, const std::string& method, const Json& params) {
  if (method == "initialize") {
    if (initialized_) {
      respondError(id, kInvalidRequest, "icaddlint: the server is initialized already");
      return;
    }
    // initialized_ is set at the end of initialize, so parameters that make it throw leave the
    // server waiting and the client can send initialize again.
    respond(id, initialize(params));
    return;
  }
  if (!initialized_) {
    respondError(id, kServerNotInitialized, "icaddlint: send initialize first");
    return;
  }
  if (shutdown_) {
    respondError(id, kInvalidRequest, "icaddlint: the server is shut down; send exit");
    return;
  }
  if (method == "shutdown") {
    shutdown_ = true;
    respond(id, nullptr);
  } else if (method == "textDocument/diagnostic") {
    respond(id, pullDiagnostics(params));
  } else if (method == "textDocument/codeAction") {
    respond(id, codeActions(params));
  } else if (method == "textDocument/hover") {
    respond(id, hover(params));
  } else {
    respondError(id, kMethodNotFound, "icaddlint: the server has no method " + method);
  }
}

void Server::handleNotification(const std::string& method, const Json& params) {
  // Handled ahead of the state test below, so exit ends the server before initialize and after
  // shutdown alike.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;  // notifications are dropped, as the protocol says
  if (method == "initialized") {
    requestConfiguration();
    // A configuration file changed on disk (a rule disabled by the code
    // action, then saved) changes what every document shows.
    if (clientWatchesFiles_) {
      Json watcher{
          {"id", "icaddlint-configuration"},
          {"method", "workspace/didChangeWatchedFiles"},
          {"registerOptions", {{"watchers", Json::array({Json{{"globPattern", "**/.icaddlint.toml"}}})}}}};
      request("client/registerCapability", Json{{"registrations", Json::array({watcher})}});
    }
  } else if (method == "workspace/didChangeWatchedFiles") {
    // Which files changed is not read: settingsFor looks the configuration up again for every
    // document, so it is enough to mark them all unchecked.
    settingsChanged();
  } else if (method == "textDocument/didOpen") {
    didOpen(params);
  } else if (method == "textDocument/didChange") {
    didChange(params);
  } else if (method == "textDocument/didSave") {
    // Saving cuts the wait after typing short. Without a due time there is no check outstanding,
    // and nothing is started; a document of a pulling client has none.
    if (Document* open = document(params.at("textDocument")); open && open->due) open->due = Clock::now();
  } else if (method == "textDocument/didClose") {
    didClose(params);
  } else if (method == "workspace/didChangeConfiguration") {
    // The presence test must come first, as looking up a missing key in a const object is
    // undefined. The conditional yields a temporary copy, which the reference keeps alive to the
    // end of the block.
    const Json& settings = params.contains("settings") ? params["settings"] : Json(nullptr);
    if (settings.is_object() && settings.contains("icaddlint")) {
      applySettings(settings["icaddlint"]);
      settingsChanged();
    } else {
      // Clients that pull settings send none here, only word of a change.
      requestConfiguration();
    }
  }
}

// Answers are matched by id against pendingRequests_; an unknown id is ignored, and so is a
// string, since the server numbers its requests. Of the answers only the one to
// workspace/configuration has an effect.
void Server::handleResponse(const Json& message) {
  const Json& id = message["id"];
  if (!id.is_number_integer()) return;
  auto pending = pendingRequests_.find(id.get<int64_t>());
  if (pending == pendingRequests_.end()) return;
  // Copied before the erase, which ends the life of the entry the iterator points to.
  std::string method = pending->second;
  pendingRequests_.erase(pending);
  if (method != "workspace/configuration" || !message.contains("result")) return;
  const Json& result = message["result"];
  // One section was asked for, so the first element is the answer to it. A client without such
  // settings may send null there, which applySettings takes as no settings at all.
  if (result.is_array() && !result.empty()) {
    applySettings(result[0]);
    settingsChanged();
  }
}

Json Server::initialize(const Json& params) {
  const Json capabilities = params.value("capabilities", Json::object());
  // UTF-16 unless the client offers a count the server prefers: UTF-8
  // needs no conversion, UTF-32 is one unit a character.
  Json offered = capabilities.value("general", Json::object()).value("positionEncodings", Json::array());
  // The order of this list decides, not the client's: an offer of utf-16, utf-32 and utf-8 gives
  // utf-8.
  for (const char* preferred : {"utf-8", "utf-32"}) {
    bool found = false;
    for (const Json& entry : offered)
      if (entry.is_string() && entry.get_ref<const std::string&>() == preferred) found = true;
    if (found) {
      encoding_ = std::string_view(preferred) == "utf-8" ? PositionEncoding::kUtf8 : PositionEncoding::kUtf32;
      break;
    }
  }
  Json textDocument = capabilities.value("textDocument", Json::object());
  // The capability's presence is enough. From here on such a client's documents get no due time,
  // so nothing is pushed to it and its checks run inside its own requests.
  clientPulls_ = textDocument.contains("diagnostic");
  Json workspace = capabilities.value("workspace", Json::object());
  clientConfiguration_ = workspace.value("configuration", false);
  clientWatchesFiles_ =
      workspace.value("didChangeWatchedFiles", Json::object()).value("dynamicRegistration", false);
  clientRefreshesDiagnostics_ = workspace.value("diagnostics", Json::object()).value("refreshSupport", false);
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const Json& options = params["initializationOptions"];
    // The options may hold the settings under the key icaddlint or directly.
    applySettings(options.contains("icaddlint") ? options["icaddlint"] : options);
  }
  // Set last, after everything above that can throw.
  initialized_ = true;
  // The encoding announced here is the one offsetOf and positionOf use from now on, so it must not
  // change later. Sync kind 2 is incremental: didChange receives ranges and must apply them in
  // order. Saves come without the text, and the server's copy stays the one kept up by changes.
  return Json{
      {"capabilities",
       {{"positionEncoding", encodingName(encoding_)},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"diagnosticProvider",
         {{"identifier", "icaddlint"}, {"interFileDependencies", false}, {"workspaceDiagnostics", false}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix", kFixAllKind}}}},
        {"hoverProvider", true}}},
      {"serverInfo", {{"name", "icaddlint"}, {"version", kVersion}}}};
}

void Server::requestConfiguration() {
  // Without this capability the settings come from the initialization options and from what
  // didChangeConfiguration carries.
  if (!clientConfiguration_) return;
  request("workspace/configuration", Json{{"items", Json::array({Json{{"section", "icaddlint"}}})}});
}

// The editor's settings take the configuration file's keys (and the
// camel-case names editors' settings prefer).
void Server::applySettings(const Json& settings) {
  // Starts from an empty configuration rather than from editor_, so a key the editor no longer
  // sends falls back to the configuration file's value or the default.
  Configuration next;
  // Null, or anything else that is not an object, clears the editor's settings.
  if (!settings.is_object()) {
    editor_ = next;
    return;
  }
  // Both spellings are read in turn, so the camel-case one wins when both are given. A value that
  // is not a boolean counts as not given.
  auto flag = [&](const char* key, const char* alias, std::optional<bool>& into) {
    for (const char* name : {key, alias}) {
      auto found = settings.find(name);
      if (found != settings.end() && found->is_boolean()) into = found->get<bool>();
    }
  };
  flag("paragraphs", "paragraphs", next.paragraphs);
  flag("keep-attributes", "keepAttributes", next.keepAttributes);
  flag("soft-returns", "softReturns", next.softReturns);
  if (auto encoding = settings.find("encoding");
      encoding != settings.end() && encoding->is_string() && !encoding->get_ref<const std::string&>().empty())
    next.encoding = encoding->get<std::string>();
  // The two lists add up; neither replaces the other.
  for (const char* key : {"disable", "disabledRules"}) {
    auto list = settings.find(key);
    if (list == settings.end() || !list->is_array()) continue;
    for (const Json& id : *list)
      if (id.is_string()) next.disable.push_back(id.get<std::string>());
  }
  if (auto levels = settings.find("severity"); levels != settings.end() && levels->is_object()) {
    for (const auto& [id, level] : levels->items()) {
      Rule rule;
      // Unknown rules and levels that are not strings are passed over, so one bad entry does not
      // cost the others.
      if (!ruleById(id, rule) || !level.is_string()) continue;
      const std::string& word = level.get_ref<const std::string&>();
      // A word outside these four, such as "warn", gives the rule its default level.
      RuleLevel given = word == "error"     ? RuleLevel::kError
                        : word == "warning" ? RuleLevel::kWarning
                        : word == "note"    ? RuleLevel::kNote
                        : word == "off"     ? RuleLevel::kOff
                                            : RuleLevel::kRuleDefault;
      next.severity[static_cast<std::size_t>(rule)] = given;
    }
  }
  editor_ = next;
}

// To be called after every change of editor_ or of a configuration file. It makes stale what was
// derived from the settings: the result ids, the cached repair and the documents' checked
// versions.
void Server::settingsChanged() {
  // Part of the result id in pullDiagnostics, so a client's earlier id no longer matches although
  // the document version is the same.
  ++settingsGeneration_;
  // The cached repair is keyed by document and version alone and would otherwise survive the
  // change.
  repaired_.reset();
  for (auto& [uri, open] : documents_) {
    open.checkedVersion.reset();
    if (!clientPulls_) open.due = Clock::now();
  }
  // A pulling client has to be asked to pull again; without refresh support it sees the new
  // findings at its next pull.
  if (clientPulls_ && clientRefreshesDiagnostics_) request("workspace/diagnostic/refresh", nullptr);
}

// Besides returning the settings this updates the document: configFile, from which codeActions
// offers to disable a rule, and configError.
LintSettings Server::settingsFor(Document& open) {
  // The configuration file first, as the command line finds it, then the
  // editor's settings over it.
  Configuration merged;
  // Forgotten before each lookup, so a file that is gone or cannot be read is no longer offered
  // for editing.
  open.configFile.reset();
  if (open.path && lookup_) {
    std::string error;
    if (lookup_(*open.path, merged, error)) {
      if (!merged.file.empty()) open.configFile = merged.file;
      open.configError.clear();
    } else {
      // Drops whatever the failed lookup had filled in, so half a file is never applied.
      merged = Configuration();
      // The same error is shown once, although settingsFor runs for checks, repairs and code
      // actions. A successful lookup clears it, and a later return of the error is shown again.
      if (error != open.configError) {
        open.configError = error;
        notify("window/showMessage",
               Json{{"type", 1},
                    {"message", "icaddlint: " + error + "; until then the editor's settings apply alone"}});
      }
    }
  }
  applyOver(editor_, merged);

  LintSettings settings;
  settings.run.insertParagraphs = merged.paragraphs.value_or(false);
  settings.run.keepAttributes = merged.keepAttributes.value_or(false);
  settings.run.softReturns = merged.softReturns.value_or(false);
  // The repair the code actions offer is the modern --fix's: the fewest edits.
  settings.run.leastRepair = true;
  // The editor has decoded the file already: its text is Unicode. The
  // classic tables read it as they read bytes; any other encoding named
  // reads it as UTF-8, so that its characters are found as characters.
  SourceEncoding encoding = SourceEncoding::kNone;
  // With no encoding, or a name that is not known, the run keeps its own default.
  if (merged.encoding && sourceEncodingByName(*merged.encoding, encoding)) {
    if (encoding == SourceEncoding::kMac || encoding == SourceEncoding::kCp437) {
      settings.run.encoding = encoding;
    } else if (encoding != SourceEncoding::kNone) {
      settings.run.encoding = SourceEncoding::kUtf8;
    }
  }
  for (const std::string& id : merged.disable) {
    Rule rule;
    // Ids that name no rule are ignored.
    if (ruleById(id, rule)) settings.disabled[static_cast<std::size_t>(rule)] = true;
  }
  settings.severity = merged.severity;
  return settings;
}

// Null when the document is not open; throws when the parameter has no uri. The pointer is good
// until the document is erased, which withinLimit can do.
Server::Document* Server::document(const Json& textDocument) {
  auto found = documents_.find(textDocument.at("uri").get<std::string>());
  return found == documents_.end() ? nullptr : &found->second;
}

void Server::didOpen(const Json& params) {
  const Json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  Document& open = documents_[uri];
  // Opening a uri again starts clean: findings, messages already told and due times of the earlier
  // text are gone.
  open = Document{};
  open.uri = uri;
  open.text = item.at("text").get<std::string>();
  open.version = item.value("version", int64_t{0});
  open.lines = LineIndex(open.text);
  open.path = pathOfUri(uri);
  // On false the entry has been erased and the reference open dangles, so nothing may follow but
  // the return.
  if (!withinLimit(uri)) return;
  if (!clientPulls_) open.due = Clock::now();
}

// Adds up the texts of all open documents, the new text included. Over the limit the document just
// opened or changed is the one dropped, and its pushed diagnostics are withdrawn. The uri passed
// must not be the document's own string, because the erase would destroy it while it is still used
// below.
bool Server::withinLimit(const std::string& uri) {
  std::size_t total = 0;
  for (const auto& [name, open] : documents_) total += open.text.size();
  if (total <= maxOpenBytes_) return true;
  documents_.erase(uri);
  if (repaired_ && repaired_->uri == uri) repaired_.reset();
  if (!clientPulls_)
    notify("textDocument/publishDiagnostics", Json{{"uri", uri}, {"diagnostics", Json::array()}});
  // The shift by 20 turns bytes into units of 1048576: 67108864 bytes would read as 64 MB.
  notify("window/showMessage",
         Json{{"type", 2},
              {"message", "icaddlint: " + uri + " is not checked: the open documents would hold more than " +
                              std::to_string(maxOpenBytes_ >> 20) + " MB; close some, then open it again"}});
  return false;
}

void Server::didChange(const Json& params) {
  Document* open = document(params.at("textDocument"));
  if (open == nullptr) return;
  // The changes of one notification build on each other: the positions of the second refer to the
  // text the first has left.
  for (const Json& change : params.at("contentChanges")) {
    const std::string& text = change.at("text").get_ref<const std::string&>();
    if (!change.contains("range")) {
      open->text = text;
    } else {
      const Json& range = change["range"];
      auto offset = [&](const Json& position) {
        return offsetOf(open->text, open->lines,
                        {position.at("line").get<int64_t>(), position.at("character").get<int64_t>()},
                        encoding_);
      };
      std::size_t begin = offset(range.at("start"));
      // An end before the start is raised to it, so the unsigned length cannot wrap around and the
      // change becomes an insertion.
      std::size_t end = std::max(begin, offset(range.at("end")));
      open->text.replace(begin, end - begin, text);
    }
    open->lines = LineIndex(open->text);
  }
  // A copy, since withinLimit may erase the document that owns the string.
  std::string uri = open->uri;
  if (!withinLimit(uri)) return;
  // A client that sends no version still gets a new one, as the cached findings and the repair are
  // told apart by it.
  open->version = params["textDocument"].value("version", open->version + 1);
  open->checkedVersion.reset();
  // The places in the old findings refer to the text before the change.
  open->findings.clear();
  // Each change moves the due time on, so a burst of typing leads to one check after the pause.
  if (!clientPulls_) open->due = Clock::now() + kDebounce;
}

void Server::didClose(const Json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (documents_.erase(uri) == 0) return;
  if (repaired_ && repaired_->uri == uri) repaired_.reset();
  // The editor drops what was published for it.
  if (!clientPulls_)
    notify("textDocument/publishDiagnostics", Json{{"uri", uri}, {"diagnostics", Json::array()}});
}

// The earliest due time, or nothing when no check is waiting; the loop then sleeps until the
// client sends something.
std::optional<Clock::time_point> Server::nextCheck() const {
  std::optional<Clock::time_point> next;
  for (const auto& [uri, open] : documents_)
    if (open.due && (!next || *open.due < *next)) next = open.due;
  return next;
}

void Server::check(Document& open) {
  // Makes repeated calls for one version cheap. An empty checkedVersion equals no version, which
  // is how a change of settings forces a new check of unchanged text.
  if (open.checkedVersion == open.version) return;
  LintSettings settings = settingsFor(open);
  DocumentRun run = checkDocument(settings, open.text);
  // Moving the findings out leaves the run's failure and notes intact, which tell reads next.
  open.findings = std::move(run.findings);
  tell(open, run, false);
  // The severities the configuration gives are kept with the findings.
  for (int rule = 0; rule < kRuleCount; ++rule)
    open.severities[static_cast<std::size_t>(rule)] = settings.severityOf(static_cast<Rule>(rule));
  open.checkedVersion = open.version;
}

// What the run said of the document: a failure as a message the editor
// shows, its notes in the log; each once, until it changes.
void Server::tell(Document& open, const DocumentRun& run, bool repair) {
  // Checks and repairs remember their failures apart. With one slot, a check that succeeds between
  // two failing repairs would clear it and the same message would pop up again.
  std::string& told = repair ? open.repairFailure : open.checkFailure;
  if (run.failure != told) {
    // Also set when the failure is empty, so a failure that returns after a success is shown anew.
    told = run.failure;
    if (!run.failure.empty())
      notify("window/showMessage",
             Json{{"type", 1}, {"message", "icaddlint: " + open.uri + ": " + run.failure}});
  }
  for (const std::string& note : run.notes) {
    if (std::find(open.notes.begin(), open.notes.end(), note) != open.notes.end()) continue;
    // A few are remembered: typing changes the lines a note names.
    constexpr std::size_t kNotesKept = 32;
    // The oldest note makes room; should it come again later, it is logged again.
    if (open.notes.size() == kNotesKept) open.notes.erase(open.notes.begin());
    open.notes.push_back(note);
    notify("window/logMessage", Json{{"type", 3}, {"message", "icaddlint: " + open.uri + ": " + note}});
  }
}

void Server::runDueChecks(Clock::time_point now, const std::function<void()>& poll) {
  // The uris are collected first, because poll handles client messages that may open or close
  // documents while this runs.
  std::vector<std::string> due;
  for (auto& [uri, open] : documents_)
    if (open.due && *open.due <= now) due.push_back(uri);
  for (const std::string& uri : due) {
    auto found = documents_.find(uri);
    if (found == documents_.end()) continue;
    int64_t version = found->second.version;
    check(found->second);
    // Cleared before poll: a change that arrives during poll sets a due time of its own, which
    // clearing afterwards would lose.
    found->second.due.reset();
    if (poll) poll();
    // What came meanwhile may have changed or closed the document: its
    // newest version is published when its own check is due.
    found = documents_.find(uri);
    // If version 7 was checked and version 8 came in during poll, the findings of 7 are not sent,
    // as their places may no longer fit the text.
    if (found == documents_.end() || found->second.version != version || exited_) continue;
    publish(found->second);
  }
}

void Server::publish(const Document& open) {
  notify("textDocument/publishDiagnostics",
         Json{{"uri", open.uri}, {"version", open.version}, {"diagnostics", diagnosticsOf(open)}});
}

Json Server::pullDiagnostics(const Json& params) {
  Document* open = document(params.at("textDocument"));
  // An unknown document gets an empty report without a result id, so a later pull cannot match it.
  if (open == nullptr) return Json{{"kind", "full"}, {"items", Json::array()}};
  check(*open);
  // The same version under the same settings gives the same findings: a
  // client that has them is told so rather than sent them again.
  std::string resultId = std::to_string(open->version) + "." + std::to_string(settingsGeneration_);
  if (params.value("previousResultId", Json(nullptr)) == resultId)
    return Json{{"kind", "unchanged"}, {"resultId", resultId}};
  return Json{{"kind", "full"}, {"resultId", resultId}, {"items", diagnosticsOf(*open)}};
}

// Without a range the callers differ: diagnostic falls back to the start of the document, a
// related place is left out, and codeActions and hover skip the finding.
std::optional<ByteRange> Server::rangeOf(const Document& open, const Finding& finding,
                                         const Place& place) const {
  return findingRange(open.text, finding.rule, place);
}

// Turns byte offsets into lines and characters of the agreed encoding. The offsets must belong to
// the current text, whose line index is used.
Json Server::range(const Document& open, std::size_t begin, std::size_t end) const {
  Position start = positionOf(open.text, open.lines, begin, encoding_);
  Position stop = positionOf(open.text, open.lines, end, encoding_);
  return Json{{"start", {{"line", start.line}, {"character", start.character}}},
              {"end", {{"line", stop.line}, {"character", stop.character}}}};
}

Json Server::diagnostic(const Document& open, const Finding& finding, const Place& place) const {
  std::optional<ByteRange> marked = rangeOf(open, finding, place);
  // A finding that marks nothing in the text still has to be shown somewhere, so it goes to the
  // very start.
  ByteRange at = marked.value_or(ByteRange{0, 0});
  const RuleInfo& info = ruleInfo(finding.rule);
  Json diagnostic{{"range", range(open, at.begin, at.end)},
                  {"severity", severityOf(open.severities[static_cast<std::size_t>(finding.rule)])},
                  {"code", info.id},
                  {"source", "icaddlint"},
                  {"message", findingMessage(finding)}};
  if (std::optional<ByteRange> related = rangeOf(open, finding, finding.related)) {
    diagnostic["relatedInformation"] = Json::array(
        {Json{{"location", {{"uri", open.uri}, {"range", range(open, related->begin, related->end)}}},
              {"message", relatedPlaceMessage(finding)}}});
  }
  return diagnostic;
}

Json Server::diagnosticsOf(const Document& open) const {
  Json diagnostics = Json::array();
  for (const Finding& finding : open.findings) {
    // A rule that counts several occurrences marks each of them.
    if (finding.occurrences.empty()) {
      diagnostics.push_back(diagnostic(open, finding, finding.place));
    } else {
      for (const Place& place : finding.occurrences) diagnostics.push_back(diagnostic(open, finding, place));
    }
  }
  return diagnostics;
}

// The ranges all refer to the text as it stands, which is how the protocol reads a list of edits;
// they must not be shifted for one another.
Json Server::textEdits(const Document& open, const std::vector<ByteEdit>& edits) const {
  Json list = Json::array();
  for (const ByteEdit& edit : edits)
    list.push_back(Json{{"range", range(open, edit.begin, edit.end)}, {"newText", edit.text}});
  return list;
}

// Keeps the repair of one document, the last one asked for, since code actions come in series for
// the same text. The check comes first because offeredRepair relates the edits to the findings.
// The reference returned ends with the next reset or with a repair of another document or version.
const OfferedRepair& Server::repairOf(Document& open) {
  check(open);
  if (!repaired_ || repaired_->uri != open.uri || repaired_->version != open.version) {
    repaired_.reset();
    Repaired fresh;
    fresh.uri = open.uri;
    fresh.version = open.version;
    DocumentRun run = repairDocument(settingsFor(open), open.text, cleanUp_);
    tell(open, run, true);
    fresh.offered = offeredRepair(open.text, open.findings, run);
    repaired_ = std::move(fresh);
  }
  return repaired_->offered;
}

Json Server::codeActions(const Json& params) {
  Json actions = Json::array();
  Document* open = document(params.at("textDocument"));
  if (open == nullptr) return actions;
  check(*open);
  const Json& asked = params.at("range");
  auto offset = [&](const Json& position) {
    return offsetOf(open->text, open->lines,
                    {position.at("line").get<int64_t>(), position.at("character").get<int64_t>()}, encoding_);
  };
  std::size_t begin = offset(asked.at("start"));
  std::size_t end = offset(asked.at("end"));
  Json only = params.value("context", Json::object()).value("only", Json(nullptr));
  // Taken once for the whole request; it also refreshes configFile, which the disable actions
  // below depend on.
  LintSettings settings = settingsFor(*open);
  std::vector<std::string> disableOffered;
  // A range over much of a large document gets the first quick fixes only;
  // fewer of those that are tried by checking the text with an edit applied.
  constexpr int kMaxQuickFixes = 64;
  constexpr int kMaxTried = 16;
  int offeredFixes = 0;
  int tried = 0;
  // Counted by index, because the repair's resolving list runs parallel to the findings.
  for (std::size_t index = 0; index < open->findings.size(); ++index) {
    const Finding& finding = open->findings[index];
    std::optional<ByteRange> at = rangeOf(*open, finding, finding.place);
    // Touching is enough: a cursor at 10 gets the actions of a finding from 5 to 10, so they are
    // still offered just behind the marked text.
    if (!at || at->end < begin || at->begin > end) continue;
    Json diagnostics = Json::array({diagnostic(*open, finding, finding.place)});
    // The repair is computed inside this test, so a request that wants no quick fix, or meets only
    // notes, does not pay for it here. Findings of note severity get no quick fix.
    if (wanted(only, "quickfix") &&
        open->severities[static_cast<std::size_t>(finding.rule)] != Severity::kNote &&
        offeredFixes < kMaxQuickFixes) {
      // The repair's own edits for the finding; for a character no record
      // names, the one of the copy's changes that resolves it alone. A fault
      // of the tags without edits of its own follows from one before it.
      const OfferedRepair& repair = repairOf(*open);
      std::vector<ByteEdit> edits =
          index < repair.resolving.size() ? repair.resolving[index] : std::vector<ByteEdit>();
      // The counter stands last in the condition, so it moves only for findings that really need a
      // trial; the first 16 of these are tried.
      if (edits.empty() && !isTagFault(finding.rule) && tried++ < kMaxTried)
        edits = editResolvingAlone(settings, open->text, finding, repair.all);
      if (!edits.empty()) {
        ++offeredFixes;
        actions.push_back(
            Json{{"title", editsTitle(open->text, edits) + " (" + ruleInfo(finding.rule).id + ")"},
                 {"kind", "quickfix"},
                 {"diagnostics", diagnostics},
                 {"isPreferred", true},
                 {"edit", {{"changes", {{open->uri, textEdits(*open, edits)}}}}}});
      }
    }
    std::string id = ruleInfo(finding.rule).id;
    // Independent of whether a fix was found. One action per rule is offered, however many
    // findings it has in the range.
    if (open->configFile && wanted(only, "quickfix") &&
        std::find(disableOffered.begin(), disableOffered.end(), id) == disableOffered.end()) {
      std::string config;
      if (readFile(*open->configFile, config)) {
        // The file as the editor holds it, where it is open.
        if (auto held = documents_.find(uriOfPath(*open->configFile)); held != documents_.end())
          config = held->second.text;
        disableOffered.push_back(id);
        ByteEdit edit = disableRuleEdit(config, id);
        LineIndex lines(config);
        // The position is counted in the configuration's own text, not the checked document's. The
        // edit is an insertion, so start and end are this one position.
        Position where = positionOf(config, lines, edit.begin, encoding_);
        Json position{{"line", where.line}, {"character", where.character}};
        actions.push_back(Json{{"title", "Disable " + id + " in .icaddlint.toml"},
                               {"kind", "quickfix"},
                               {"diagnostics", diagnostics},
                               {"edit",
                                {{"changes",
                                  {{uriOfPath(*open->configFile),
                                    Json::array({Json{{"range", {{"start", position}, {"end", position}}},
                                                      {"newText", edit.text}}})}}}}}});
      }
    }
  }
  // Goes by the whole document, whatever range was asked for, and is left out when the repair
  // changes nothing.
  if (wanted(only, kFixAllKind)) {
    const std::vector<ByteEdit>& edits = repairOf(*open).all;
    if (!edits.empty()) {
      actions.push_back(Json{{"title", "Fix all icaddlint findings the repair can fix"},
                             {"kind", kFixAllKind},
                             {"edit", {{"changes", {{open->uri, textEdits(*open, edits)}}}}}});
    }
  }
  return actions;
}

Json Server::hover(const Json& params) {
  Document* open = document(params.at("textDocument"));
  if (open == nullptr) return nullptr;
  check(*open);
  const Json& position = params.at("position");
  std::size_t at =
      offsetOf(open->text, open->lines,
               {position.at("line").get<int64_t>(), position.at("character").get<int64_t>()}, encoding_);
  std::string text;
  std::optional<ByteRange> first;
  for (const Finding& finding : open->findings) {
    std::optional<ByteRange> marked = rangeOf(*open, finding, finding.place);
    // The end is exclusive, but an empty range is widened by one byte: one at 12 answers a hover
    // at 12, which it could not do otherwise.
    if (!marked || at < marked->begin || at >= std::max(marked->end, marked->begin + 1)) continue;
    const RuleInfo& info = ruleInfo(finding.rule);
    if (!text.empty()) text += "\n\n---\n\n";
    // The rule's explanation, as --explain gives it.
    text += "**" + std::string(info.id) + "**: " + findingMessage(finding) + "\n\n" +
            explanationMarkdown(finding.rule);
    // Several findings may share the position. Their texts are joined, while the range sent is
    // that of the first.
    if (!first) first = marked;
  }
  if (!first) return nullptr;
  return Json{{"contents", {{"kind", "markdown"}, {"value", text}}},
              {"range", range(*open, first->begin, first->end)}};
}

namespace {

// Writes whole messages to a descriptor; false once the client is gone.
bool writeAll(int out, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(out, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

int runOverDescriptors(int in, int out, const global::RuleSet* cleanUp, Server::ConfigurationLookup lookup) {
  bool clientGone = false;
  Server server(
      [&](const Json& message) {
        // After the first failed write the rest is dropped quietly, so handlers can go on sending
        // until the loop notices. Invalid UTF-8 in a message is replaced, as dump would otherwise
        // throw.
        if (!clientGone &&
            !writeAll(out, frameMessage(message.dump(-1, ' ', false, Json::error_handler_t::replace))))
          clientGone = true;
      },
      cleanUp, std::move(lookup));
  FrameReader reader;
  auto takeFrames = [&] {
    // One read can bring several messages, or just part of one, which the reader keeps for later.
    for (FrameReader::Frame frame = reader.next(); frame.kind != FrameReader::Kind::kNone;
         frame = reader.next()) {
      if (frame.kind == FrameReader::Kind::kMessage) {
        server.handleBody(frame.body);
      } else {
        server.handleBadFrame(frame.kind);
      }
      // Whatever the client sent after exit is not handled.
      if (server.exited()) return;
    }
  };
  // Reads what the client sent; with wait, until something comes or the
  // next check is due.
  auto readInput = [&](int timeout) {
    pollfd watched{in, POLLIN, 0};
    int ready = ::poll(&watched, 1, timeout);
    // An interrupted wait is no failure: the function returns and the main loop works out the
    // timeout again.
    if (ready < 0 && errno != EINTR) clientGone = true;
    if (ready <= 0) return;
    char block[1 << 16];
    ssize_t got = ::read(in, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // A read of 0 bytes is the end of the input, so the client has closed its side.
    if (got <= 0) {
      clientGone = true;
      return;
    }
    reader.feed(std::string_view(block, static_cast<std::size_t>(got)));
    takeFrames();
  };
  // Passed to runDueChecks as poll, so edits that arrived during a long check are applied before
  // its findings are published.
  auto drain = [&] {
    // Everything the client has sent by now, without waiting.
    for (int i = 0; i < 64 && !clientGone && !server.exited(); ++i) {
      pollfd watched{in, POLLIN, 0};
      if (::poll(&watched, 1, 0) <= 0) break;
      readInput(0);
    }
  };
  while (!server.exited() && !clientGone) {
    std::optional<Clock::time_point> next = server.nextCheck();
    int timeout = -1;
    if (next) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
      // An overdue check gives a negative wait, which becomes 0; a distant one is cut to a minute,
      // after which the loop simply computes it again. The bounds also make the cast to int
      // lossless.
      timeout = static_cast<int>(std::clamp<int64_t>(wait, 0, 60000));
    }
    // With a check already due, reading is left to drain, which runs after that check.
    if (timeout != 0) readInput(timeout);
    // Tested again because the input just read may have held exit or ended; no check should start
    // then.
    if (server.exited() || clientGone) break;
    server.runDueChecks(Clock::now(), drain);
  }
  // A client that went without exit ends the server as exit before
  // shutdown does.
  return server.exited() ? server.exitStatus() : 1;
}

}  // namespace icaddlint::lsp
