// Every way out of the reader, checked against standard output and the exit
// code: the help box, ignored switches, the normal end through the end
// screen, the quit item and the program built without an issue.
#include <gtest/gtest.h>

#include "support/headless.h"

namespace {

const std::string kFarewell =
    "Thank you for your interest in Lantern Quill Gazette.\nSend comments to letters@lanternquill.example.\n";

const std::string kHelp =
    "┌─-────-─────────-────┐─────-─────┐───-─────-───┐\n"
    "│Lantern Quill Gazette│commandline│configuration│\n"
    "└────-───────-────────┘───-────-──┘────────-──-─┘\n"
    "  /320  - use 320x240 resolution\n"
    "  /800  - use 800x600 resolution\n"
    "  /1024 - use 1024x768 resolution\n"
    "  /1280 - use 1280x1024 resolution\n";

// Ends the intro, leaves the title picture, the welcome article and the
// root menu, ends the lens over the end picture and leaves the end screen.
const char* kLeave =
    "wait 2s\npress Space\nwait 2s\npress Space\nwait 2s\npress Esc\nwait 2s\npress Esc\n"
    "wait 2s\npress Space\nwait 2s\npress Esc\n";

TEST(ExitPaths, Table) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    const char* script;
    int exit_code;
    std::string out;
    const char* err_has = "";  // a line standard error must hold
  };
  const std::string issue = test::binary("LQG");
  const Case cases[] = {
      {"/? prints the help box", issue, {"/?"}, "", 0, kHelp},
      {"-? prints the help box", issue, {"-?"}, "", 0, kHelp},
      {"lower-case is the same", issue, {"/800", "-?"}, "", 0, kHelp},
      {"/ alone is ignored", issue, {"/"}, kLeave, 0, kFarewell},
      {"? alone is ignored", issue, {"?"}, kLeave, 0, kFarewell},
      {"resolution switches change nothing", issue, {"/320", "/800", "/1024", "/1280", "-x"}, kLeave, 0, kFarewell},
      {"normal end", issue, {}, kLeave, 0, kFarewell},
      {"quit item", issue, {}, "wait 2s\npress Space\nwait 2s\npress Space\nwait 2s\npress Esc\nwait 2s\npress h\npress Enter\nwait 2s\npress 2\npress Enter\n", 0,
       "Null Trap will release a fix.\n"},
      {"a reader without an issue says so", test::binary("lqg"), {}, "", 2, "", "this program carries no issue"},
      {"a reader without an issue still helps", test::binary("lqg"), {"/?"}, "", 0, kHelp},
  };
  for (const Case& c : cases) {
    const test::ProcessResult r = test::run_headless(c.program, c.script, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.what << "\n" << r.err;
  }
}

TEST(ExitPaths, VgaAndMemoryChecksComeFirst) {
  const test::ProcessResult r =
      test::run_headless(test::binary("LQG"), "", {}, {{"LQG_DOS_MEMORY_KB", "60"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Out of memory\n");
}

}  // namespace
