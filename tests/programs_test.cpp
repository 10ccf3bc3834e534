// Embedded programs: which runner an image gets, a DOS program through
// DOSBox and a native one run from the menu end to end (what they found, the
// screen and the music around them, nothing left behind), the emulated
// machine going on while a child runs, the faults, the reader ended while a
// child runs, and the builder's limits on program items.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/child.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

extern char** environ;

namespace {

using host::child::Kind;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ChildKind, TheImagesOwnHeaderDecides) {
  const struct {
    std::string_view image;
    Kind kind;
  } cases[] = {
      {"MZ\x90\x00", Kind::kDosExe},
      {"MZ", Kind::kDosExe},
      {"\x7F" "ELF\x02\x01", Kind::kNative},
      {"\xB4\x4C\xCD\x21", Kind::kDosCom},  // a .COM image: mov ah,4Ch / int 21h
      {"ZM\x00\x00", Kind::kDosCom},         // DOS reads only "MZ" as the header
      {"M", Kind::kDosCom},
      {"\x7F" "EL", Kind::kDosCom},
      {"", Kind::kDosCom},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::child::kind_of(bytes(c.image)), c.kind) << "image of " << c.image.size() << " bytes";
  }
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  return out;
}

bool dosbox_present() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

// ------------------------------------------------------ end to end: the menu

// A root menu whose item 1 is a short article (opened by itself at the
// start), followed by `items`; `settings` go into [issue]. The first of
// `items` is on line 11 of the manifest when there are no settings.
std::string manifest(const std::string& items, const std::string& settings = "") {
  return "[issue]\nname = \"Program test issue\"\n" + settings +
         "\n[menus.root]\npage = \"root.scr\"\nfirst_row = 14\nleft_column = 9\nleft_width = 30\nleft = [\n"
         "  { title = \"Short\", type = \"article\", file = \"short.txt\" },\n" +
         items + "]\n";
}

const test::BuiltIssue& fixture() {
  static const test::BuiltIssue built = test::build_issue({
      {"issue.toml", manifest("  { title = \"DOS program\", type = \"program\", file = \"child.exe\" },\n"
                              "  { title = \"Native program\", type = \"program\", file = \"native\" },\n",
                              "music_volume = 16\ntune = 0\n")},
      {"root.scr", test::menu_page(3, 0)},
      {"short.txt", test::numbered_article(10)},
      {"child.exe", test::read_file(LQG_TEST_DOS_CHILD)},
      {"native", test::read_file(LQG_TEST_NATIVE_CHILD)},
  });
  return built;
}

// Leaves the first article, snaps the menu, runs item `item`, snaps the
// menu that comes back (the script waits while the child runs), and leaves.
std::string script_for(int item) {
  return "wait 2s\npress Esc\nwait 1500ms\npress " + std::to_string(item) +
         "\nwait 500ms\nsnap before\npress Enter\nwait 3s\nsnap after\npress Esc\nwait 3s\npress Esc\nwait 1s\n";
}

// The menu after the child is the menu before it: text, colours, font,
// palette and cursor (the PNG frames show them all).
void expect_menu_restored(const test::ProcessResult& r) {
  for (const char* ext : {".txt", ".attr", ".png"}) {
    const std::string before = test::read_file(r.out_dir + "/before" + ext);
    ASSERT_FALSE(before.empty()) << ext;
    EXPECT_TRUE(before == test::read_file(r.out_dir + "/after" + ext)) << "the menu differs after the child in " << ext;
  }
  EXPECT_NE(test::read_file(r.out_dir + "/after.txt").find("1 left item"), std::string::npos);
}

// Watches a temporary folder while a run goes on: what the private folder
// of the child held at its fullest.
class FolderWatch {
 public:
  explicit FolderWatch(std::string tmp) : tmp_(std::move(tmp)), thread_([this] { watch(); }) {}
  ~FolderWatch() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  unsigned folder_mode = 0;
  std::string folder;
  std::vector<std::string> drive_c;  // its c/ subfolder
  std::string ran_txt;

