#pragma once

// A System of files in memory, for whole runs in a test, a fuzzer or the page.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_stream.h"
#include "platform/system.h"

namespace icaddlint {

// A world of files in memory, for whole runs in a test process or a page in
// the browser. Names are plain keys, with no links; a folder is any prefix of
// keys that ends before a "/"; a rule file is found by its name, the exact
// one first, else in any letter case. A file is read where it lies, so the
// map must not change a file while it is being read (the run never writes
// over its source).
class MemorySystem : public System {
 public:
  std::map<std::string, std::string> files;
  StringOutputStream out{true};
  StringOutputStream err{false};

  // The recogniser the screening asks; none: every file is of format 0.
  void useClassifier(FormatClassifier& classifier) { classifier_ = &classifier; }

  OutputStream& standardOutput() override { return out; }
  OutputStream& standardError() override { return err; }
  std::unique_ptr<InputSource> openInput(const std::string& path) override;
  std::unique_ptr<OutputFile> openOutputFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createScratchFile(const std::string& directory) override;
  FileKind fileKind(const std::string& path) override;
  bool sameFile(const std::string& a, const std::string& b) override { return a == b; }
  bool isStandardOutput(const std::string&) override { return false; }
  std::string temporaryDirectory() override { return "tmp"; }
  std::optional<std::string> findRuleFile(const std::string& name) override;
  FormatClassifier& formatClassifier() override { return *classifier_; }
  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries,
                     std::string& reason) override;
  bool makeDirectory(const std::string&, std::string&) override { return true; }
  std::optional<FileIdentity> fileIdentity(const std::string& path) override;

 private:
  class FormatZero : public FormatClassifier {
   public:
    int formatNumber(const std::string&) override { return 0; }
  };
  FormatZero formatZero_;
  FormatClassifier* classifier_ = &formatZero_;
  int serial_ = 0;
};

}  // namespace icaddlint
