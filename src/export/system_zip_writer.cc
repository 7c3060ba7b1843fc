#include "export/zip_writer.h"
#include "platform/system.h"

namespace icaddlint {

// A system without a zip library, as the page's and the tests' are, stores
// an EPUB's entries.
std::unique_ptr<exporting::ZipWriter> System::makeZipWriter() { return exporting::makeStoredZipWriter(); }

}  // namespace icaddlint
