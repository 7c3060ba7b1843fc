#pragma once

// The format recogniser: the format numbers, the probes it reads a file
// through, and the classification.

#include <cstddef>
#include <cstdint>
#include <span>

namespace icaddlint::autorec {

// The recogniser's format numbers; the program exits with four times the
// number, and the checker refuses 2 to 62.
enum class Format : int {
  kUnknown = 0,
  kAscii = 1,
  kEbcdic = 2,
  kWordStar = 4,
  kWordForDos = 5,
  kWordPerfect5 = 7,
  kRtf = 19,
  kWordForWindows = 43,
  kWord2007 = 44,
  kWriter = 45,
  kPdf = 46,
  kUtf16 = 47,
  // Files that are no text at all, by the signature of their format.
  kImage = 48,
  kArchive = 49,
  kExecutable = 50,
  kAudioVideo = 51,
};

// How much of the start of a file the content tests look at.
inline constexpr std::size_t kHeadSize = 64 * 1024;

// Bounded random access to the file being classified, so that container
// formats can look up their directories without reading the whole file.
class FileProbe {
 public:
  virtual ~FileProbe() = default;
  virtual std::uint64_t size() const = 0;
  // Fills buffer from offset on; returns the number of bytes read, which is
  // short at the end of the file or on a read error.
  virtual std::size_t readAt(std::uint64_t offset, std::span<unsigned char> buffer) const = 0;
  // The whole file, where it is held in memory already: its head is then
  // looked at where it lies, not copied.
  virtual const std::span<const unsigned char>* held() const { return nullptr; }
};

// A file held in memory, for tests and fuzzing.
class MemoryProbe final : public FileProbe {
 public:
  explicit MemoryProbe(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> buffer) const override;
  const std::span<const unsigned char>* held() const override { return &bytes_; }

 private:
  std::span<const unsigned char> bytes_;
};

Format classifyFormat(const FileProbe& file);

}  // namespace icaddlint::autorec
