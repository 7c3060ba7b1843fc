/*
 * Runs the tool as a child process and exchanges framed JSON messages with it over two pipes.
 * Outgoing messages pass through sendRaw; incoming bytes go from receive through the frame reader
 * to waitFor, which sets aside in kept_ whatever its caller did not ask for. Requests and
 * diagnostics are both found through waitFor, so they may arrive in any order. Closing the input
 * signals the end, after which wait or the destructor reaps the child.
 */
#include "lsp_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "e2e/sandbox.h"

namespace icaddlint::testing {

namespace {

// Long enough for any machine; a server that says nothing for this long
// has hung, and the test fails rather than waits forever.
constexpr int kSilenceMs = 30000;

}  // namespace

LspClient::LspClient() {
  int toServer[2], fromServer[2];
  if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0) throw std::runtime_error("pipe");
  // Resolved before the fork, so the child has little to do but redirect its streams and exec.
  std::string tool = toolPath();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toServer[0], STDIN_FILENO);
    ::dup2(fromServer[1], STDOUT_FILENO);
    ::close(toServer[0]);
    ::close(toServer[1]);
    ::close(fromServer[0]);
    ::close(fromServer[1]);
    ::execl(tool.c_str(), tool.c_str(), "--lsp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toServer[0]);
  ::close(fromServer[1]);
  // The parent keeps one end of each pipe. Its copy of the server's output end had to be closed,
  // or reads would never see end of file once the server exits.
  in_ = toServer[1];
  out_ = fromServer[0];
  ::signal(SIGPIPE, SIG_IGN);
}

LspClient::~LspClient() {
  closeInput();
  if (out_ >= 0) ::close(out_);
  if (pid_ > 0) {
    int status = 0;
    // Zero means the child is still running; it is then killed and reaped, so a hung server cannot
    // block the test.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
}

void LspClient::sendRaw(const std::string& bytes) {
  std::string_view rest = bytes;
  // A pipe may take only part of a message, so the rest is retried. With SIGPIPE ignored, writing
  // to a dead server fails here and returns quietly; the caller notices when no answer comes.
  while (!rest.empty() && in_ >= 0) {
    ssize_t written = ::write(in_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void LspClient::notify(const std::string& method, const Json& params) {
  send(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

Json LspClient::request(const std::string& method, const Json& params) {
  int id = nextId_++;
  send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  std::optional<Json> response = waitFor([&](const Json& message) {
    // A server's own request may carry the same id, but it also has a method, which a response
    // lacks.
    return message.contains("id") && message["id"] == id && !message.contains("method");
  });
  // Null stands for no response; an error response is returned whole.
  return response.value_or(Json(nullptr));
}

std::optional<Json> LspClient::receive() {
  for (;;) {
    // Buffered frames come first, since one read may have brought several messages and polling
    // would then wait for nothing.
    lsp::FrameReader::Frame frame = reader_.next();
    if (frame.kind == lsp::FrameReader::Kind::kMessage) return Json::parse(frame.body);
    // A malformed or oversized frame ends the wait just as silence or end of file does.
    if (frame.kind != lsp::FrameReader::Kind::kNone) return std::nullopt;
    pollfd watched{out_, POLLIN, 0};
    if (::poll(&watched, 1, kSilenceMs) <= 0) return std::nullopt;
    char block[1 << 16];
    ssize_t got = ::read(out_, block, sizeof block);
    if (got <= 0) return std::nullopt;
    reader_.feed(std::string_view(block, static_cast<std::size_t>(got)));
  }
}

std::optional<Json> LspClient::waitFor(const std::function<bool(const Json&)>& matches) {
  // Kept messages are searched oldest first, and a match is removed so that it is delivered once.
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (!matches(*it)) continue;
    Json found = *it;
    kept_.erase(it);
    return found;
  }
  while (std::optional<Json> message = receive()) {
    if (matches(*message)) return message;
    kept_.push_back(std::move(*message));
  }
  return std::nullopt;
}

std::optional<Json> LspClient::diagnosticsFor(const std::string& uri) {
  return waitFor([&](const Json& message) {
    return message.value("method", "") == "textDocument/publishDiagnostics" &&
           message["params"]["uri"] == uri;
  });
}

Json LspClient::initialize(const Json& capabilities) {
  Json result = request("initialize",
                        Json{{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
  notify("initialized", Json::object());
  return result;
}

void LspClient::closeInput() {
  if (in_ < 0) return;
  ::close(in_);
  in_ = -1;
}

int LspClient::wait() {
  // Closed first so that a server reading its input sees end of file; the wait below has no time
  // limit.
  closeInput();
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return -1;
  // Keeps the destructor from waiting on, or killing, a process already reaped.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace icaddlint::testing
