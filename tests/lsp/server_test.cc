// The server as an editor meets it: a scripted client over pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/sandbox.h"
#include "findings/finding.h"
#include "lsp/text_edits.h"
#include "lsp/text_positions.h"
#include "lsp_client.h"

namespace icaddlint::testing {
namespace {

// The tests send the text of a document in didOpen, so nothing has to exist at this path.
// OffersToDisableARuleWhereAConfigurationFileApplies also counts on no configuration file applying
// to it.
const char kUri[] = "file:///nowhere/doc.icadd";

// Reads the sample in binary mode, so its line ends and high bytes reach the server unchanged and
// the lines and columns expected below hold. ICADDLINT_SOURCE_DIR has to be set, as a std::string
// cannot be made from a null pointer.
std::string sample() {
  std::ifstream in(std::string(std::getenv("ICADDLINT_SOURCE_DIR")) + "/samples/sample.txt",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends the notification and returns without waiting. Where the server publishes, a test takes the
// diagnostics of this version with diagnosticsFor before it changes the text, so that its next
// wait meets the new ones.
void open(LspClient& client, const std::string& text, const std::string& uri = kUri, int version = 1) {
  client.notify(
      "textDocument/didOpen",
      Json{{"textDocument", {{"uri", uri}, {"languageId", "icadd"}, {"version", version}, {"text", text}}}});
}

Json position(int64_t line, int64_t character) { return Json{{"line", line}, {"character", character}}; }
// Lines and characters count from 0 and the end is exclusive, as in the protocol: range(13, 0, 6)
// is the first six characters of the fourteenth line.
Json range(int64_t line, int64_t from, int64_t to) {
  return Json{{"start", position(line, from)}, {"end", position(line, to)}};
}

// The diagnostics of rule among those published or pulled.
std::vector<Json> withCode(const Json& diagnostics, const std::string& rule) {
  std::vector<Json> found;
  for (const Json& diagnostic : diagnostics)
    if (diagnostic["code"] == rule) found.push_back(diagnostic);
  return found;
}

// Applies a client's TextEdits, in UTF-8 positions or those given, to text.
std::string applied(const std::string& text, const Json& edits,
                    lsp::PositionEncoding encoding = lsp::PositionEncoding::kUtf8) {
  // The index is built once from the unedited text, because the protocol counts the positions of
  // all edits in one list against the document before any of them is applied.
  lsp::LineIndex lines(text);
  std::vector<lsp::ByteEdit> bytes;
  for (const Json& edit : edits) {
    auto offset = [&](const Json& at) {
      return lsp::offsetOf(text, lines, {at["line"].get<int64_t>(), at["character"].get<int64_t>()},
                           encoding);
    };
    bytes.push_back(
        {offset(edit["range"]["start"]), offset(edit["range"]["end"]), edit["newText"].get<std::string>()});
  }
  // The protocol lets edits that do not overlap come in any order, so they are put in order of
  // their start before applyEdits takes them.
  std::sort(bytes.begin(), bytes.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  return lsp::applyEdits(text, bytes);
}

// Offers UTF-8 alone, so a column is a byte offset within its line, which is the unit applied()
// takes by default.
const Json kUtf8 = Json{{"general", {{"positionEncodings", {"utf-8"}}}}};

TEST(LanguageServer, NegotiatesThePositionEncoding) {
  struct Case {
    Json offered;
    const char* chosen;
  };
  // Where the client offers nothing, or nothing known, the answer is the protocol's default,
  // UTF-16. The third case lists UTF-16 first and the fourth lists it last, and it loses both
  // times, so the place in the list is not what decides.
  const Case cases[] = {
      {nullptr, "utf-16"},
      {Json::array({"utf-16"}), "utf-16"},
      {Json::array({"utf-16", "utf-8"}), "utf-8"},
      {Json::array({"utf-32", "utf-16"}), "utf-32"},
      {Json::array({"latin-1"}), "utf-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    LspClient client;
    Json capabilities =
        c.offered.is_null() ? Json::object() : Json{{"general", {{"positionEncodings", c.offered}}}};
    Json result = client.initialize(capabilities)["result"];
    EXPECT_EQ(result["capabilities"]["positionEncoding"], c.chosen);
    EXPECT_EQ(result["serverInfo"]["name"], "icaddlint");
  }
}

TEST(LanguageServer, EndsWithTheProtocolsExitStatus) {
  {
    LspClient client;
    client.initialize();
    EXPECT_TRUE(client.request("shutdown", nullptr)["result"].is_null());
    // After shutdown only exit is taken.
    EXPECT_EQ(client.request("textDocument/hover", Json::object())["error"]["code"], -32600);
    client.notify("exit", nullptr);
    EXPECT_EQ(client.wait(), 0);
  }
  {
    LspClient client;
    client.initialize();
    client.notify("exit", nullptr);
    EXPECT_EQ(client.wait(), 1);
  }
  {
    // The editor dies: the server ends.
    LspClient client;
    client.initialize();
    open(client, "<para>x");
    client.closeInput();
    EXPECT_EQ(client.wait(), 1);
  }
}

TEST(LanguageServer, PublishesTheSamplesFindings) {
  LspClient client;
  client.initialize();
  open(client, sample());
  std::optional<Json> published = client.diagnosticsFor(kUri);
  ASSERT_TRUE(published);
  EXPECT_EQ((*published)["params"]["version"], 1);
  // Severity 1 is an error in the protocol. Findings of other severities are left out, so a new
  // warning on the sample does not break this test, while a new error does.
  std::vector<std::pair<int64_t, std::string>> errors;
  for (const Json& diagnostic : (*published)["params"]["diagnostics"]) {
    EXPECT_EQ(diagnostic["source"], "icaddlint");
    if (diagnostic["severity"] == 1)
      errors.emplace_back(diagnostic["range"]["start"]["line"].get<int64_t>(),
                          diagnostic["code"].get<std::string>());
  }
  std::vector<std::pair<int64_t, std::string>> expected{
      {8, "tag-inside-tag"}, {11, "tag-never-finished"}, {11, "member-not-ended"}, {13, "tag-started-twice"}};
  EXPECT_EQ(errors, expected);
  std::vector<Json> twice = withCode((*published)["params"]["diagnostics"], "tag-started-twice");
  ASSERT_EQ(twice.size(), 1u);
  // Over the tag, and with the first start as the pair's other place.
  EXPECT_EQ(twice[0]["range"], range(13, 0, 6));
  EXPECT_EQ(twice[0]["relatedInformation"][0]["location"]["range"], range(6, 0, 6));
}

TEST(LanguageServer, LogsWhatTheRunSaysOfTheDocumentOnce) {
  LspClient client;
  client.initialize();
  // Read as bytes, the run notes the UTF-8 it sees, as on standard error.
  open(client, "<h1>Caf\xC3\xA9</h1>\n");
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  auto logged = [](const Json& m) { return m.value("method", "") == "window/logMessage"; };
  std::optional<Json> note = client.waitFor(logged);
  ASSERT_TRUE(note);
  EXPECT_NE(
      (*note)["params"]["message"].get<std::string>().find(std::string(kUri) + ": note: the file is UTF-8"),
      std::string::npos);
  // The text differs by one letter and still holds UTF-8, so the run has the same note to give
  // again. The triple braces make a list with one change object in it.
  client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                               {"contentChanges", {{{"text", "<h1>Caf\xC3\xA9s</h1>\n"}}}}});
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  // The same note is not logged again: the answer to a later request comes first.
  client.send(Json{{"jsonrpc", "2.0"}, {"id", 77}, {"method", "shutdown"}});
  // Either message ends the wait. A second note sent before the answer to shutdown would be caught
  // first; its id reads as 0, and the comparison with 77 would fail.
  std::optional<Json> next =
      client.waitFor([&](const Json& m) { return logged(m) || m.value("id", 0) == 77; });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->value("id", 0), 77);
}

TEST(LanguageServer, PositionsAreCountedInTheNegotiatedUnits) {
  // A tab and an emoji (two UTF-16 units, four bytes) before an end tag
  // that was never started.
  const std::string text = "<h1>T</h1>\n<para>\t\xF0\x9F\x98\x80 </b> x</para>\n";
  struct Case {
    Json offered;
    int64_t start;
  };
  // The end tag follows <para> (6), the tab (1), the emoji and a space (1). The emoji counts 2, 4
  // or 1, which gives 10, 12 and 9. The tag itself is ASCII, so its length is 4 in all three
  // units.
  const Case cases[] = {
      {Json::array({"utf-16"}), 10}, {Json::array({"utf-8"}), 12}, {Json::array({"utf-32"}), 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    LspClient client;
    client.initialize(Json{{"general", {{"positionEncodings", c.offered}}}});
    open(client, text);
    std::optional<Json> published = client.diagnosticsFor(kUri);
    ASSERT_TRUE(published);
    std::vector<Json> stray = withCode((*published)["params"]["diagnostics"], "tag-not-started");
    ASSERT_EQ(stray.size(), 1u);
    EXPECT_EQ(stray[0]["range"], range(1, c.start, c.start + 4));
  }
}

TEST(LanguageServer, IncrementalAndFullChangesAreCheckedNewestFirst) {
  LspClient client;
  client.initialize();
  const std::string text = "<h1>T</h1>\n<para>\t\xF0\x9F\x98\x80 </b> x</para>\n";
  open(client, text);
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  // Three changes at once: <b> typed before </b> (UTF-16 positions), then
  // a stray </i>, then that taken away again. Only the newest is published.
  std::string changes;
  // Collects framed messages in one string, so that sendRaw hands the server all three at once.
  // Sent one by one, an earlier version could be checked and published before the next arrived.
  auto change = [&](int version, Json contentChanges) {
    changes += lsp::frameMessage(
        Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", kUri}, {"version", version}}}, {"contentChanges", contentChanges}}}}
            .dump());
  };
  change(2, Json::array({Json{{"range", range(1, 10, 10)}, {"text", "<b>"}}}));
  change(3, Json::array({Json{{"range", range(1, 0, 0)}, {"text", "</i>"}}}));
  change(4, Json::array({Json{{"range", range(1, 0, 4)}, {"text", ""}}}));
  client.sendRaw(changes);
  std::optional<Json> published = client.diagnosticsFor(kUri);
  ASSERT_TRUE(published);
  // Taken from the first diagnostics after those of version 1, so a publication for version 2 or 3
  // would fail here.
  EXPECT_EQ((*published)["params"]["version"], 4);
  EXPECT_TRUE(withCode((*published)["params"]["diagnostics"], "tag-not-started").empty());
  // A full change replaces the text.
  client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", kUri}, {"version", 5}}},
                                               {"contentChanges", {{{"text", "</b>\n"}}}}});
  published = client.diagnosticsFor(kUri);
  ASSERT_TRUE(published);
  EXPECT_EQ((*published)["params"]["version"], 5);
  EXPECT_EQ(withCode((*published)["params"]["diagnostics"], "tag-not-started").size(), 1u);
  // Closing clears them, and the server forgets the document.
  client.notify("textDocument/didClose", Json{{"textDocument", {{"uri", kUri}}}});
  published = client.diagnosticsFor(kUri);
  ASSERT_TRUE(published);
  EXPECT_TRUE((*published)["params"]["diagnostics"].empty());
  EXPECT_EQ(
      client.request("textDocument/diagnostic", Json{{"textDocument", {{"uri", kUri}}}})["result"]["items"],
      Json::array());
}

TEST(LanguageServer, AClientThatPullsGetsDiagnosticsOnRequest) {
  LspClient client;
  // This capability tells the server that the client asks for diagnostics itself, so the test
  // requests them and does not wait for a publication.
  client.initialize(Json{{"textDocument", {{"diagnostic", Json::object()}}}});
  open(client, sample());
  Json report = client.request("textDocument/diagnostic", Json{{"textDocument", {{"uri", kUri}}}})["result"];
  EXPECT_EQ(report["kind"], "full");
  EXPECT_EQ(withCode(report["items"], "tag-started-twice").size(), 1u);
  // Asked again for the same version, the client is told it has them.
  Json again = client.request(
      "textDocument/diagnostic",
      Json{{"textDocument", {{"uri", kUri}}}, {"previousResultId", report["resultId"]}})["result"];
  EXPECT_EQ(again["kind"], "unchanged");
  client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                               {"contentChanges", {{{"text", "</b>\n"}}}}});
  // The id sent is still the one from version 1. Since the text has changed it no longer matches,
  // and a full report has to come in place of unchanged.
  Json changed = client.request(
      "textDocument/diagnostic",
      Json{{"textDocument", {{"uri", kUri}}}, {"previousResultId", report["resultId"]}})["result"];
  EXPECT_EQ(changed["kind"], "full");
  EXPECT_EQ(withCode(changed["items"], "tag-not-started").size(), 1u);
}

