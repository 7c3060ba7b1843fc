#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace icaddlint::exporting {

// Makes a zip archive in memory, entry by entry in the order added. The
// command line compresses with a zip library; the page, which has none,
// stores the entries as they are, which EPUB allows.
class ZipWriter {
 public:
  virtual ~ZipWriter() = default;
  // compress false: the entry is stored (EPUB's mimetype must be).
  virtual bool add(const std::string& name, std::string data, bool compress) = 0;
  // The whole archive; false, with the reason, when it cannot be made.
  virtual bool finish(std::string& archive, std::string& reason) = 0;
};

// Stores every entry uncompressed.
std::unique_ptr<ZipWriter> makeStoredZipWriter();

uint32_t crc32Of(std::string_view bytes);

}  // namespace icaddlint::exporting
