// What both hosts share: console text for a POSIX terminal, the host
// options (--help among them) and the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/options.h"
#include "support/headless.h"

namespace {

// Each write goes through translate() into one output string. A CR at the end of a write is held
// until the next byte shows whether it starts a CR LF pair. In "CR CR LF" only the second CR pairs
// with the LF, so "x\r\r\n" gives "x\r\n".
TEST(HostConsole, CrLfBecomesLf) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string out;
  };
  const Case cases[] = {
      {"line ends", {"one\r\ntwo\r\n"}, "one\ntwo\n"},
      {"a pair split between writes", {"one\r", "\ntwo\r", "\n"}, "one\ntwo\n"},
      {"a lone CR stays", {"50%\r60%\r\n"}, "50%\r60%\n"},
      {"a CR before another write", {"a\r", "b"}, "a\rb"},
      {"a CR at the very end", {"done\r"}, "done\r"},
      {"CR CR LF", {"x\r\r\n"}, "x\r\n"},
      {"LF alone and LF CR", {"a\nb\n\rc"}, "a\nb\n\rc"},
      {"empty writes between", {"a\r", "", "\n"}, "a\n"},
  };
  for (const Case& c : cases) {
    // A fresh ConsoleText for each case, because it carries a held CR from one write to the next.
    host::ConsoleText console;
    std::string out;
    for (const std::string& w : c.writes) console.translate(w, out);
    // finish() puts out a CR still held after the last write, as in "done\r", which would
    // otherwise be lost.
    console.finish(out);
    EXPECT_EQ(out, c.out) << c.what;
  }
}

// Host options are picked out wherever they stand, and "--out" takes the next word as its value.
// Every other argument, "/800" and "-x" here, passes to the program in its original order.
TEST(HostOptions, HelpIsTheHostsNotTheProgramsArgument) {
  std::vector<std::string> raw = {"lqg", "/800", "--help", "--out", "shots", "-x"};
  std::vector<char*> argv;
  // The argv pointers point into raw's strings, so raw must outlive argv and must not grow while
  // argv is in use.
  for (std::string& a : raw) argv.push_back(a.data());
  host::Options options;
  std::vector<std::string> program_args;
  std::string error;
  ASSERT_TRUE(host::parse_options(static_cast<int>(argv.size()), argv.data(), options, program_args, &error));
  EXPECT_TRUE(options.help);
  EXPECT_EQ(options.out_dir, "shots");
  EXPECT_EQ(program_args, (std::vector<std::string>{"/800", "-x"}));
}

// With no arguments the defaults are 16384 KB and 405. "none" gives -1 for --xms and 0 for
// --sound-blaster, and "2.00" gives 200. The tests reject 65536 KB, version 3.01 and an option
// left without its value.
TEST(HostOptions, MachineSettingsForExtendedMemoryAndTheCard) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int xms_kb, sound_blaster;
  };
  const Case cases[] = {
      {{}, true, 16384, 405},
      {{"--xms", "197"}, true, 197, 405},
      {{"--xms", "none", "--sound-blaster", "2.00"}, true, -1, 200},
      {{"--sound-blaster", "none"}, true, 16384, 0},
      {{"--xms", "lots"}, false, 0, 0},
      {{"--xms", "65536"}, false, 0, 0},
      {{"--sound-blaster", "3.01"}, false, 0, 0},
      {{"--sound-blaster"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> raw = {"lqg"};
    raw.insert(raw.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : raw) argv.push_back(a.data());
    host::Options options;
    std::vector<std::string> program_args;
    std::string error;
    const bool ok = host::parse_options(static_cast<int>(argv.size()), argv.data(), options, program_args, &error);
    // raw.back(), the last argument, labels each case's failure.
    EXPECT_EQ(ok, c.ok) << raw.back();
    if (ok && c.ok) {
      EXPECT_EQ(options.xms_kb, c.xms_kb) << raw.back();
      EXPECT_EQ(options.sound_blaster, c.sound_blaster) << raw.back();
    } else {
      // Every rejected case must leave an error message.
      EXPECT_FALSE(error.empty());
    }
  }
}

// --help lists every host option and variable and ends before the program
// starts: no window, no farewell, exit code 0.
TEST(HostOptions, HelpPrintsTheHostOptionsAndExits) {
  const test::ProcessResult r = test::run_process(test::binary("lqg-demo"), {"--help"}, {},
                                                  {"LQG_HOST", "DISPLAY", "WAYLAND_DISPLAY"}, 60);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Usage: lqg-demo ")) << r.out;
  for (const char* item : {"--headless", "--script FILE", "--out DIR", "--wav FILE", "--fullscreen", "--square-pixels",
                           "--help", "LQG_HOST=headless", "LQG_SCRIPT=FILE", "LQG_OUT=DIR", "LQG_WAV=FILE",
                           "LQG_FULLSCREEN=1", "LQG_SQUARE_PIXELS=1", "LQG_DOS_MEMORY_KB=N", "--xms KB|none",
                           "--sound-blaster V", "LQG_XMS_KB=KB|none", "LQG_SOUND_BLASTER=V", "BLASTER="}) {
    EXPECT_NE(r.out.find(item), std::string::npos) << item;
  }
  // This text appearing would mean the program went on running after the help.
  EXPECT_EQ(r.out.find("Scroll position"), std::string::npos) << "the program ran";
}

TEST(HostOutput, SnapshotsMakeAMissingFolder) {
  // Two folder levels that don't exist yet, so taking a snapshot must create nested folders.
  const std::string out = test::make_temp_dir() + "/not/yet";
  // Esc ends the program after the snapshot, which gives the expected exit code 0.
  const test::ProcessResult r =
      test::run_headless(test::binary("lqg-demo"), "wait 100ms\nsnap first\npress Esc\n", {"--out", out});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // One "snap" writes all three files under the given name.
  for (const char* file : {"first.txt", "first.attr", "first.png"}) {
    EXPECT_TRUE(std::filesystem::exists(out + "/" + file)) << file;
  }
}

}  // namespace
