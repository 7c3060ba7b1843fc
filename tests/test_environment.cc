// Tells the tests where the built programs and the sources are, unless the
// environment says otherwise: ICADDLINT_EXE, ICADDLINT_SOURCE_DIR and
// ICADDLINT_BUILD_DIR.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    ::setenv("ICADDLINT_EXE", ICADDLINT_TEST_EXE, 0);
    ::setenv("ICADDLINT_SOURCE_DIR", ICADDLINT_TEST_SOURCE_DIR, 0);
    ::setenv("ICADDLINT_BUILD_DIR", ICADDLINT_TEST_BUILD_DIR, 0);
  }
};

const TestEnvironment environment;

}  // namespace