TEST(LanguageServer, AQuickFixRemovesItsFinding) {
  LspClient client;
  client.initialize(kUtf8);
  std::string text = sample();
  open(client, text);
  std::optional<Json> published = client.diagnosticsFor(kUri);
  ASSERT_TRUE(published);
  // The diagnostics and ranges of the first publication serve all four rounds, because each round
  // puts the original text back at its end.
  for (const char* rule : {"tag-started-twice", "tag-never-finished", "member-not-ended", "tag-inside-tag"}) {
    SCOPED_TRACE(rule);
    std::vector<Json> found = withCode((*published)["params"]["diagnostics"], rule);
    ASSERT_EQ(found.size(), 1u);
    Json actions = client.request(
        "textDocument/codeAction",
        Json{{"textDocument", {{"uri", kUri}}},
             {"range", found[0]["range"]},
             {"context", {{"diagnostics", Json::array({found[0]})}, {"only", {"quickfix"}}}}})["result"];
    const Json* fix = nullptr;
    for (const Json& action : actions)
      if (action["kind"] == "quickfix" && action["diagnostics"][0]["code"] == rule) fix = &action;
    ASSERT_NE(fix, nullptr);
    // Applied as an editor applies it, by a change.
    Json edits = (*fix)["edit"]["changes"][kUri];
    std::string fixed = applied(text, edits);
    client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                                 {"contentChanges", {{{"text", fixed}}}}});
    std::optional<Json> after = client.diagnosticsFor(kUri);
    ASSERT_TRUE(after);
    // The finding the action was asked for must be gone; nothing is said of the others, which may
    // remain.
    EXPECT_LT(withCode((*after)["params"]["diagnostics"], rule).size(), 1u);
    client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", kUri}, {"version", 3}}},
                                                 {"contentChanges", {{{"text", text}}}}});
    // Waiting here takes the diagnostics of the restored text off the stream. Left there, they
    // would be mistaken for those of the next round's edited text.
    ASSERT_TRUE(client.diagnosticsFor(kUri));
  }
}

