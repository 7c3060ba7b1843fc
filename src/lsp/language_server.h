#pragma once

// The entry of the language server (icaddlint --lsp).

#include "platform/system.h"

namespace icaddlint {

// icaddlint --lsp: a language server on standard input and output, until
// the client exits or goes; the exit status the protocol gives.
int runLanguageServer(System& system);

}  // namespace icaddlint
