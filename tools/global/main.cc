// global SOURCE RESULT RULEFILE [/s] [/w]: the global-replace helper program.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "replace/run.h"

namespace {

// The shipped rule files, found from where this program lies, so the same
// relative path serves the installed tool and the build tree.
std::string rulesDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  fs::path rules = fs::weakly_canonical(self.parent_path() / ICADDLINT_RULES_FROM_LIBEXEC, error);
  return error ? std::string() : rules.string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string message;
  int status = icaddlint::global::runGlobal(args, rulesDirectory(), message);
  if (status != 0) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}
