/*
 * Finds the configuration file that applies to a source, parses it with toml++ and turns its keys
 * into a Configuration. A lookup resolves the source's folder, takes the given file or climbs
 * towards the root for the nearest one, and loads that file through Reader, which checks each key
 * and words the errors. The base settings then come first, and the overrides whose globs match the
 * source go over them. Search results, parsed files and load failures are cached in the finder, so
 * sources that share a file share one parse of it.
 */
#include "cli/config.h"

#include <fnmatch.h>

#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// Both macros have to stand before the include. With exceptions off, toml::parse returns a result
// that load() tests, and a syntax error does not throw.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "encoding/source_encoding.h"

namespace icaddlint {

namespace {

constexpr const char* kFileName = ".icaddlint.toml";

// One [[overrides]] entry. Its settings hold just what the entry itself sets, so that applying
// them over the base leaves the other keys alone.
struct Override {
  std::vector<std::string> paths;
  Configuration settings;
};

// One configuration file, read and checked.
struct ConfigurationFile {
  std::string path;
  std::string folder;  // absolute, where its globs are matched from
  Configuration base;
  std::vector<Override> overrides;
  // Globs from the top level of the file; load() refuses this key inside an override.
  std::vector<std::string> exclude;
};

// Expects an absolute folder: "/a/b" gives "/a", and "/a" gives "/". The root is its own parent,
// so a loop that climbs with this needs its own stop at "/".
std::string parentOf(const std::string& folder) {
  std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return folder.substr(0, slash);
}

// Unlike parentOf, this takes relative paths too: "a.sgm" gives ".", the current folder, and
// "/a.sgm" gives "/".
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A glob with a "/" is matched against the path below the configuration
// file's folder, "*" reaching over "/" as well; one without, against the
// file's name alone.
bool globMatches(const std::string& glob, const std::string& relative) {
  std::string subject = relative;
  // Without a "/" in the path, rfind gives npos and npos + 1 wraps to 0, so the whole string is
  // taken.
  if (glob.find('/') == std::string::npos) subject = relative.substr(relative.rfind('/') + 1);
  std::string pattern = glob;
  if (pattern.size() > 1 && pattern.back() == '/') pattern += "*";  // a folder: everything in it
  // The flags stay 0 because FNM_PATHNAME would stop "*" at each "/". A pattern that fnmatch
  // cannot use counts as no match.
  return ::fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
}

// Checks the values of one configuration file and converts them. A method that returns false has
// already put the message in error_, so callers just pass the false on.
class Reader {
 public:
  Reader(const std::string& path, std::string& error) : path_(path), error_(error) {}

  // Returns false in each case, so that a check can report and leave in one return statement.
  bool fail(const toml::node& node, const std::string& what) {
    error_ = path_ + " line " + std::to_string(node.source().begin.line) + ": " + what +
             "; correct the configuration file";
    return false;
  }
  std::string origin(const toml::node& node) const {
    return path_ + " line " + std::to_string(node.source().begin.line);
  }

  // Appends to the list and does not clear it. When an item is not a string, the items before it
  // have already been added.
  bool stringList(const toml::node& node, const std::string& key, std::vector<std::string>& into) {
    const toml::array* list = node.as_array();
    if (list == nullptr)
      return fail(node, "\"" + key + "\" must be a list of strings, such as [\"a\", \"b\"]");
    for (const toml::node& item : *list) {
      std::optional<std::string_view> text = item.value<std::string_view>();
      if (!text) return fail(item, "\"" + key + "\" must be a list of strings");
      into.emplace_back(*text);
    }
    return true;
  }

  bool boolean(const toml::node& node, const std::string& key, std::optional<bool>& into) {
    // value<bool>() alone would also convert an integer, so is_boolean() is what refuses
    // paragraphs = 1.
    std::optional<bool> value = node.value<bool>();
    if (!value || !node.is_boolean()) return fail(node, "\"" + key + "\" must be true or false");
    into = *value;
    return true;
  }

  bool text(const toml::node& node, const std::string& key, std::string& into) {
    std::optional<std::string_view> value = node.value<std::string_view>();
    if (!value) return fail(node, "\"" + key + "\" must be a string");
    into = std::string(*value);
    return true;
  }

