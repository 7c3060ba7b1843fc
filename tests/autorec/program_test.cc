// Runs the built recogniser on files in a scratch directory and checks its
// exit status, which the checker reads as four times the format number.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "autorec/format_samples.h"
#include "autorec/non_text_samples.h"

// POSIX leaves it to the program to declare environ. run() passes it on, so the recogniser sees
// the same environment as the test.
extern char** environ;

namespace icaddlint::autorec {
namespace {

namespace fs = std::filesystem;
using samples::bytesOf;
using samples::ByteString;

// The status stays -1 if the program could not be started, could not be waited for or was ended by
// a signal. No exit status has that value, so such a run never matches an expected one.
struct Outcome {
  int status = -1;
  std::string output;  // what went to standard output
};

class AutorecProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* buildDir = std::getenv("ICADDLINT_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    program_ = fs::path(buildDir) / "libexec" / "icaddlint" / "autorec";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change. dir_ is
    // set only once the directory exists.
    std::string pattern = (fs::temp_directory_path() / "autorec-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when dir_ may still be empty.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path write(const std::string& name, const ByteString& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a child reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }

  Outcome run(const std::vector<std::string>& arguments) {
    const fs::path outputFile = dir_ / "stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file as its own standard output. O_TRUNC drops what an earlier run in
    // the same test left there.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv points into these strings, so all of them must be in place before the first pointer is
    // taken: a vector that grows may move them.
    std::vector<std::string> words = {program_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    Outcome outcome;
    if (posix_spawn(&child, program_.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int wait = 0;
      // An exit status has eight bits, so four times the format fits up to format 63. The largest
      // written out here is 4 * 47 = 188.
      if (waitpid(child, &wait, 0) == child && WIFEXITED(wait)) outcome.status = WEXITSTATUS(wait);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream output(outputFile, std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(output), {});
    return outcome;
  }

  fs::path program_;
  fs::path dir_;
};

TEST_F(AutorecProgram, ExitsWithFourTimesTheFormat) {
  struct FileCase {
    const char* name;
    ByteString bytes;
    int status;
  };
  std::vector<FileCase> cases = {
      {"plain.txt", bytesOf("<para>Plain text.</para>\r\n"), 4},
      {"ebcdic.txt",
       samples::encode("<ti>Minutes</ti>\r\n<para>The committee met on Monday and agreed "
                       "the budget.</para>\r\n",
                       samples::CodePage::kEbcdic037),
       4 * 2},
      {"latin1.txt", samples::encode("Un été à Genève.\r\n", samples::CodePage::kLatin1), 0},
      {"empty.txt", {}, 0},
      {"letter.doc", bytesOf("{\\rtf1\\ansi Dear Sir,\\par}"), 4 * 19},
      // Content decides, not the name.
      {"report.txt",
       samples::zipArchive({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}}),
       4 * 44},
      {"memo", samples::compoundFile({u"1Table", u"WordDocument"}), 4 * 43},
      {"notes.wp", samples::utf16("Notes for the meeting on Monday.", samples::ByteOrder::kBigEndian, true),
       4 * 47},
  };
  // The cases keep bare pointers to the sample names, so this vector must live as long as they do.
  const std::vector<samples::NonTextSample> nonText = samples::nonTextSamples();
  for (const samples::NonTextSample& sample : nonText)
    cases.push_back({sample.name.c_str(), sample.bytes, 4 * sample.format});
  for (const FileCase& file : cases) {
    const Outcome outcome = run({write(file.name, file.bytes).string()});
    EXPECT_EQ(outcome.status, file.status) << file.name;
    EXPECT_EQ(outcome.output, "") << file.name;
  }
}

// The checker reports a file it cannot open itself, so the recogniser lets
// such files and a wrong command line pass.
TEST_F(AutorecProgram, AcceptsWhatItCannotRead) {
  const std::string existing = write("plain.txt", bytesOf("text\n")).string();
  // In order: no file, two files, a name that does not exist, and a directory.
  const std::vector<std::vector<std::string>> commandLines = {
      {},
      {existing, existing},
      {(dir_ / "missing.txt").string()},
      {dir_.string()},
  };
  for (const auto& arguments : commandLines) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 0) << arguments.size() << " arguments";
    EXPECT_EQ(outcome.output, "");
  }
}

}  // namespace
}  // namespace icaddlint::autorec