// Documents whose every fault of the tags is resolved by the repair's edits
// for one of them: its quick fix alone gives the copy --fix writes.
struct RepairCase {
  const char* name;
  const char* text;
};
// The last two hold the fault of the first case again, but with columns that differ from byte
// offsets and with longer line ends, so a wrong unit or a lost carriage return shows as a
// difference from the copy.
const RepairCase kRepairCases[] = {
    {"a paragraph never ended", "<h1>T</h1>\n<para>one\n<para>two</para>\n"},
    {"an item never ended", "<h1>T</h1>\n<list>\n<litem>a\n</list>\n"},
    {"a stray end tag", "<h1>T</h1>\n<para>x</para></para>\n"},
    {"blocks inside an item", "<h1>T</h1>\n<list><litem><para>page</para></litem></list>\n"},
    {"a list never ended", "<h1>T</h1>\n<list><litem>dots</litem><note><para>text</para></note>\n"},
    {"a box ended early", "<h1>T</h1>\n<box><para></box>cell</para><para>text</para></box>\n"},
    {"after an emoji and a tab, in UTF-16", "<h1>T</h1>\n<para>\t\xF0\x9F\x98\x80 one\n<para>two</para>\n"},
    {"with CR LF line ends", "<h1>T</h1>\r\n<para>one\r\n<para>two</para>\r\n"},
};

