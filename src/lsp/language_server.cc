#include "lsp/language_server.h"

#include <unistd.h>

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
  return lsp::runOverDescriptors(STDIN_FILENO, STDOUT_FILENO, cleanUp);
}

}  // namespace icaddlint
