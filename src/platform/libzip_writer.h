#pragma once

#include <memory>

#include "export/zip_writer.h"

namespace icaddlint {

// A zip writer that compresses with libzip; where libzip cannot be
// loaded, one that stores the entries.
std::unique_ptr<exporting::ZipWriter> makeLibzipWriter();

}  // namespace icaddlint