// What --fix writes of text read in encoding: the server reads the
// editor's text as bytes unless its settings name an encoding.
std::string fixCopy(const std::string& text, const std::string& encoding = "bytes") {
  Sandbox sandbox;
  sandbox.write("doc.txt", text);
  ToolResult fixed = sandbox.run({"--fix", "--encoding=" + encoding, "-o", "fixed.txt", "doc.txt"});
  // Status 2 is what these tests take for a failed run; other statuses pass. EXPECT is used
  // because gtest's ASSERT macros need a function that returns void.
  EXPECT_NE(fixed.status, 2) << fixed.err;
  return sandbox.read("fixed.txt");
}

// Sends no diagnostics in the context, so the server has to pick its findings by the range alone.
// The range counts in the units the client negotiated.
Json codeActions(LspClient& client, const Json& range, const char* kind) {
  return client.request("textDocument/codeAction",
                        Json{{"textDocument", {{"uri", kUri}}},
                             {"range", range},
                             {"context", {{"diagnostics", Json::array()}, {"only", {kind}}}}})["result"];
}

TEST(LanguageServer, AQuickFixIsTheRepairsEditsForItsFinding) {
  for (const RepairCase& c : kRepairCases) {
    SCOPED_TRACE(c.name);
    std::string copy = fixCopy(c.text);
    ASSERT_NE(copy, c.text);
    LspClient client;
    // The client's default units: UTF-16.
    client.initialize();
    open(client, c.text);
    std::optional<Json> published = client.diagnosticsFor(kUri);
    ASSERT_TRUE(published);
    int faults = 0;
    for (const Json& diagnostic : (*published)["params"]["diagnostics"]) {
      Rule rule;
      ASSERT_TRUE(ruleById(diagnostic["code"].get<std::string>(), rule));
      if (!isTagFault(rule)) continue;
      ++faults;
      SCOPED_TRACE(diagnostic["code"].get<std::string>());
      Json fixes = codeActions(client, diagnostic["range"], "quickfix");
      ASSERT_EQ(fixes.size(), 1u) << fixes.dump();
      EXPECT_EQ(fixes[0]["diagnostics"][0]["code"], diagnostic["code"]);
      // Compared with the whole repaired copy, not just for the absence of the finding: where one
      // set of edits settles several faults, each of them has to offer that same full set.
      EXPECT_EQ(applied(c.text, fixes[0]["edit"]["changes"][kUri], lsp::PositionEncoding::kUtf16), copy);
    }
    EXPECT_GT(faults, 0);
    // Fix all is the same copy.
    Json all = codeActions(client, range(0, 0, 0), "source.fixAll");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(applied(c.text, all[0]["edit"]["changes"][kUri], lsp::PositionEncoding::kUtf16), copy);
  }
}

