#pragma once

// The EPUB's zip archive compressed with libzip, loaded when it is needed.

#include <memory>

#include "export/zip_writer.h"

namespace icaddlint {

class System;

// A zip writer that compresses with libzip, keeping the archive in a
// scratch file of system's until it is finished; where libzip cannot be
// loaded, one that stores the entries.
std::unique_ptr<exporting::ZipWriter> makeLibzipWriter(System& system);

}  // namespace icaddlint
