#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/plain_run.h"

namespace icaddlint {
namespace {

// The scan, many bytes at a time, must stop where a byte-by-byte scan stops
// and count the same blanks, wherever the special byte falls in a block and
// however long the run (lanes counting blanks must not wrap).
TEST(PlainRun, AgreesWithAByteByByteScan) {
  std::mt19937 random(3);
  const std::string plain = "abc XYZ 019 .,;:!'\"()-*+/ ";
  const std::string special = "<>&=@\\^_`|~{}?[]\t\r\n\x01\x7f\x80\xff";
  for (int round = 0; round < 3000; ++round) {
    std::size_t length = round % 100 == 0 ? 20000 : random() % 200;
    std::vector<unsigned char> bytes(length);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(plain[random() % plain.size()]);
    if (length > 0 && random() % 4 != 0)
      bytes[random() % length] = static_cast<unsigned char>(special[random() % special.size()]);
    const unsigned char* begin = bytes.data();
    const unsigned char* end = begin + length;
    const unsigned char* stop = begin;
    int32_t blanks = 0;
    for (; stop != end && !isSpecialByte(*stop); ++stop) blanks += *stop == ' ';
    PlainRun run = scanPlainRun(begin, end);
    ASSERT_EQ(run.end - begin, stop - begin) << round;
    ASSERT_EQ(run.blanks, blanks) << round;
  }
}

}  // namespace
}  // namespace icaddlint
