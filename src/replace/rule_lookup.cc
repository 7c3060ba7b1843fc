/*
 * Finds the file that a rule file name stands for, preferring the exact spelling over one that
 * differs in case. findRuleFile tries the current directory, then the rules directory, each
 * through findInDirectory, which lists the directory and lets pickNameIgnoringCase choose only if
 * the exact name is no regular file.
 */
#include "replace/rule_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace icaddlint::global {

namespace {

namespace fs = std::filesystem;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// The regular files of directory (followed through links); none when it
// cannot be read.
std::vector<std::string> regularFiles(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from error, so that one entry whose kind cannot be told is passed over without
    // ending the listing.
    std::error_code kindError;
    if (it->is_regular_file(kindError)) names.push_back(it->path().filename().string());
  }
  return names;
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

// The exact name wins anyway, so the directory, which may be large, is
// listed only when that is missing.
std::optional<std::string> findInDirectory(const std::string& directory, const std::string& name) {
  if (isRegularFile(fs::path(directory) / name)) return name;
  return pickNameIgnoringCase(regularFiles(directory), name);
}

std::optional<std::string> pickNameIgnoringCase(std::vector<std::string> names, std::string_view wanted) {
  // The binary search needs the order, and it makes the choice independent of the listing: for
  // "rules.txt", "RULES.txt" wins over "Rules.txt".
  std::sort(names.begin(), names.end());
  if (std::binary_search(names.begin(), names.end(), wanted)) return std::string(wanted);
  for (const std::string& name : names)
    if (equalIgnoringCase(name, wanted)) return name;
  return std::nullopt;
}

std::optional<std::string> findRuleFile(const std::string& name, const std::string& rulesDirectory) {
  // Returned without a look at the disk, so opening it may still fail.
  if (name.find('/') != std::string::npos) return name;
  if (auto here = findInDirectory(".", name)) return *here;
  if (rulesDirectory.empty()) return std::nullopt;
  auto there = findInDirectory(rulesDirectory, name);
  if (!there) return std::nullopt;
  return (fs::path(rulesDirectory) / *there).string();
}

}  // namespace icaddlint::global