  // The keys a configuration, or one of its overrides, may set.
  bool setting(const std::string& key, const toml::node& node, Configuration& into,
               const std::string& folder) {
    std::string value;
    // Each branch checks its value before storing it, and returns early on a bad one. A good value
    // falls through to the end, where its origin is noted.
    if (key == "encoding") {
      if (!text(node, key, value)) return false;
      SourceEncoding encoding;
      // The lookup serves as a check here: the name is stored as written, and the encoding it
      // yields is dropped.
      if (value != "auto" && value != "bytes" && !sourceEncodingByName(value, encoding))
        return fail(node,
                    "unknown encoding \"" + value + "\" (known: auto, bytes, " + sourceEncodingNames() + ")");
      into.encoding = value;
    } else if (key == "disable") {
      std::vector<std::string> ids;
      if (!stringList(node, key, ids)) return false;
      for (const std::string& id : ids) {
        Rule rule;
        if (!ruleById(id, rule))
          return fail(node, "unknown rule id \"" + id + "\" in \"disable\" (man icaddlint lists them)");
        into.disable.push_back(id);
      }
    } else if (key == "severity") {
      const toml::table* table = node.as_table();
      if (table == nullptr)
        return fail(node,
                    "\"severity\" must be a table of rule ids, such as [severity] short-lines = \"off\"");
      for (const auto& [name, level] : *table) {
        Rule rule;
        std::string id(name.str());
        if (!ruleById(id, rule)) return fail(level, "unknown rule id \"" + id + "\" in [severity]");
        std::string word;
        if (!text(level, id, word)) return false;
        // kRuleDefault stands for a word that is none of the four, and is refused just below. It
        // therefore never reaches the severity table from here.
        RuleLevel given = word == "error"     ? RuleLevel::kError
                          : word == "warning" ? RuleLevel::kWarning
                          : word == "note"    ? RuleLevel::kNote
                          : word == "off"     ? RuleLevel::kOff
                                              : RuleLevel::kRuleDefault;
        if (given == RuleLevel::kRuleDefault)
          return fail(level,
                      "the severity of \"" + id + "\" must be \"error\", \"warning\", \"note\" or \"off\"");
        into.severity[static_cast<std::size_t>(rule)] = given;
        // Each rule gets an origin of its own, such as "severity.short-lines", with the line of
        // its entry.
        into.origins.emplace_back("severity." + id, origin(level));
      }
      // Leaves before the common origin entry at the end, since the rules' own origins were added
      // above.
      return true;
    } else if (key == "paragraphs") {
      if (!boolean(node, key, into.paragraphs)) return false;
    } else if (key == "keep-attributes") {
      if (!boolean(node, key, into.keepAttributes)) return false;
    } else if (key == "soft-returns") {
      if (!boolean(node, key, into.softReturns)) return false;
    } else if (key == "global-replace") {
      if (!boolean(node, key, into.globalReplace)) return false;
    } else if (key == "line-ends") {
      if (!text(node, key, value)) return false;
      if (value != "keep" && value != "crlf") return fail(node, "\"line-ends\" must be \"keep\" or \"crlf\"");
      into.lineEnds = value;
    } else if (key == "rules") {
      if (!text(node, key, value)) return false;
      if (value.empty()) return fail(node, "\"rules\" must name the folder of the rule files");
      // A relative folder counts from the configuration file and not from the working directory:
      // "my-rules" in a file of /work/book becomes "/work/book/my-rules".
      into.rules = value[0] == '/' ? value : folder + "/" + value;
    } else if (key == "max-warnings") {
      // is_integer() is needed beside the conversion, which would accept a float without a
      // fraction such as 5.0.
      std::optional<int64_t> count = node.value<int64_t>();
      if (!count || !node.is_integer() || *count < 0)
        return fail(node, "\"max-warnings\" must be a whole number, 0 or more");
      into.maxWarnings = *count;
    } else {
      return fail(node, "unknown key \"" + key +
                            "\" (the keys are encoding, disable, severity, paragraphs, keep-attributes, "
                            "soft-returns, global-replace, line-ends, rules, max-warnings, exclude and "
                            "[[overrides]])");
    }
    // Reached only by keys that were accepted, so origins lists no key that was refused.
    into.origins.emplace_back(key, origin(node));
    return true;
  }

