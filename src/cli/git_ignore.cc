/*
 * Tells whether a path met while walking folders is ignored by git, asking libgit2, which is
 * loaded with dlopen at the first question. The path is made absolute, the repository of its
 * folder is looked up or opened, and the path below the working tree is passed to libgit2.
 * Repositories are cached by folder and stay open until the object is destroyed. Where the
 * library, a repository or an answer is lacking, the path counts as not ignored.
 */
#include "cli/git_ignore.h"

#include <dlfcn.h>
#include <git2.h>

#include <map>
#include <string>

namespace icaddlint {

namespace {

// libgit2 is loaded only by a run that walks a folder: every other run
// starts without its libraries (and the memory and time they take).
struct Git {
  // Non-null after load() means that the function pointers are all set and init has run; the other
  // code tests just this.
  void* library = nullptr;
  int (*init)() = nullptr;
  int (*shutdown)() = nullptr;
  int (*discover)(git_buf*, const char*, int, const char*) = nullptr;
  int (*open)(git_repository**, const char*) = nullptr;
  const char* (*workdir)(const git_repository*) = nullptr;
  int (*isIgnored)(int*, git_repository*, const char*) = nullptr;
  void (*free)(git_repository*) = nullptr;
  void (*dispose)(git_buf*) = nullptr;

  template <typename Function>
  bool find(Function& into, const char* name) {
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
  }
  bool load() {
    // The versioned name is tried first, and the plain one serves where it is absent.
    for (const char* name : {"libgit2.so.1.5", "libgit2.so"})
      if ((library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (library == nullptr) return false;
    bool found = find(init, "git_libgit2_init") && find(shutdown, "git_libgit2_shutdown") &&
                 find(discover, "git_repository_discover") && find(open, "git_repository_open") &&
                 find(workdir, "git_repository_workdir") && find(isIgnored, "git_ignore_path_is_ignored") &&
                 find(free, "git_repository_free") && find(dispose, "git_buf_dispose");
    if (!found) {
      ::dlclose(library);
      // Set back to null so that the destructor and ignored() see a library that was not loaded.
      library = nullptr;
      return false;
    }
    // libgit2 requires this before its other calls; the destructor makes the matching shutdown.
    init();
    return true;
  }
};

class GitIgnores : public IgnoredFiles {
 public:
  explicit GitIgnores(System& system) : system_(system) {}
  // The order matters: repositories are freed while libgit2 is still initialised, and the library
  // is unloaded last, since the pointers lead into it. They are freed from repositories_, as
  // several entries of folders_ may share one.
  ~GitIgnores() override {
    if (git_.library == nullptr) return;
    for (auto& [folder, repository] : repositories_)
      if (repository != nullptr) git_.free(repository);
    git_.shutdown();
    ::dlclose(git_.library);
  }
  GitIgnores(const GitIgnores&) = delete;
  GitIgnores& operator=(const GitIgnores&) = delete;

  bool ignored(const std::string& path, bool folder) override {
    if (!loaded_) {
      // Set before the attempt, so a failed load is neither tried nor reported again.
      loaded_ = true;
      if (!git_.load())
        system_.standardError().print(
            "icaddlint: note: libgit2 (libgit2-1.5) could not be loaded, so .gitignore files are not read; "
            "install it, or give --no-ignore to say so\n");
    }
    if (git_.library == nullptr) return false;
    std::string absolute = system_.realPath(parentOf(path));
    std::size_t slash = path.rfind('/');
    absolute += "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    git_repository* repository = repositoryOf(parentOf(absolute));
    if (repository == nullptr) return false;
    const char* workdir = git_.workdir(repository);
    // A bare repository has no working tree.
    if (workdir == nullptr) return false;
    std::string root(workdir);
    // libgit2 ends the working folder with "/", so root "/r/" turns "/r/a/b.sgm" into "a/b.sgm".
    if (absolute.compare(0, root.size(), root) != 0) return false;
    std::string relative = absolute.substr(root.size());
    // Git's own folder and what lies in it count as ignored, though no ignore file names them. The
    // empty path gives false.
    if (relative.empty() || relative == ".git" || relative.rfind(".git/", 0) == 0) return relative.size() > 0;
    // The trailing slash marks a folder, which a pattern such as "build/" needs to match.
    if (folder) relative += "/";
    int ignored = 0;
    if (git_.isIgnored(&ignored, repository, relative.c_str()) != 0) return false;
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
    // A null found here is an answer too: the folder has no usable repository.
    if (known != folders_.end()) return known->second;
    git_repository* repository = nullptr;
    git_buf found = GIT_BUF_INIT;
    // Searches upwards from the folder; the 0 keeps the search from crossing into another file
    // system.
    if (git_.discover(&found, folder.c_str(), 0, nullptr) == 0) {
      std::string gitFolder(found.ptr, found.size);
      auto opened = repositories_.find(gitFolder);
      if (opened != repositories_.end()) {
        repository = opened->second;
      } else {
        if (git_.open(&repository, gitFolder.c_str()) != 0) repository = nullptr;
        // A failed open is kept as null, so it is not repeated for the repository's other folders.
        repositories_[gitFolder] = repository;
      }
    }
    // The buffer belongs to libgit2 and is released on both paths; its text was copied above.
    git_.dispose(&found);
    folders_[folder] = repository;
    return repository;
  }

  System& system_;
  Git git_;
  bool loaded_ = false;
  std::map<std::string, git_repository*> folders_;       // by folder walked
  std::map<std::string, git_repository*> repositories_;  // by the repository's .git folder
};

}  // namespace

std::unique_ptr<IgnoredFiles> makeGitIgnores(System& system) { return std::make_unique<GitIgnores>(system); }

}  // namespace icaddlint
