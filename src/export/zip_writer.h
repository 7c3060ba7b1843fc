#pragma once

// The zip archive of an EPUB, made in memory; here the writer that stores its
// entries.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/input_source.h"
#include "platform/output_stream.h"

namespace icaddlint::exporting {

// An entry's bytes, written before the entry is added (ZipWriter::addWritten).
class ZipEntryStream : public OutputStream {
 public:
  ZipEntryStream() : OutputStream(false) {}
};

// Makes a zip archive, entry by entry in the order added. The command line
// compresses with a zip library and keeps the large entries and the
// archive in scratch files; the page, which has none, stores the entries as
// they are, which EPUB allows, in memory.
class ZipWriter {
 public:
  virtual ~ZipWriter() = default;
  // compress false: the entry is stored (EPUB's mimetype must be).
  virtual bool add(const std::string& name, std::string data, bool compress) = 0;
  // A stream for a large entry's bytes; a writer that can compresses them
  // (when compress) as they come. Here: they are kept in memory.
  virtual std::unique_ptr<ZipEntryStream> entryStream(bool compress);
  // Adds what written holds under name, as entryStream was asked to.
  virtual bool addWritten(const std::string& name, std::unique_ptr<ZipEntryStream> written);
  // The whole archive; false, with the reason, when it cannot be made.
  virtual bool finish(std::string& archive, std::string& reason) = 0;
  // The same, written to out as it is made.
  virtual bool finishTo(OutputStream& out, std::string& reason) {
    std::string archive;
    if (!finish(archive, reason)) return false;
    out.writeWithoutLineFeeds(archive);
    return true;
  }
};

// Stores every entry uncompressed.
std::unique_ptr<ZipWriter> makeStoredZipWriter();

uint32_t crc32Of(std::string_view bytes);

}  // namespace icaddlint::exporting
