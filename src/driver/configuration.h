#pragma once

// What a configuration file (.icaddlint.toml) sets for a source of the
// modern form, and the interface that finds it; the command line's options
// win over it. The classic form reads no configuration.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "findings/finding.h"

namespace icaddlint {

// A severity a configuration gives a rule, or off.
enum class RuleLevel : int8_t { kRuleDefault = -1, kError, kWarning, kNote, kOff };

struct Configuration {
  std::string file;  // the file it was read from; "" when none applies
  // Where each setting came from ("FILE line N"), by its key, for
  // --show-config.
  std::vector<std::pair<std::string, std::string>> origins;
  std::optional<std::string> encoding;
  std::vector<std::string> disable;
  std::array<RuleLevel, kRuleCount> severity;
  std::optional<bool> paragraphs;
  std::optional<bool> keepAttributes;
  std::optional<bool> softReturns;
  std::optional<bool> globalReplace;
  std::optional<std::string> lineEnds;  // "keep" or "crlf"
  std::optional<std::string> rules;     // a folder, resolved against the file's folder
  std::optional<int64_t> maxWarnings;

  Configuration() { severity.fill(RuleLevel::kRuleDefault); }
};

// The settings over sets into: where over sets a key it wins; its disabled
// rules are added to those of into.
void applyOver(const Configuration& over, Configuration& into);

class ConfigurationFinder {
 public:
  virtual ~ConfigurationFinder() = default;
  // The configuration in force for the source at path: the nearest
  // .icaddlint.toml walking up from its folder to the folder that holds
  // .git, or the one given with --config, with the [[overrides]] whose
  // paths match. False, with a message naming the file, line and key, when
  // that file is faulty.
  virtual bool forSource(const std::string& path, Configuration& into, std::string& error) = 0;
  // Whether a file a walk found is left out by the exclude globs of its
  // configuration.
  virtual bool excluded(const std::string& path) = 0;
};

// The files a version control system is told to ignore (.gitignore), left
// out of walks.
class IgnoredFiles {
 public:
  virtual ~IgnoredFiles() = default;
  // Whether the file or folder at path, found by a walk, is ignored.
  virtual bool ignored(const std::string& path, bool folder) = 0;
};

}  // namespace icaddlint
