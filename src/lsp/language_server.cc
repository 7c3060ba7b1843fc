#include "lsp/language_server.h"

#include <unistd.h>

#include "cli/config.h"
#include "driver/command_line.h"
#include "driver/file_run.h"
#include "lsp/server.h"

namespace icaddlint {

int runLanguageServer(System& system) {
  // The repair the code actions offer is the fix run's, clean-up included.
  Request request;
  request.modern = true;
  RuleFiles rules;
  const global::RuleSet* cleanUp = rules.load("cleancr.rul", request, system, system.standardError());
  if (cleanUp == nullptr)
    system.standardError().print("icaddlint --lsp: the repairs offered go without the clean-up rules.\n");
  system.standardError().flush();
  // Looked up afresh for every check, so that a configuration file changed
  // meanwhile applies at once.
  auto lookup = [&system](const std::string& path, Configuration& into, std::string& error) {
    return makeConfigurationFinder(system, std::nullopt)->forSource(path, into, error);
  };
  return lsp::runOverDescriptors(STDIN_FILENO, STDOUT_FILENO, cleanUp, lookup);
}

}  // namespace icaddlint
