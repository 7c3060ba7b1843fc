// The checker for the page in the browser: one run over bytes in memory,
// in a world of files that holds the source, the rule files and what the
// run writes. The run is the command line's own, so its report, target and
// status are the same as the tool's for the same file and options.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "platform/input_source.h"
#include "platform/memory_system.h"
#include "platform/output_stream.h"
#include "platform/system.h"
#include "recognise/classify.h"
#include "version.h"

namespace icaddlint::web {

namespace {

using emscripten::val;

// The recogniser over the bytes of a file of the world.
class MemoryClassifier : public FormatClassifier {
 public:
  explicit MemoryClassifier(const std::map<std::string, std::string>& files) : files_(files) {}
  int formatNumber(const std::string& path) override {
    auto found = files_.find(path);
    if (found == files_.end()) return 0;
    const std::string& bytes = found->second;
    autorec::MemoryProbe probe(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return static_cast<int>(autorec::classifyFormat(probe));
  }

 private:
  const std::map<std::string, std::string>& files_;
};

// The world of the page: the recogniser over the bytes of its files.
class PageSystem : public MemorySystem {
 public:
  PageSystem() { useClassifier(classifier_); }
  PageSystem(const PageSystem&) = delete;
  PageSystem& operator=(const PageSystem&) = delete;

 private:
  MemoryClassifier classifier_{files};
};

constexpr const char* kTarget = "repaired copy";
constexpr const char* kReport = "report";

val bytesOf(const std::string& bytes) {
  // A copy, as the view into the module's memory moves when it grows.
  return val(emscripten::typed_memory_view(bytes.size(),
                                           reinterpret_cast<const unsigned char*>(bytes.data())))
      .call<val>("slice");
}

// The command line of the request, in the modern form, with the classic
// options as /x arguments, which both forms take.
std::vector<std::string> commandLine(const std::string& name, const std::string& options,
                                     const std::string& encoding, const std::string& format, bool fix) {
  std::vector<std::string> args = {"icaddlint", "--format=" + format, "--report=" + std::string(kReport)};
  for (char option : options) args.push_back(std::string("/") + option);
  if (!encoding.empty()) args.push_back("--encoding=" + encoding);
  if (fix) {
    args.push_back("--fix");
    args.push_back("-o");
    args.push_back(kTarget);
  }
  args.push_back("--");
  args.push_back(name);
  return args;
}

// The page names the options by its menus: what the tool says of an
// option on standard error is said in the page's words.
std::string inPageWords(std::string messages) {
  static const std::pair<std::string_view, std::string_view> kWords[] = {
      {"/h or /m (--encoding=cp437 or --encoding=mac)",
       "\"PC, code page 437\" or \"Macintosh\" under Encoding"},
      {"/h or /m", "\"PC, code page 437\" or \"Macintosh\" under Encoding"},
      {"name the encoding with --encoding (cp437 for a DOS file, mac for a Macintosh one)",
       "choose its encoding under Encoding (\"PC, code page 437\" for a DOS file, \"Macintosh\" for a "
       "Macintosh one)"},
      {"read it with /u (--encoding=utf-8)", "choose \"UTF-8\" under Encoding"},
      {"read it with /w (--encoding=windows-1252)", "choose \"Windows-1252\" under Encoding"},
      {"use /u (--encoding=utf-8)", "choose \"UTF-8\" under Encoding"},
      {"use /w (--encoding=windows-1252)", "choose \"Windows-1252\" under Encoding"},
      {"check it as it is with --encoding=utf-16", "check it as it is with \"UTF-16\" under Encoding"},
  };
  for (const auto& [tool, page] : kWords) {
    for (std::size_t at = 0; (at = messages.find(tool, at)) != std::string::npos; at += page.size())
      messages.replace(at, tool.size(), page);
  }
  return messages;
}

}  // namespace

// Checks, or with fix repairs, the bytes of a file called name. options:
// the letters of the classic options (p, c, a, g); encoding: "" (auto) or
// a name the command line's --encoding takes; format: html, text, gnu, json or
// sarif. Gives {status, report, target, messages}: the exit status the
// tool would give, the report's and the repaired copy's bytes, and what
// the tool would write on standard error.
// The source's bytes are handed over in the module's memory, where the
// caller put them with malloc: a copy through the bindings takes longer
// than checking them. The run frees them.
val run(const std::string& name, uintptr_t sourceAddress, std::size_t sourceSize, const std::string& options,
        const std::string& encoding, const std::string& format, bool fix, const std::string& improveRules,
        const std::string& cleanUpRules) {
  std::vector<std::string> args = commandLine(name, options, encoding, format, fix);
  PageSystem system;
  char* address = reinterpret_cast<char*>(sourceAddress);
  std::string& source = system.files[name];
  source.assign(address, sourceSize);
  std::free(address);
  system.files["IMPROVE.RUL"] = improveRules;
  system.files["cleancr.rul"] = cleanUpRules;
  int status = runIcaddlint(args, system);
  val result = val::object();
  result.set("status", status);
  result.set("report", bytesOf(system.files.count(kReport) != 0 ? system.files[kReport] : std::string()));
  result.set("target", bytesOf(system.files.count(kTarget) != 0 ? system.files[kTarget] : std::string()));
  result.set("messages", bytesOf(inPageWords(system.err.contents())));
  result.set("version", std::string(kVersion));
  return result;
}

// Carries the bytes of a file called name into format (epub, dtbook or
// xhtml) as the command line's --export does, the options and rules as
// run takes them. Gives {status, export, messages}. The EPUB's entries are
// stored, not compressed: the page has no zip library.
val exportBook(const std::string& name, uintptr_t sourceAddress, std::size_t sourceSize,
               const std::string& options, const std::string& encoding, const std::string& format,
               const std::string& improveRules, const std::string& cleanUpRules) {
  constexpr const char* kExport = "export";
  std::vector<std::string> args = {"icaddlint", "-q",    "--export=" + format,
                                   "-o",        kExport, "--report=" + std::string(kReport)};
  for (char option : options) args.push_back(std::string("/") + option);
  if (!encoding.empty()) args.push_back("--encoding=" + encoding);
  args.push_back("--");
  args.push_back(name);
  PageSystem system;
  char* address = reinterpret_cast<char*>(sourceAddress);
  system.files[name].assign(address, sourceSize);
  std::free(address);
  system.files["IMPROVE.RUL"] = improveRules;
  system.files["cleancr.rul"] = cleanUpRules;
  int status = runIcaddlint(args, system);
  val result = val::object();
  result.set("status", status);
  result.set("export", bytesOf(system.files.count(kExport) != 0 ? system.files[kExport] : std::string()));
  result.set("messages", bytesOf(system.err.contents()));
  return result;
}

}  // namespace icaddlint::web

EMSCRIPTEN_BINDINGS(icaddlint) {
  emscripten::function("run", &icaddlint::web::run);
  emscripten::function("exportBook", &icaddlint::web::exportBook);
}
