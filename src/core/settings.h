#pragma once

// What one run of the core is to do with a source: the settings every
// front end (both command lines, a configuration file, the language server,
// the page) makes, and the passes, the repairs and the reports read.

#include "encoding/source_encoding.h"

namespace icaddlint {

struct RunSettings {
  bool globalReplace = false;     // /g
  bool softReturns = false;       // /c
  bool keepAttributes = false;    // /a
  bool insertParagraphs = false;  // /p
  // How the source is read: the classic tables (/h, /m), one of today's
  // encodings (/u, /w, --encoding=NAME), or its bytes as they are (kNone).
  // One value: the command line settles which of several asked for wins.
  SourceEncoding encoding = SourceEncoding::kNone;
  // A fix run repairs by the fewest tag edits (--repair=least), not as the
  // classic fix pass does.
  bool leastRepair = false;
  // The encoding was guessed from the source (--encoding=auto).
  bool encodingDetected = false;
};

}  // namespace icaddlint
