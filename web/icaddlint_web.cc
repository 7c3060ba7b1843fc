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

#include "autorec/classify.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "platform/system.h"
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

// Reads a file of the world where it lies, without a copy.
class ViewInputSource : public InputSource {
 public:
  explicit ViewInputSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    std::size_t size = std::min(capacity, bytes_.size() - offset_);
    std::memcpy(buffer, bytes_.data() + offset_, size);
    offset_ += size;
    return size;
  }
  bool rewind() override {
    offset_ = 0;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Files are plain keys; rule files are found by their name in any case, as
// on the systems the rule files come from.
class MemorySystem : public System {
 public:
  std::map<std::string, std::string> files;
  StringOutputStream out{true};
  StringOutputStream err{false};

  OutputStream& standardOutput() override { return out; }
  OutputStream& standardError() override { return err; }
  std::unique_ptr<InputSource> openInput(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) return nullptr;
    return std::make_unique<ViewInputSource>(found->second);
  }
  std::unique_ptr<OutputFile> openOutputFile(const std::string& path) override {
    if (path.empty()) return nullptr;
    return std::make_unique<MemoryFile>(files, path);
  }
  std::unique_ptr<ScratchFile> createScratchFile(const std::string& directory) override {
    return std::make_unique<MemoryScratch>(files, directory + "/scratch" + std::to_string(++serial_));
  }
  FileKind fileKind(const std::string& path) override {
    return files.count(path) != 0 ? FileKind::kRegular : FileKind::kMissing;
  }
  bool sameFile(const std::string& a, const std::string& b) override { return a == b; }
  bool isStandardOutput(const std::string&) override { return false; }
  std::string temporaryDirectory() override { return "tmp"; }
  std::optional<std::string> findRuleFile(const std::string& name) override {
    for (const auto& [path, bytes] : files) {
      if (path.size() == name.size() &&
          std::equal(path.begin(), path.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        return path;
    }
    return std::nullopt;
  }
  FormatClassifier& formatClassifier() override { return classifier_; }
  // The page hands over one file, never a folder.
  bool listDirectory(const std::string&, std::vector<DirectoryEntry>&, std::string& reason) override {
    reason = "the page checks single files";
    return false;
  }
  bool makeDirectory(const std::string&, std::string& reason) override {
    reason = "the page checks single files";
    return false;
  }
  std::optional<FileIdentity> fileIdentity(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    FileIdentity identity;
    identity.inode = std::hash<std::string>{}(path);
    identity.size = static_cast<int64_t>(found->second.size());
    return identity;
  }

 private:
  class MemoryFile : public OutputFile {
   public:
    MemoryFile(std::map<std::string, std::string>& files, std::string path) : files_(files), path_(std::move(path)) {}
    OutputStream& stream() override { return stream_; }
    bool replaces() const override { return true; }
    bool commit(std::string&) override {
      files_[path_] = stream_.contents();
      return true;
    }
    bool keepOldAs(const std::string& suffix, std::string&) override {
      auto old = files_.find(path_);
      if (old != files_.end()) files_[path_ + suffix] = old->second;
      return true;
    }
    std::unique_ptr<InputSource> readBack() override {
      return std::make_unique<MemoryInputSource>(stream_.contents());
    }

   private:
    std::map<std::string, std::string>& files_;
    std::string path_;
    StringOutputStream stream_{true};
  };

  class MemoryScratch : public ScratchFile, private OutputStream {
   public:
    MemoryScratch(std::map<std::string, std::string>& files, std::string path)
        : OutputStream(false), files_(files), path_(std::move(path)) {
      files_[path_];
    }
    ~MemoryScratch() override { files_.erase(path_); }
    const std::string& path() const override { return path_; }
    OutputStream& stream() override { return *this; }

   private:
    Status sink(const char* data, std::size_t size, std::string&) override {
      files_[path_].append(data, size);
      return Status::kOk;
    }
    std::map<std::string, std::string>& files_;
    std::string path_;
  };

  MemoryClassifier classifier_{files};
  int serial_ = 0;
};

constexpr const char* kTarget = "repaired copy";
constexpr const char* kReport = "report";

val bytesOf(const std::string& bytes) {
  // A copy, as the view into the module's memory moves when it grows.
  return val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())))
      .call<val>("slice");
}

// The command line of the request, in the modern form, with the classic
// options as /x arguments, which both forms take.
std::vector<std::string> commandLine(const std::string& name, const std::string& options, const std::string& encoding,
                                     const std::string& format, bool fix) {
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

}  // namespace

// Checks, or with fix repairs, the bytes of a file called name. options:
// the letters of the classic options (p, c, a, g); encoding: "" or a name
// the command line's --encoding takes; format: html, text, gnu, json or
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
  MemorySystem system;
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
  result.set("messages", bytesOf(system.err.contents()));
  result.set("version", std::string(kVersion));
  return result;
}

}  // namespace icaddlint::web

EMSCRIPTEN_BINDINGS(icaddlint) { emscripten::function("run", &icaddlint::web::run); }
