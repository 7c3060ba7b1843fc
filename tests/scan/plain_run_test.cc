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

// With pairs, a text run also takes a character of two bytes of UTF-8 whose
// bytes were both met before, counting them, and stops at any other byte
// above 127: wherever the pair falls in a block, a pair cut by a block's end
// included.
TEST(PlainRun, TextRunTakesPairsMetBefore) {
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"ab",   " ",    "\xc3\xb6",     "\xc3\xbc", "\xc3\xa9", "&x",
                                           "\xc3", "\xb6", "\xe2\x82\xac", "<",        "\r\n"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    std::size_t length = round % 100 == 0 ? 5000 : random() % 150;
    while (text.size() < length) text += pieces[random() % (random() % 3 == 0 ? pieces.size() : 6)];
    std::vector<unsigned char> bytes(text.begin(), text.end());
    const unsigned char* begin = bytes.data();
    const unsigned char* end = begin + bytes.size();
    int64_t counts[256] = {};
    counts[0xc3] = counts[0xb6] = counts[0xbc] = 1;  // met before; 0xa9 is not
    int64_t expected[256] = {};
    std::copy(counts, counts + 256, expected);
    int64_t expectedPairs = 0;
    const unsigned char* stop = begin;
    int32_t blanks = 0;
    while (stop != end) {
      if (!isSpecialByte(*stop)) {
        blanks += *stop == ' ';
        ++stop;
      } else if (*stop == '&' && end - stop >= 2 && stop[1] != ' ' && stop[1] != '#') {
        ++stop;
      } else if (*stop >= 0xc2 && *stop <= 0xdf && end - stop >= 2 && (stop[1] & 0xc0) == 0x80 &&
                 counts[stop[0]] != 0 && counts[stop[1]] != 0) {
        ++expected[stop[0]];
        ++expected[stop[1]];
        ++expectedPairs;
        stop += 2;
      } else {
        break;
      }
    }
    HighPairs pairs{counts, 0};
    PlainRun run = scanTextRun(begin, end, &pairs);
    // The vector scan stops at a pair cut by a block's end, to be taken by
    // its caller: from there on it must agree again.
    while (run.end != stop && run.end - begin < stop - begin) {
      ASSERT_TRUE(*run.end >= 0xc2 && *run.end <= 0xdf) << round;
      ++pairs.counts[run.end[0]];
      ++pairs.counts[run.end[1]];
      ++pairs.taken;
      PlainRun rest = scanTextRun(run.end + 2, end, &pairs);
      run = {rest.end, run.blanks + rest.blanks};
    }
    ASSERT_EQ(run.end - begin, stop - begin) << round;
    ASSERT_EQ(run.blanks, blanks) << round;
    ASSERT_EQ(pairs.taken, expectedPairs) << round;
    ASSERT_TRUE(std::equal(counts, counts + 256, expected)) << round;
  }
}

}  // namespace
}  // namespace icaddlint
