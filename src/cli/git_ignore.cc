#include "cli/git_ignore.h"

#include <git2.h>

#include <map>
#include <string>

namespace icaddlint {

namespace {

class GitIgnores : public IgnoredFiles {
 public:
  explicit GitIgnores(System& system) : system_(system) { git_libgit2_init(); }
  ~GitIgnores() override {
    for (auto& [folder, repository] : repositories_)
      if (repository != nullptr) git_repository_free(repository);
    git_libgit2_shutdown();
  }
  GitIgnores(const GitIgnores&) = delete;
  GitIgnores& operator=(const GitIgnores&) = delete;

  bool ignored(const std::string& path, bool folder) override {
    std::string absolute = system_.realPath(parentOf(path));
    std::size_t slash = path.rfind('/');
    absolute += "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    git_repository* repository = repositoryOf(parentOf(absolute));
    if (repository == nullptr) return false;
    const char* workdir = git_repository_workdir(repository);
    if (workdir == nullptr) return false;
    std::string root(workdir);
    if (absolute.compare(0, root.size(), root) != 0) return false;
    std::string relative = absolute.substr(root.size());
    if (relative.empty() || relative == ".git" || relative.rfind(".git/", 0) == 0) return relative.size() > 0;
    if (folder) relative += "/";
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repository, relative.c_str()) != 0) return false;
    return ignored == 1;
  }

 private:
  static std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
  }

  // The repository the folder lies in, found once per folder and opened
  // once; none outside a repository, where nothing is ignored.
  git_repository* repositoryOf(const std::string& folder) {
    auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    git_repository* repository = nullptr;
    git_buf found = GIT_BUF_INIT;
    if (git_repository_discover(&found, folder.c_str(), 0, nullptr) == 0) {
      std::string gitFolder(found.ptr, found.size);
      auto opened = repositories_.find(gitFolder);
      if (opened != repositories_.end()) {
        repository = opened->second;
      } else {
        if (git_repository_open(&repository, gitFolder.c_str()) != 0) repository = nullptr;
        repositories_[gitFolder] = repository;
      }
    }
    git_buf_dispose(&found);
    folders_[folder] = repository;
    return repository;
  }

  System& system_;
  std::map<std::string, git_repository*> folders_;       // by folder walked
  std::map<std::string, git_repository*> repositories_;  // by the repository's .git folder
};

}  // namespace

std::unique_ptr<IgnoredFiles> makeGitIgnores(System& system) { return std::make_unique<GitIgnores>(system); }

}  // namespace icaddlint
