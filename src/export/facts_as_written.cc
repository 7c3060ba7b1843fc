#include "export/facts_as_written.h"

#if !defined(__EMSCRIPTEN__)
#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "export/channel.h"
#endif

namespace icaddlint::exporting {

#if defined(__EMSCRIPTEN__)

class FactsAsWritten::Look {};

FactsAsWritten::FactsAsWritten(OutputStream& out) : OutputStream(out.dosLineEnds()), out_(out) {}
FactsAsWritten::~FactsAsWritten() = default;
std::optional<DocumentFacts> FactsAsWritten::facts() { return std::nullopt; }

#else

// The scan reads the pieces as they come, as it would read the copy.
class FactsAsWritten::Look : public InputSource {
 public:
  Look() : thread_([this] { scan(); }) {}
  ~Look() override {
    pieces_.stop();
    pieces_.finish();
    if (thread_.joinable()) thread_.join();
  }
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  void give(const char* data, std::size_t size) { pieces_.give(std::string(data, size)); }
  std::optional<DocumentFacts> facts() {
    pieces_.finish();
    if (thread_.joinable()) thread_.join();
    return std::move(facts_);
  }

  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    while (offset_ == piece_.size()) {
      if (!pieces_.take(piece_)) return 0;
      offset_ = 0;
    }
    std::size_t count = std::min(capacity, piece_.size() - offset_);
    std::memcpy(buffer, piece_.data() + offset_, count);
    offset_ += count;
    return count;
  }
  bool rewind() override { return false; }

 private:
  void scan() {
    try {
      facts_ = scanFacts(*this);
    } catch (const std::bad_alloc&) {
      facts_.reset();
    }
    pieces_.stop();  // the writer must not wait for a scan that has ended
  }

  // A few blocks of the copy in flight at most.
  Channel<std::string> pieces_{16};
  std::string piece_;
  std::size_t offset_ = 0;
  std::optional<DocumentFacts> facts_;
  std::thread thread_;
};

FactsAsWritten::FactsAsWritten(OutputStream& out) : OutputStream(out.dosLineEnds()), out_(out) {
  try {
    look_ = std::make_unique<Look>();
  } catch (const std::system_error&) {
    look_.reset();  // no thread: the bytes only pass
  }
}

FactsAsWritten::~FactsAsWritten() = default;

std::optional<DocumentFacts> FactsAsWritten::facts() {
  if (look_ == nullptr) return std::nullopt;
  std::optional<DocumentFacts> found = look_->facts();
  // A stream that failed may have kept bytes from the scan.
  if (status() != Status::kOk) found.reset();
  return found;
}

#endif

bool FactsAsWritten::close() {
  bool ok = OutputStream::close();
  if (!out_.close() && ok) {
    setFailure(out_.failure());
    ok = false;
  }
  return ok;
}

OutputStream::Status FactsAsWritten::sink(const char* data, std::size_t size, std::string& errorText) {
#if !defined(__EMSCRIPTEN__)
  if (look_ != nullptr) look_->give(data, size);
#endif
  out_.writeWithoutLineFeeds(std::string_view(data, size));
  if (out_.status() == Status::kOk) return Status::kOk;
  errorText = out_.failure();
  return out_.status();
}

}  // namespace icaddlint::exporting
