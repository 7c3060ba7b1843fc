/*
 * Keeps a run's whole file world in one map from path to bytes, which the objects handed out here
 * refer to, so the system must outlive them. An output file gathers its text in its own stream and
 * reaches the map only at commit. A scratch file has its entry from creation and loses it on
 * destruction. Folders have no entries of their own: the lookups derive them from the keys,
 * relying on the map's sorted order.
 */
#include "platform/memory_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>

namespace icaddlint {

namespace {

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
  bool keepOldAs(const std::string& suffix, std::string&) override {
    auto old = files_.find(path_);
    // Must run before commit, which overwrites the entry copied here; with no old file there is
    // nothing to keep, and that counts as success.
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

// Its bytes are in the world from the start, as a file's would be.
class MemoryScratch : public ScratchFile, private OutputStream {
 public:
  MemoryScratch(std::map<std::string, std::string>& files, std::string path)
      : OutputStream(false), files_(files), path_(std::move(path)) {
    // Indexing creates an empty entry, so the name is found before the stream's buffer first
    // drains into it.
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

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::unique_ptr<InputSource> MemorySystem::openInput(const std::string& path) {
  auto found = files.find(path);
  if (found == files.end()) return nullptr;
  return std::make_unique<ViewInputSource>(found->second);
}

std::unique_ptr<OutputFile> MemorySystem::openOutputFile(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<MemoryFile>(files, path);
}

std::unique_ptr<ScratchFile> MemorySystem::createScratchFile(const std::string& directory) {
  // The counter only grows, so a name is not reused after its file is gone: "tmp" gives
  // "tmp/scratch1", then "tmp/scratch2".
  return std::make_unique<MemoryScratch>(files, directory + "/scratch" + std::to_string(++serial_));
}

System::FileKind MemorySystem::fileKind(const std::string& path) {
  if (files.count(path) != 0) return FileKind::kRegular;
  // If any key starts with the prefix, the first key not below it does. With "a.txt" and "a/b",
  // asking for "a" skips "a.txt", as "." sorts before "/", and lands on "a/b".
  auto after = files.lower_bound(path + "/");
  if (after != files.end() && after->first.rfind(path + "/", 0) == 0) return FileKind::kDirectory;
  return FileKind::kMissing;
}

std::optional<std::string> MemorySystem::findRuleFile(const std::string& name) {
  if (files.count(name) != 0) return name;
  for (const auto& [path, bytes] : files)
    if (equalIgnoringCase(path, name)) return path;
  return std::nullopt;
}

bool MemorySystem::listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries,
                                 std::string& reason) {
  std::string prefix = path + "/";
  std::set<std::string> seen;
  for (const auto& [name, bytes] : files) {
    if (name.rfind(prefix, 0) != 0) continue;
    std::string rest = name.substr(prefix.size());
    std::size_t slash = rest.find('/');
    std::string entry = rest.substr(0, slash);
    // Keys "d/s/x" and "d/s/y" both yield "s" under "d"; only the first adds an entry.
    if (!seen.insert(entry).second) continue;
    entries.push_back({entry, slash == std::string::npos ? FileKind::kRegular : FileKind::kDirectory, false});
  }
  if (seen.empty()) reason = "No such file or directory";
  return !seen.empty();
}

std::optional<System::FileIdentity> MemorySystem::fileIdentity(const std::string& path) {
  auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return FileIdentity{1, std::hash<std::string>()(path), static_cast<int64_t>(found->second.size())};
}

}  // namespace icaddlint
