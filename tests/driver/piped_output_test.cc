#include "driver/piped_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace icaddlint {
namespace {

std::string lines(std::size_t size) {
  std::string text;
  for (std::size_t k = 0; text.size() < size; ++k)
    text += k % 7 == 0 ? '\n' : static_cast<char>('a' + k % 26);
  text.resize(size);
  return text;
}

// Through the pipe the target gets what it would have got written to
// directly, whether the copy fills no block, one to the byte, or many.
TEST(PipedOutput, PassesOnTheBytesAsWrittenDirectly) {
  const std::size_t block = PipedOutputStream::kBlock;
  const std::size_t sizes[] = {0, 1, block / 2, block - 1, block, block + 1, 5 * block + 3};
  for (bool dos : {true, false}) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << size << " bytes, DOS line ends " << dos);
      std::string text = lines(size);
      StringOutputStream direct(dos);
      StringOutputStream target(dos);
      PipedOutputStream piped(target);
      ASSERT_TRUE(piped.usable());
      for (std::size_t at = 0; at < text.size(); at += 1000) {
        direct.write(text.substr(at, 1000));
        piped.write(text.substr(at, 1000));
        ASSERT_EQ(piped.bytesWritten(), direct.bytesWritten());
      }
      piped.finish();
      EXPECT_EQ(target.contents(), direct.contents());
    }
  }
  StringOutputStream used;
  used.write("x");
  EXPECT_FALSE(PipedOutputStream(used).usable());
}

class FailingStream : public OutputStream {
 public:
  FailingStream() : OutputStream(false) {}

 protected:
  Status sink(const char*, std::size_t, std::string&) override { throw std::runtime_error("full"); }
};

// What the target throws on the pipe's thread reaches the writer.
TEST(PipedOutput, ThrowsWhatTheTargetThrew) {
  FailingStream target;
  PipedOutputStream piped(target);
  std::string text = lines(3 * PipedOutputStream::kBlock);
  EXPECT_THROW(
      {
        piped.write(text);
        piped.finish();
      },
      std::runtime_error);
}

}  // namespace
}  // namespace icaddlint
