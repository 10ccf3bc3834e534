// The input script shared by the hosts: when each command happens, and how
// a bad line is reported.
#include <gtest/gtest.h>

#include <sstream>

#include "host/script.h"
#include "support/headless.h"

namespace {

// One line per command: time in microseconds, then what it does.
std::string describe(const host::Script& script) {
  std::ostringstream s;
  for (const host::ScriptCommand& c : script.commands()) {
    // Command times are kept in nanoseconds and printed here in microseconds, so the release of
    // "press A" at 50 ms (50,000,000 ns) shows as 50000.
    s << c.at / 1000 << ' ';
    switch (c.op) {
      case host::ScriptCommand::Op::kKey:
        // The scan code is printed in hex without a prefix, so A shows as "1e", and grey keys add
        // " ext".
        s << "key " << std::hex << int(c.key.code) << std::dec << (c.key.extended ? " ext" : "")
          << (c.down ? " down" : " up");
        break;
      case host::ScriptCommand::Op::kSnap: s << "snap " << c.name; break;
      case host::ScriptCommand::Op::kClick:
        // The button is printed as its number, which the cases below expect to be 1 for "right".
        s << "click " << c.x << ',' << c.y << " button " << c.button << (c.down ? " down" : " up");
        break;
      case host::ScriptCommand::Op::kMove: s << "move " << c.x << ',' << c.y; break;
    }
    s << '\n';
  }
  return s.str();
}

TEST(Script, CommandsAreStampedWithTheirTime) {
  struct Case {
    const char* script;
    const char* commands;
    // The script's end in microseconds: a press holds its key 50 ms and leaves 50 ms more before
    // the next command, so "press A" alone ends at 100000.
    host::Nanos end_us;
  };
  const Case cases[] = {
      {"press A", "0 key 1e down\n50000 key 1e up\n", 100000},
      // Grey keys are extended; a bare number is milliseconds.
      {"wait 1.5s\npress Down\nwait 20\nsnap x",
       "1500000 key 50 ext down\n1550000 key 50 ext up\n1620000 snap x\n", 1620000},
      // Pause has no break code.
      {"press Pause\nsnap p", "0 key ff down\n100000 snap p\n", 100000},
      {"down RCtrl\nwait 250us\nup RCtrl", "0 key 1d ext down\n250 key 1d ext up\n", 250},
      {"click 10 20 right\nmove -3 4",
       "0 click 10,20 button 1 down\n50000 click 10,20 button 1 up\n100000 move -3,4\n", 100000},
      // Shift around the shifted character only.
      {"type a!", "0 key 1e down\n50000 key 1e up\n100000 key 2a down\n100000 key 2 down\n"
                  "150000 key 2 up\n150000 key 2a up\n", 200000},
      // Comments, blank lines and CRLF line ends.
      {"# start\r\n\r\n  wait 2s\r\npress esc\r\n", "2000000 key 1 down\n2050000 key 1 up\n", 2100000},
  };
  for (const Case& c : cases) {
    host::Script script;
    std::string error;
    ASSERT_TRUE(script.parse(c.script, "s", &error)) << c.script << ": " << error;
    EXPECT_EQ(describe(script), c.commands) << c.script;
    // end() is in nanoseconds like the command times, hence the division.
    EXPECT_EQ(script.end() / 1000, c.end_us) << c.script;
  }
}

TEST(Script, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"wait 1s\nbogus 3", "t.txt:2: unknown command 'bogus'"},
      {"# fine\npress Nope", "t.txt:2: unknown key 'Nope'"},
      {"wait 5m", "t.txt:1: wait needs a duration such as 500ms or 2s"},
      {"wait -1s", "t.txt:1: wait needs a duration such as 500ms or 2s"},
      {"wait", "t.txt:1: wait needs a duration such as 500ms or 2s"},
      {"type caf\xC3\xA9", "t.txt:1: cannot type '\xC3'"},
      {"click 10", "t.txt:1: click needs x and y"},
      {"click 1 2 middle", "t.txt:1: click button is left or right"},
      {"move 1", "t.txt:1: move needs dx and dy in mickeys"},
      {"\n\n\nsnap", "t.txt:4: snap needs a name"},
  };
  for (const Case& c : cases) {
    host::Script script;
    std::string error;
    EXPECT_FALSE(script.parse(c.script, "t.txt", &error)) << c.script;
    EXPECT_EQ(error, c.error);
  }
  host::Script script;
  std::string error;
  // A file name inside a fresh temporary directory, so it cannot exist.
  const std::string missing = test::make_temp_dir() + "/none.txt";
  EXPECT_FALSE(script.load(missing, &error));
  // A load failure names only the path, with no line number.
  EXPECT_EQ(error, missing + ": cannot read the script");
}

TEST(Script, PlaysInTimeOrder) {
  host::Script script;
  std::string error;
  ASSERT_TRUE(script.parse("press A\nsnap s\n", "s", &error)) << error;
  constexpr host::Nanos kMs = 1'000'000;
  EXPECT_EQ(script.next_time(), 0);
  // At 49 ms only the key-down at 0 is due; the key-up at 50 ms is not.
  ASSERT_NE(script.take_due(49 * kMs), nullptr);  // A down
  EXPECT_EQ(script.take_due(49 * kMs), nullptr);
  // next_time() gives the time of the earliest command not yet taken.
  EXPECT_EQ(script.next_time(), 50 * kMs);
  // At 1000 ms both the key-up and the snap are due; take_due returns one per call, in time order.
  ASSERT_NE(script.take_due(1000 * kMs), nullptr);  // A up
  const host::ScriptCommand* snap = script.take_due(1000 * kMs);
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->op, host::ScriptCommand::Op::kSnap);
  EXPECT_TRUE(script.finished());
  // Once every command is taken, next_time() reports kNever.
  EXPECT_EQ(script.next_time(), host::kNever);
}

}  // namespace