 private:
  void watch() {
    while (!done_) {
      for (const std::string& name : names_in(tmp_)) {
        const std::string path = tmp_ + "/" + name;
        struct stat st {};
        if (name.rfind("lqg-", 0) != 0 || ::stat(path.c_str(), &st) != 0) continue;
        folder = name;
        folder_mode = st.st_mode & 07777;
        const std::vector<std::string> c = names_in(path + "/c");
        if (c.size() > drive_c.size()) drive_c = c;
        const std::string ran = test::read_file(path + "/c/RAN.TXT");
        if (!ran.empty()) ran_txt = ran;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string tmp_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// RMS of the mono 16-bit WAV between seconds a and b.
double rms(const std::string& wav, double a, double b) {
  const std::size_t first = 44 + 2 * static_cast<std::size_t>(a * 44100);
  const std::size_t last = 44 + 2 * static_cast<std::size_t>(b * 44100);
  if (last > wav.size()) return -1;
  double sum = 0;
  for (std::size_t at = first; at < last; at += 2) {
    std::int16_t s = 0;
    std::memcpy(&s, wav.data() + at, 2);
    sum += static_cast<double>(s) * s;
  }
  return std::sqrt(sum / static_cast<double>((last - first) / 2));
}

TEST(EmbeddedProgram, DosProgramRunsThroughDosboxOnItsOwnDriveC) {
  if (!dosbox_present()) GTEST_SKIP() << "dosbox is not installed (scripts/setup.sh installs it)";
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string tmp = test::make_temp_dir();
  const std::string wav = tmp + ".wav";
  FolderWatch watch(tmp);
  const test::ProcessResult r = test::run_headless(fixture().path, script_for(2), {}, {{"TMPDIR", tmp}, {"LQG_WAV", wav}});
  watch.stop();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // It ran in a private folder, its image on drive C under the reader's name.
  EXPECT_EQ(watch.ran_txt, "ran from drive C\r\n");
  EXPECT_EQ(watch.folder_mode, 0700u) << watch.folder;
  EXPECT_NE(std::find(watch.drive_c.begin(), watch.drive_c.end(), "LQG-TEMP.EXE"), watch.drive_c.end());
  EXPECT_TRUE(names_in(tmp).empty()) << "left behind: " << names_in(tmp).front();

  // The child left mode 13h; the menu comes back in the text mode, as it was.
  expect_menu_restored(r);

  // The tune played on while the child ran (1.5 s or more of real time): the
  // run is that much longer than its script, and not silent in between. The
  // Enter comes at 4.1 s; the child starts after the menu's fade-out.
  const std::string sound = test::read_file(wav);
  std::remove(wav.c_str());
  const double script_seconds = 4.1 + 0.1 + 3 + 0.1 + 3 + 0.1 + 1;
  EXPECT_GT(static_cast<double>(sound.size() - 44) / 2 / 44100, script_seconds + 1.4);
  EXPECT_GT(rms(sound, 5.3, 5.6), 100.0) << "silence while the child ran";
}

TEST(EmbeddedProgram, NativeProgramRunsDirectlyWithAnEmptyCommandLine) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string tmp = test::make_temp_dir();
  const std::string out = tmp + "-native.txt";
  const test::ProcessResult r = test::run_headless(
      fixture().path, script_for(3), {}, {{"TMPDIR", tmp}, {"LQG_TEST_CHILD_OUT", out}, {"LQG_TEST_CHILD_MS", "300"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::vector<std::string> report = test::lines_of(out);
  ASSERT_EQ(report.size(), 5u) << test::read_file(out);
  EXPECT_EQ(report[0], "argc 1");
  EXPECT_EQ(report[1], "name lqg-temp.exe");
  EXPECT_EQ(report[2], "folder 700");
  EXPECT_EQ(report[3], std::string("cwd ") + cwd);
  std::remove(out.c_str());
  EXPECT_TRUE(names_in(tmp).empty());
  expect_menu_restored(r);
}

// Whatever goes wrong, the menu comes back as it was and nothing is left.
TEST(EmbeddedProgram, FaultsLeaveTheMenuAndNothingBehind) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  // A temporary folder nobody can write in: a file (a folder's mode does not
  // stop root, who may run the tests).
  const std::string not_a_folder = test::make_temp_dir() + "/file";
  test::write_file(not_a_folder, "x");
  // A DOSBox that gives up at once, as one without a display does.
  const std::string failing_dosbox = test::make_temp_dir();
  test::write_file(failing_dosbox + "/dosbox",
                   "#!/bin/sh\necho \"CONFIG:Loading primary settings from config file $2\"\n"
                   "echo \"Exit to error: Could not initialize video: No available video device\"\nexit 1\n");
  ::chmod((failing_dosbox + "/dosbox").c_str(), 0755);
  const struct {
    const char* name;
    int item;
    std::map<std::string, std::string> env;
    bool own_tmp;       // TMPDIR is a fresh folder that must stay empty
    const char* error;  // on standard error, or "" for nothing
  } cases[] = {
      {"no DOSBox on the PATH", 2, {{"PATH", "/nonexistent"}}, true, "no 'dosbox' was found on the PATH"},
      {"DOSBox gives up", 2, {{"PATH", failing_dosbox}}, true,
       "lqg: DOSBox gave up: Exit to error: Could not initialize video: No available video device"},
      {"temporary folder unusable", 3, {{"TMPDIR", not_a_folder}}, false, "could not be written into a private folder"},
      {"child crashes", 3, {{"LQG_TEST_CHILD", "crash"}}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> env = c.env;
    const std::string tmp = test::make_temp_dir();
    if (c.own_tmp) env["TMPDIR"] = tmp;
    const test::ProcessResult r = test::run_headless(fixture().path, script_for(c.item), {}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (c.error[0] == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(names_in(tmp).empty());
    expect_menu_restored(r);
  }
}

// The reader ended by a signal while its child runs: the child is killed
// (and reaped) and the private folder removed before the reader goes.
TEST(EmbeddedProgram, SignalToTheReaderEndsTheChildAndRemovesTheFolder) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string tmp = test::make_temp_dir();
  const std::string out = tmp + "-native.txt";
  const std::string script_path = tmp + "-script.txt";
  test::write_file(script_path, script_for(3));
  const std::vector<std::string> ours{"LQG_HOST=headless", "LQG_SCRIPT=" + script_path, "LQG_OUT=" + tmp + "-out",
                                      "TMPDIR=" + tmp, "LQG_TEST_CHILD_OUT=" + out, "LQG_TEST_CHILD_MS=20000"};
  // The first of two equal names wins in getenv: leave out what is set here.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& s : ours) replaced = replaced || s.compare(0, name.size(), name) == 0;
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), ours.begin(), ours.end());
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = fixture().path;
  char* argv[] = {program.data(), nullptr};
  pid_t reader = 0;
  ASSERT_EQ(::posix_spawn(&reader, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  // The child has written its report: it runs, in its folder.
  for (int i = 0; i < 1000 && test::lines_of(out).size() < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<std::string> report = test::lines_of(out);
  ASSERT_EQ(report.size(), 5u) << "the child did not start";
  const pid_t child = std::atoi(report[4].c_str() + 4);
  ASSERT_EQ(names_in(tmp).size(), 1u);
  const auto started = std::chrono::steady_clock::now();
  ::kill(reader, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the reader waited for its child";
  EXPECT_TRUE(names_in(tmp).empty());
  EXPECT_EQ(::kill(child, 0), -1) << "the child outlived the reader";
  std::remove(out.c_str());
  std::remove(script_path.c_str());
  std::filesystem::remove_all(tmp + "-out");
}

// ------------------------------------------- the machine while a child runs

TEST(EmbeddedProgram, MachineGoesOnWhileDosChildRunsAndTakesTheModeItLeft) {
  if (!dosbox_present()) GTEST_SKIP() << "dosbox is not installed (scripts/setup.sh installs it)";
  const std::string tmp = test::make_temp_dir();
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  test::HeadlessMachine m;
  ::setenv("TMPDIR", tmp.c_str(), 1);
  video::set_mode(video::kModeText);
  const std::string image = test::read_file(LQG_TEST_DOS_CHILD);
  const machine::Nanos start = machine::now();
  const std::uint16_t ticks = machine::bios_data_word(0x6C);
  EXPECT_TRUE(dos::exec(image.data(), static_cast<std::uint16_t>(image.size())));
  // Virtual time followed the child's 1.5 s, with the timer interrupt
  // delivered all along (the BIOS counts its ticks at 18.2 Hz).
  EXPECT_GE(machine::now() - start, 1'400'000'000);
  EXPECT_GE(static_cast<std::uint16_t>(machine::bios_data_word(0x6C) - ticks), 25);
  EXPECT_EQ(machine::bios_data()[0x49], 0x13) << "the mode the child left";
  EXPECT_TRUE(names_in(tmp).empty());
  if (old != nullptr) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// ------------------------------------------------------------- the builder

TEST(ProgramItems, BuilderStoresUpTo64000BytesAndRefusesMoreOrNothing) {
  const struct {
    std::size_t size;
    const char* error;  // "" when the issue builds
  } cases[] = {
      {64000, ""},
      {64001, "issue.toml:11: 'prog.com' is 64001 bytes; a program item holds at most 64000"},
      {0, "issue.toml:11: 'prog.com' is empty: a program item needs the program's image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const test::BuiltIssue built = test::build_issue({
        {"issue.toml", manifest("  { title = \"Program\", type = \"program\", file = \"prog.com\" },\n")},
        {"root.scr", test::menu_page(2, 0)},
        {"short.txt", test::numbered_article(3)},
        {"prog.com", std::string(c.size, '\x90')},
    });
    if (c.error[0] == '\0') {
      EXPECT_FALSE(built.path.empty()) << built.output;
    } else {
      EXPECT_TRUE(built.path.empty());
      EXPECT_NE(built.output.find(c.error), std::string::npos) << built.output;
    }
  }
}

}  // namespace