 private:
  const std::string& path_;
  std::string& error_;
};

bool readFile(System& system, const std::string& path, std::string& text) {
  std::unique_ptr<InputSource> input = system.openInput(path);
  if (input == nullptr) return false;
  text = readRest(*input);
  return true;
}

// Reads and checks the file at path, whose folder is folder (absolute).
bool load(System& system, const std::string& path, const std::string& folder, ConfigurationFile& into,
          std::string& error) {
  into.path = path;
  into.folder = folder;
  into.base.file = path;
  std::string text;
  // lastFailure() is asked right after the failed open, before another system call could replace
  // the reason.
  if (!readFile(system, path, text)) {
    std::string why = system.lastFailure();
    error = "cannot read the configuration file " + path + (why.empty() ? "" : ": " + why);
    return false;
  }
  toml::parse_result parsed = toml::parse(std::string_view(text), std::string_view(path));
  if (!parsed) {
    const toml::parse_error& fault = parsed.error();
    error = path + " line " + std::to_string(fault.source().begin.line) + ": " +
            std::string(fault.description()) + "; correct the configuration file";
    return false;
  }
  // The reader keeps references to path and error, so both must outlive it, as they do here. The
  // first fault found ends the load.
  Reader reader(path, error);
  for (const auto& [name, node] : parsed.table()) {
    std::string key(name.str());
    if (key == "exclude") {
      if (!reader.stringList(node, key, into.exclude)) return false;
      into.base.origins.emplace_back(key, reader.origin(node));
    } else if (key == "overrides") {
      const toml::array* list = node.as_array();
      if (list == nullptr || !list->is_array_of_tables())
        return reader.fail(node, "\"overrides\" must be written [[overrides]], each with its paths");
      for (const toml::node& entry : *list) {
        // The reference is good only until the next emplace_back, which may move the entries. It
        // is taken anew for each entry and not kept.
        Override& added = into.overrides.emplace_back();
        added.settings.file = path;
        // The dereference relies on the is_array_of_tables() check above, which makes each entry a
        // table.
        const toml::table& table = *entry.as_table();
        // Looked up before the loop over the keys, so a missing "paths" is reported ahead of
        // faults in the entry's other keys.
        const toml::node* paths = table.get("paths");
        if (paths == nullptr)
          return reader.fail(entry,
                             "an [[overrides]] entry needs its \"paths\", such as paths = [\"drafts/*\"]");
        if (!reader.stringList(*paths, "paths", added.paths)) return false;
        for (const auto& [innerName, inner] : table) {
          std::string innerKey(innerName.str());
          if (innerKey == "paths") continue;
          if (innerKey == "exclude" || innerKey == "overrides")
            return reader.fail(inner,
                               "\"" + innerKey + "\" belongs at the top of the file, not in [[overrides]]");
          if (!reader.setting(innerKey, inner, added.settings, folder)) return false;
        }
      }
    } else if (!reader.setting(key, node, into.base, folder)) {
      return false;
    }
  }
  return true;
}

// Holds the caches for one run. Changes made to a configuration file after its first load are not
// seen.
class FileFinder : public ConfigurationFinder {
 public:
  FileFinder(System& system, std::optional<std::string> file) : system_(system), given_(std::move(file)) {}

  // False means that the applying file could not be loaded, with the reason in error. Having no
  // file at all is a success and yields the default Configuration.
  bool forSource(const std::string& path, Configuration& into, std::string& error) override {
    std::string absolute;
    const ConfigurationFile* file = nullptr;
    if (!find(path, file, absolute, error)) return false;
    // Clears what the caller's object held from an earlier source, also when no file applies.
    into = Configuration();
    if (file == nullptr) return true;
    // A copy, so that the overrides below change this source's settings and not the cached file.
    into = file->base;
    std::string relative = below(file->folder, absolute);
    // Entries are applied in the order of the file, so where two matching entries set the same
    // key, the later one is applied over the earlier.
    for (const Override& entry : file->overrides) {
      bool matches = false;
      for (const std::string& glob : entry.paths) matches = matches || globMatches(glob, relative);
      if (matches) applyOver(entry.settings, into);
    }
    return true;
  }

