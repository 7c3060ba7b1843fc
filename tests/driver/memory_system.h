#pragma once

#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input_source.h"
#include "platform/output_stream.h"
#include "platform/system.h"

namespace icaddlint::testing {

// A classifier that gives every file one format number.
class FixedFormatClassifier : public FormatClassifier {
 public:
  int format = 0;
  int formatNumber(const std::string&) override { return format; }
};

// A world of files in memory, for whole runs in the test process. Names
// are plain keys, no links; a folder is any prefix of keys that ends
// before a "/"; rule files are files of the world found by their exact name.
class MemorySystem : public System {
 public:
  std::map<std::string, std::string> files;
  FixedFormatClassifier classifier;
  StringOutputStream out{true};
  StringOutputStream err{false};

  OutputStream& standardOutput() override { return out; }
  OutputStream& standardError() override { return err; }

  std::unique_ptr<InputSource> openInput(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) return nullptr;
    return std::make_unique<MemoryInputSource>(found->second);
  }

  std::unique_ptr<OutputFile> openOutputFile(const std::string& path) override {
    if (path.empty()) return nullptr;
    return std::make_unique<MemoryFile>(files, path);
  }

  std::unique_ptr<ScratchFile> createScratchFile(const std::string& directory) override {
    return std::make_unique<MemoryScratch>(files, directory + "/scratch" + std::to_string(++serial_));
  }

  FileKind fileKind(const std::string& path) override {
    if (files.count(path) != 0) return FileKind::kRegular;
    auto after = files.lower_bound(path + "/");
    if (after != files.end() && after->first.rfind(path + "/", 0) == 0) return FileKind::kDirectory;
    return FileKind::kMissing;
  }
  bool sameFile(const std::string& a, const std::string& b) override { return a == b; }
  bool isStandardOutput(const std::string&) override { return false; }
  std::string temporaryDirectory() override { return "tmp"; }
  std::optional<std::string> findRuleFile(const std::string& name) override {
    if (files.count(name) == 0) return std::nullopt;
    return name;
  }
  FormatClassifier& formatClassifier() override { return classifier; }

  bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries, std::string& reason) override {
    std::string prefix = path + "/";
    std::set<std::string> seen;
    for (const auto& [name, bytes] : files) {
      if (name.rfind(prefix, 0) != 0) continue;
      std::string rest = name.substr(prefix.size());
      std::size_t slash = rest.find('/');
      std::string entry = rest.substr(0, slash);
      if (!seen.insert(entry).second) continue;
      entries.push_back({entry, slash == std::string::npos ? FileKind::kRegular : FileKind::kDirectory, false});
    }
    if (seen.empty()) reason = "No such file or directory";
    return !seen.empty();
  }
  bool makeDirectory(const std::string&, std::string&) override { return true; }
  std::optional<FileIdentity> fileIdentity(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return FileIdentity{1, std::hash<std::string>()(path), static_cast<int64_t>(found->second.size())};
  }

 private:
  class MemoryFile : public OutputFile {
   public:
    MemoryFile(std::map<std::string, std::string>& files, std::string path)
        : files_(files), path_(std::move(path)) {}
    OutputStream& stream() override { return stream_; }
    bool replaces() const override { return true; }
    bool commit(std::string&) override {
      files_[path_] = stream_.contents();
      return true;
    }
    std::unique_ptr<InputSource> readBack() override {
      return std::make_unique<MemoryInputSource>(stream_.contents());
    }
    bool keepOldAs(const std::string& suffix, std::string&) override {
      auto old = files_.find(path_);
      if (old != files_.end()) files_[path_ + suffix] = old->second;
      return true;
    }

   private:
    std::map<std::string, std::string>& files_;
    std::string path_;
    StringOutputStream stream_{true};
  };

  // Its bytes are in the world from the start, as a file's would be.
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

  int serial_ = 0;
};

}  // namespace icaddlint::testing
