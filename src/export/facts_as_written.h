#pragma once

// The first look at an export's copy, taken on a thread of its own while
// the repair writes the copy, so that the export need not read it twice.

#include <memory>
#include <optional>
#include <string>

#include "export/document_tree.h"
#include "platform/output_stream.h"

namespace icaddlint::exporting {

// Passes every byte on to out and hands the same bytes, piece by piece, to
// scanFacts on a thread of its own. Where there are no threads (the page),
// or the thread cannot be started, the bytes only pass, and facts() is
// empty: the caller then looks at the copy itself.
class FactsAsWritten : public OutputStream {
 public:
  explicit FactsAsWritten(OutputStream& out);
  ~FactsAsWritten() override;
  FactsAsWritten(const FactsAsWritten&) = delete;
  FactsAsWritten& operator=(const FactsAsWritten&) = delete;

  // Closes out too.
  bool close() override;
  // After close: what scanFacts finds in every byte written.
  std::optional<DocumentFacts> facts();

 protected:
  Status sink(const char* data, std::size_t size, std::string& errorText) override;

 private:
  class Look;
  OutputStream& out_;
  std::unique_ptr<Look> look_;
};

}  // namespace icaddlint::exporting
