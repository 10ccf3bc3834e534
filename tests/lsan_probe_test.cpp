// The sanitizer builds name what a library leaked after it was unloaded,
// so that tests/lsan.supp can suppress the X11 and GL stack by name while
// our own leaks still fail the tests. Runs in the ASan build only.
#include <gtest/gtest.h>

#include "support/headless.h"

namespace {

TEST(LeakSanitizer, UnloadedLibrariesAreNamedAndSuppressible) {
#if !defined(LQG_LSAN_PROBE)
  GTEST_SKIP() << "only the AddressSanitizer build has the probe";
#else
  const std::map<std::string, std::string> detect{{"ASAN_OPTIONS", "detect_leaks=1"}};
  const test::ProcessResult named = test::run_process(LQG_LSAN_PROBE, {LQG_LEAKY_LIBRARY}, detect, {"LSAN_OPTIONS"});
  EXPECT_NE(named.exit_code, 0);
  EXPECT_NE(named.err.find("in leak_once"), std::string::npos) << named.err;
  EXPECT_EQ(named.err.find("<unknown module>"), std::string::npos) << named.err;

  const std::string supp = test::make_temp_dir() + "/probe.supp";
  test::write_file(supp, "leak:liblqg_leaky_library.so\n");
  auto env = detect;
  env["LSAN_OPTIONS"] = "suppressions=" + supp;
  const test::ProcessResult suppressed = test::run_process(LQG_LSAN_PROBE, {LQG_LEAKY_LIBRARY}, env);
  EXPECT_EQ(suppressed.exit_code, 0) << suppressed.err;
#endif
}

}  // namespace
