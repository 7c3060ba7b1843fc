#pragma once

// The byte sources a run reads: the interface, and sources over memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace icaddlint {

// A byte source that can be read in blocks and started again from its first
// byte (the second pass reads the source twice).
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Fills up to capacity bytes; 0 at the end of the input or on a read error.
  virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
  virtual bool rewind() = 0;
  // The size in bytes, where it is known without reading.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
  // Another reader of the same bytes from the first, which moves this one
  // not at all and may be read on another thread while this one is read;
  // none where the source cannot be read twice at once. It must not
  // outlive this one.
  virtual std::unique_ptr<InputSource> independentReader() const { return nullptr; }
  // The rest of the bytes where they lie in memory, taken as reading them
  // all would take them, for a reader that needs no copy; empty where they
  // do not lie in memory (or none are left).
  virtual std::string_view takeInMemory() { return {}; }
};

// The rest of input, read to its end.
std::string readRest(InputSource& input);

// Reads bytes that lie elsewhere, without a copy.
class ViewInputSource : public InputSource {
 public:
  explicit ViewInputSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool rewind() override {
    offset_ = 0;
    return true;
  }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  std::unique_ptr<InputSource> independentReader() const override {
    return std::make_unique<ViewInputSource>(bytes_);
  }
  std::string_view takeInMemory() override {
    std::string_view rest = bytes_.substr(offset_);
    offset_ = bytes_.size();
    return rest;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Bytes of its own, read as a ViewInputSource reads them.
struct OwnedBytes {
  std::string owned;
};
class MemoryInputSource : private OwnedBytes, public ViewInputSource {
 public:
  explicit MemoryInputSource(std::string bytes) : OwnedBytes{std::move(bytes)}, ViewInputSource(owned) {}
  // The view points into its own bytes.
  MemoryInputSource(const MemoryInputSource&) = delete;
  MemoryInputSource& operator=(const MemoryInputSource&) = delete;
};

}  // namespace icaddlint
