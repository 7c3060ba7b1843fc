#pragma once

// The exports of a repaired copy: DTBook, XHTML and EPUB.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/document_tree.h"
#include "export/zip_writer.h"
#include "platform/output_stream.h"
#include "platform/small_file.h"

namespace icaddlint::exporting {

enum class Format { kEpub, kDtbook, kXhtml };

// "epub", "dtbook", "xhtml"; false for any other name.
bool formatByName(std::string_view name, Format& format);
const char* formatName(Format format);
// The extension of an export of that format, with its dot: ".epub".
const char* formatExtension(Format format);

struct Metadata {
  std::string title;
  std::string author;  // empty: none
  std::string identifier;
  std::string language = "en";
  std::string modified;  // 2027-01-02T15:04:05Z
};

// The book's metadata: title and author from its <ti> and <au>, else the
// title from the file name.
Metadata metadataFor(const DocumentFacts& facts, std::string_view fileName, const std::string& language,
                     const std::string& modified);

// One export to write: its stream, and for an EPUB the zip writer to make
// it with and, when it cannot be made, why.
struct ExportTarget {
  ExportTarget(Format as, OutputStream* to, ZipWriter* with) : format(as), out(to), zip(with) {}
  Format format;
  OutputStream* out;
  ZipWriter* zip;
  std::string reason;
};
// Writes every target in one reading of the copy (from its first byte).
// A copy of threadsFrom bytes or more (any copy, with 0) has each writer on
// a thread of its own beside the building of the document (where there are
// threads); the bytes written are the same either way.
Outline writeExports(InputSource& copy, const DocumentFacts& facts, const Metadata& metadata,
                     std::vector<ExportTarget>& targets, std::size_t threadsFrom = kSmallFileLimit);
Outline writeExports(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata,
                     std::vector<ExportTarget>& targets, std::size_t threadsFrom = kSmallFileLimit);

// DTBook 2005-2, for NIMAS tools and braille translators.
Outline writeDtbook(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata,
                    OutputStream& out);
// A standalone XHTML page (HTML in its XML syntax).
Outline writeXhtml(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata,
                   OutputStream& out);
// An EPUB 3 publication: package document, navigation and the text.
Outline writeEpub(std::string_view copy, const DocumentFacts& facts, const Metadata& metadata, ZipWriter& zip,
                  std::string& archive, std::string& reason);

// Text and attribute values with &, <, > and " written as references.
void appendEscaped(std::string& out, std::string_view text);

}  // namespace icaddlint::exporting