TEST(LanguageServer, FixAllGivesTheRepairedCopyInSmallEdits) {
  Sandbox sandbox;
  std::string text = sample();
  sandbox.write("sample.txt", text);
  ToolResult fixed = sandbox.run({"--fix", "-o", "fixed.txt", "sample.txt"});
  ASSERT_NE(fixed.status, 2) << fixed.err;
  LspClient client;
  client.initialize(kUtf8);
  open(client, text);
  Json actions = client.request(
      "textDocument/codeAction",
      Json{{"textDocument", {{"uri", kUri}}},
           {"range", range(0, 0, 0)},
           {"context", {{"diagnostics", Json::array()}, {"only", {"source.fixAll"}}}}})["result"];
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["kind"], "source.fixAll.icaddlint");
  Json edits = actions[0]["edit"]["changes"][kUri];
  // One edit replacing the whole text would give the same copy, so the count is checked apart from
  // the result.
  EXPECT_GT(edits.size(), 1u);
  EXPECT_EQ(applied(text, edits), sandbox.read("fixed.txt"));
  // Read as UTF-8, the copy also writes each character as its entity,
  // which no edit of the repair records: fix all is still the copy.
  client.notify("workspace/didChangeConfiguration",
                Json{{"settings", {{"icaddlint", {{"encoding", "utf-8"}}}}}});
  // New settings have the open document checked again. Those diagnostics are taken here, so the
  // wait after the change below gets the ones for the accented text.
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  const std::string accented = "<h1>Caf\xC3\xA9</h1>\n<para>one\n<para>two</para>\n";
  client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                               {"contentChanges", {{{"text", accented}}}}});
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  actions = codeActions(client, range(0, 0, 0), "source.fixAll");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(applied(accented, actions[0]["edit"]["changes"][kUri]), fixCopy(accented, "utf-8"));
}

