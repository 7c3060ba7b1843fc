#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "scan/plain_run.h"

namespace icaddlint {
namespace {

// The scan, many bytes at a time, must stop where a byte-by-byte scan stops,
// count the same blanks and copy the run when asked, wherever the special byte falls in a block and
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
    // Copying as it scans, into room of the scan's length and no more.
    std::vector<char> copy(length);
    PlainRun copied = scanPlainRun(begin, end, copy.data());
    ASSERT_EQ(copied.end, run.end) << round;
    ASSERT_EQ(copied.blanks, blanks) << round;
    ASSERT_TRUE(std::equal(begin, stop, copy.begin())) << round;
  }
}

// Every byte value, in every place of a block, stops the scan exactly when
// it is special.
TEST(PlainRun, StopsAtEverySpecialByteInEveryPlace) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < 64; ++place) {
      std::vector<unsigned char> bytes(80, 'a');
      bytes[place] = static_cast<unsigned char>(value);
      PlainRun run = scanPlainRun(bytes.data(), bytes.data() + bytes.size());
      std::size_t expected = isSpecialByte(value) ? place : bytes.size();
      ASSERT_EQ(static_cast<std::size_t>(run.end - bytes.data()), expected) << value << " at " << place;
      ASSERT_EQ(run.blanks, value == ' ' ? 1 : 0);
    }
  }
}

// The text run stops where the plain run does, but for an "&" that neither
// a blank nor a "#" follows and that is not the last byte: with several "&"
// in one block, and "&" at every place of a block and as the last byte.
TEST(PlainRun, TextRunAgreesWithAByteByByteScan) {
  std::mt19937 random(5);
  const std::string plain = "abc XYZ 019 .,;:!'\"()-*+/ ";
  const std::string special = "<>&&&&#=@\\^_`|~{}?[]\t\r\n\x01\x7f\x80\xff";
  for (int round = 0; round < 5000; ++round) {
    std::size_t length = round % 100 == 0 ? 20000 : random() % 200;
    std::vector<unsigned char> bytes(length);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(plain[random() % plain.size()]);
    for (int k = static_cast<int>(random() % 6); k > 0 && length > 0; --k)
      bytes[random() % length] = static_cast<unsigned char>(special[random() % special.size()]);
    const unsigned char* begin = bytes.data();
    const unsigned char* end = begin + length;
    const unsigned char* stop = begin;
    int32_t blanks = 0;
    for (; stop != end; ++stop) {
      bool ampersand = *stop == '&' && end - stop >= 2 && stop[1] != ' ' && stop[1] != '#';
      if (isSpecialByte(*stop) && !ampersand) break;
      blanks += *stop == ' ';
    }
    PlainRun run = scanTextRun(begin, end);
    ASSERT_EQ(run.end - begin, stop - begin) << round;
    ASSERT_EQ(run.blanks, blanks) << round;
  }
  for (std::size_t place = 0; place < 64; ++place) {
    for (unsigned char after : {'a', ' ', '#', '<'}) {
      std::vector<unsigned char> bytes(80, 'a');
      bytes[place] = '&';
      bytes[place + 1] = after;
      PlainRun run = scanTextRun(bytes.data(), bytes.data() + bytes.size());
      std::size_t expected = after == 'a' ? bytes.size() : after == '<' ? place + 1 : place;
      ASSERT_EQ(static_cast<std::size_t>(run.end - bytes.data()), expected) << after << " at " << place;
    }
    std::vector<unsigned char> last(place + 1, 'a');
    last[place] = '&';
    PlainRun run = scanTextRun(last.data(), last.data() + last.size());
    ASSERT_EQ(static_cast<std::size_t>(run.end - last.data()), place) << "last at " << place;
  }
}

}  // namespace
}  // namespace icaddlint