  // A configuration that cannot be loaded excludes nothing, and its error is dropped here.
  // forSource on the same path fails with that same message.
  bool excluded(const std::string& path) override {
    std::string absolute, error;
    const ConfigurationFile* file = nullptr;
    if (!find(path, file, absolute, error) || file == nullptr) return false;
    std::string relative = below(file->folder, absolute);
    for (const std::string& glob : file->exclude)
      if (globMatches(glob, relative)) return true;
    return false;
  }

 private:
  static std::string below(const std::string& folder, const std::string& absolute) {
    if (folder == "/") return absolute.substr(1);
    // The "/" is part of the comparison, so folder "/a/b" does not claim "/a/bc/x.sgm".
    // "/a/b/c/x.sgm" gives "c/x.sgm". A source outside the folder, possible with a given file,
    // keeps its absolute path for the globs.
    if (absolute.compare(0, folder.size() + 1, folder + "/") == 0) return absolute.substr(folder.size() + 1);
    return absolute;
  }

  // The file that applies to path (null for none), and path made absolute.
  bool find(const std::string& path, const ConfigurationFile*& file, std::string& absolute,
            std::string& error) {
    // Only the folder is resolved and the last name is kept as given, so a linked source is judged
    // by where its link lies.
    std::string folder = system_.realPath(folderOf(path));
    std::size_t slash = path.rfind('/');
    absolute =
        (folder == "/" ? "" : folder) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    // A given file skips the search. Its folder is resolved here because the path may be relative,
    // while globs need an absolute folder.
    if (given_) return loaded(*given_, system_.realPath(folderOf(*given_)), file, error);
    std::vector<std::string> visited;
    std::optional<std::string> found;
    // Climbs from the source's folder: /a/b/c, /a/b, /a, then /. Each way out of the loop sets
    // found, which the code after it dereferences.
    for (std::string at = folder;; at = parentOf(at)) {
      // A folder answered before ends the climb, since what applies there applies to the folders
      // below it just visited.
      if (auto known = nearest_.find(at); known != nearest_.end()) {
        found = known->second;
        break;
      }
      visited.push_back(at);
      std::string candidate = (at == "/" ? "" : at) + "/" + kFileName;
      if (system_.fileKind(candidate) == System::FileKind::kRegular) {
        found = candidate;
        break;
      }
      // The repository's root ends the search, as the root of the file system does.
      if (system_.fileKind((at == "/" ? "" : at) + "/.git") != System::FileKind::kMissing || at == "/") {
        // The empty string means that no file applies. This test comes after the one for the file,
        // so a configuration in the repository's root itself is still found.
        found = std::string();
        break;
      }
    }
    // With the file found in /a, the visited /a/b/c, /a/b and /a are all given it, and their other
    // sources need no new climb.
    for (const std::string& at : visited) nearest_[at] = *found;
    if (found->empty()) {
      file = nullptr;
      return true;
    }
    // The climb began at a resolved folder, so this one needs no realPath.
    return loaded(*found, folderOf(*found), file, error);
  }

  // Loads each path once, whether that succeeds or fails. The pointer handed out belongs to files_
  // and stays good as long as the finder.
  bool loaded(const std::string& path, const std::string& folder, const ConfigurationFile*& file,
              std::string& error) {
    auto known = files_.find(path);
    if (known == files_.end()) {
      auto made = std::make_unique<ConfigurationFile>();
      if (!load(system_, path, folder, *made, error)) {
        errors_[path] = error;
        // A null entry marks a file that failed, so later sources get the kept message without
        // another read.
        files_[path] = nullptr;
        return false;
      }
      known = files_.emplace(path, std::move(made)).first;
    }
    if (known->second == nullptr) {
      error = errors_[path];
      return false;
    }
    file = known->second.get();
    return true;
  }

  System& system_;
  std::optional<std::string> given_;
  std::map<std::string, std::string> nearest_;  // folder: the file that applies there, "" for none
  std::map<std::string, std::unique_ptr<ConfigurationFile>> files_;
  std::map<std::string, std::string> errors_;
};

}  // namespace

// The finder keeps a reference to system, which must outlive it.
std::unique_ptr<ConfigurationFinder> makeConfigurationFinder(System& system,
                                                             std::optional<std::string> file) {
  return std::make_unique<FileFinder>(system, std::move(file));
}

}  // namespace icaddlint