TEST(LanguageServer, OffersToDisableARuleWhereAConfigurationFileApplies) {
  Sandbox sandbox;
  sandbox.write(".icaddlint.toml", "disable = [\"blank-lines\"]\n");
  ::mkdir(sandbox.path("book").c_str(), 0755);
  // The document lies one directory below the configuration file and is never written to disk, so
  // the server has to search upwards from the path in the URI.
  std::string uri = "file://" + sandbox.path("book/chapter.icadd");
  LspClient client;
  Json capabilities = kUtf8;
  // The server asks to watch files by a request to the client, which the protocol allows only when
  // the client declares dynamic registration.
  capabilities["workspace"] = {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}};
  client.initialize(capabilities);
  std::optional<Json> watch =
      client.waitFor([](const Json& m) { return m.value("method", "") == "client/registerCapability"; });
  ASSERT_TRUE(watch);
  EXPECT_EQ((*watch)["params"]["registrations"][0]["method"], "workspace/didChangeWatchedFiles");
  client.send(Json{{"jsonrpc", "2.0"}, {"id", (*watch)["id"]}, {"result", nullptr}});
  open(client, sample(), uri);
  std::optional<Json> published = client.diagnosticsFor(uri);
  ASSERT_TRUE(published);
  // The file's own list applies.
  EXPECT_TRUE(withCode((*published)["params"]["diagnostics"], "blank-lines").empty());
  Json actions = client.request("textDocument/codeAction",
                                Json{{"textDocument", {{"uri", uri}}},
                                     {"range", range(13, 0, 6)},
                                     {"context", {{"diagnostics", Json::array()}}}})["result"];
  const Json* disable = nullptr;
  for (const Json& action : actions)
    if (action["title"] == "Disable tag-started-twice in .icaddlint.toml") disable = &action;
  ASSERT_NE(disable, nullptr);
  Json edits = (*disable)["edit"]["changes"]["file://" + sandbox.path(".icaddlint.toml")];
  EXPECT_EQ(applied(sandbox.read(".icaddlint.toml"), edits),
            "disable = [\"blank-lines\", \"tag-started-twice\"]\n");
  // Saved, the file's change is told by the watcher the server asked for.
  sandbox.write(".icaddlint.toml", applied(sandbox.read(".icaddlint.toml"), edits));
  // Type 2 means changed. The document itself is not touched, so the diagnostics that follow come
  // from reading the configuration again.
  client.notify("workspace/didChangeWatchedFiles",
                Json{{"changes", {{{"uri", "file://" + sandbox.path(".icaddlint.toml")}, {"type", 2}}}}});
  published = client.diagnosticsFor(uri);
  ASSERT_TRUE(published);
  EXPECT_TRUE(withCode((*published)["params"]["diagnostics"], "tag-started-twice").empty());
  // Without a configuration file none is offered.
  open(client, sample());
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  actions = client.request("textDocument/codeAction",
                           Json{{"textDocument", {{"uri", kUri}}},
                                {"range", range(13, 0, 6)},
                                {"context", {{"diagnostics", Json::array()}}}})["result"];
  for (const Json& action : actions)
    EXPECT_EQ(action["title"].get<std::string>().find("Disable"), std::string::npos);
}

TEST(LanguageServer, TheConfigurationFileAppliesFirstAndTheEditorsSettingsOverIt) {
  Sandbox sandbox;
  sandbox.write(".icaddlint.toml",
                "[severity]\ntag-inside-tag = \"warning\"\ntag-started-twice = \"note\"\n");
  std::string uri = "file://" + sandbox.path("chapter.icadd");
  LspClient client;
  client.initialize();
  // Sent before the document is opened, so its first check already has both sources. They overlap
  // in tag-started-twice, where the editor's error has to win over the file's note; tag-inside-tag
  // is set by the file alone and stays a warning.
  client.notify("workspace/didChangeConfiguration",
                Json{{"settings", {{"icaddlint", {{"severity", {{"tag-started-twice", "error"}}}}}}}});
  open(client, sample(), uri);
  std::optional<Json> published = client.diagnosticsFor(uri);
  ASSERT_TRUE(published);
  // A reference into published, valid until published is assigned again below.
  const Json& diagnostics = (*published)["params"]["diagnostics"];
  EXPECT_EQ(withCode(diagnostics, "tag-inside-tag").at(0)["severity"], 2);
  EXPECT_EQ(withCode(diagnostics, "tag-started-twice").at(0)["severity"], 1);
  // A faulty file is named, and the editor's settings apply alone.
  sandbox.write(".icaddlint.toml", "disable = [\"no-such-rule\"]\n");
  // No watcher message is sent: checking the changed text is enough for the server to meet the
  // rewritten file.
  client.notify("textDocument/didChange", Json{{"textDocument", {{"uri", uri}, {"version", 2}}},
                                               {"contentChanges", {{{"text", sample()}}}}});
  std::optional<Json> told =
      client.waitFor([](const Json& m) { return m.value("method", "") == "window/showMessage"; });
  ASSERT_TRUE(told);
  EXPECT_NE((*told)["params"]["message"].get<std::string>().find(sandbox.path(".icaddlint.toml")),
            std::string::npos);
  published = client.diagnosticsFor(uri);
  ASSERT_TRUE(published);
  // Back to 1, error, since the file that made it a warning is no longer in force.
  EXPECT_EQ(withCode((*published)["params"]["diagnostics"], "tag-inside-tag").at(0)["severity"], 1);
}

TEST(LanguageServer, HoverExplainsTheRule) {
  LspClient client;
  client.initialize();
  open(client, sample());
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  // Character 2 is inside the tag, which covers 0 to 6, so the hover goes by the whole range of
  // the finding and not its start alone.
  Json hover = client.request(
      "textDocument/hover", Json{{"textDocument", {{"uri", kUri}}}, {"position", position(13, 2)}})["result"];
  std::string text = hover["contents"]["value"];
  EXPECT_NE(text.find("tag-started-twice"), std::string::npos);
  // With the explanation --explain gives.
  EXPECT_NE(text.find("**What it means.**"), std::string::npos);
  EXPECT_TRUE(client
                  .request("textDocument/hover",
                           Json{{"textDocument", {{"uri", kUri}}}, {"position", position(0, 2)}})["result"]
                  .is_null());
}

TEST(LanguageServer, SettingsComeFromTheEditor) {
  // Pushed with the change, and pulled when the client answers requests.
  {
    LspClient client;
    client.initialize();
    open(client, sample());
    ASSERT_TRUE(client.diagnosticsFor(kUri));
    client.notify("workspace/didChangeConfiguration",
                  Json{{"settings", {{"icaddlint", {{"disable", {"tag-started-twice", "blank-lines"}}}}}}});
    std::optional<Json> published = client.diagnosticsFor(kUri);
    ASSERT_TRUE(published);
    EXPECT_TRUE(withCode((*published)["params"]["diagnostics"], "tag-started-twice").empty());
    // One rule still reported shows that the others were disabled by name and the check as a whole
    // still ran.
    EXPECT_EQ(withCode((*published)["params"]["diagnostics"], "tag-inside-tag").size(), 1u);
  }
  {
    LspClient client;
    client.initialize(Json{{"workspace", {{"configuration", true}}}});
    std::optional<Json> asked =
        client.waitFor([](const Json& m) { return m.value("method", "") == "workspace/configuration"; });
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["params"]["items"][0]["section"], "icaddlint");
    // The result is a list with one entry for each item asked for, here one. It goes out before
    // the document is opened, so the first check already reads UTF-8.
    client.send(Json{{"jsonrpc", "2.0"}, {"id", (*asked)["id"]}, {"result", {{{"encoding", "utf-8"}}}}});
    open(client, "<h1>T</h1>\n<para>caf\xC3\xA9</para>\n");
    std::optional<Json> published = client.diagnosticsFor(kUri);
    ASSERT_TRUE(published);
    // Read as UTF-8, the é is a character without an entity problem, not
    // two high-bit bytes.
    EXPECT_TRUE(withCode((*published)["params"]["diagnostics"], "high-bit-character").empty());
  }
}

TEST(LanguageServer, AnswersWhatItCannotDoAndGoesOn) {
  LspClient client;
  // Before initialize a request is refused with the protocol's code for a server not initialized,
  // and the same client can still initialize afterwards.
  EXPECT_EQ(client.request("textDocument/hover", Json::object())["error"]["code"], -32002);
  client.initialize();
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  };
  // The codes are those of JSON-RPC: -32700 for what cannot be parsed, -32600 for an invalid
  // request, -32601 for an unknown method and -32602 for bad parameters. The cut-off JSON is
  // framed like any other message, so its fault lies in the body and not in the framing.
  const Case cases[] = {
      {"not JSON", lsp::frameMessage("{\"jsonrpc\": \"2.0\", "), -32700},
      {"no length", "Content-Type: x\r\n\r\n", -32700},
      {"an array", lsp::frameMessage("[]"), -32600},
      {"not JSON-RPC 2.0", lsp::frameMessage(R"({"jsonrpc":"1.0","id":1,"method":"shutdown"})"), -32600},
      {"a version not a string", lsp::frameMessage(R"({"jsonrpc":2,"id":1,"method":"shutdown"})"), -32600},
      {"no method", lsp::frameMessage(R"({"jsonrpc":"2.0","id":2})"), -32600},
      {"an unknown method", lsp::frameMessage(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/rename"})"),
       -32601},
      {"formatting is not the repair",
       lsp::frameMessage(R"({"jsonrpc":"2.0","id":4,"method":"textDocument/formatting","params":{}})"),
       -32601},
      {"bad parameters",
       lsp::frameMessage(
           R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":7}})"),
       -32602},
  };
  // One client goes through all the cases, so an answer in one round also shows that the server
  // survived the faulty message of the round before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.sendRaw(c.bytes);
    // Matched by the presence of an error and not by id, since an answer to a message whose id
    // could not be read carries a null one.
    std::optional<Json> answer = client.waitFor([](const Json& m) { return m.contains("error"); });
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["error"]["code"], c.code);
  }
  // A document never opened is answered too.
  const char* other = "file:///never/opened.icadd";
  EXPECT_TRUE(client
                  .request("textDocument/hover",
                           Json{{"textDocument", {{"uri", other}}}, {"position", position(0, 0)}})["result"]
                  .is_null());
  EXPECT_EQ(client.request("textDocument/codeAction",
                           Json{{"textDocument", {{"uri", other}}},
                                {"range", range(0, 0, 0)},
                                {"context", {{"diagnostics", Json::array()}}}})["result"],
            Json::array());
  EXPECT_EQ(
      client.request("textDocument/diagnostic", Json{{"textDocument", {{"uri", other}}}})["result"]["items"],
      Json::array());
  // And the server still works.
  open(client, "</b>\n");
  ASSERT_TRUE(client.diagnosticsFor(kUri));
  EXPECT_TRUE(client.request("shutdown", nullptr)["result"].is_null());
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait(), 0);
}

}  // namespace
}  // namespace icaddlint::testing
