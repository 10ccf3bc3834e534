// Scripted keys through the keyboard controller, the INT 09h chain and the
// BIOS: make/break bytes, the E0h and E1h sequences, the key buffer, the
// Pause state and typematic repeat.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "support/headless.h"

namespace {

constexpr machine::Nanos kMs = 1'000'000;

std::vector<std::uint8_t> g_bytes;
machine::InterruptHandler g_bios = nullptr;

void recording_handler() {
  g_bytes.push_back(machine::inp(0x60));
  g_bios();
}

std::vector<std::uint8_t> bytes_for(const std::string& script) {
  test::HeadlessMachine m(script);
  g_bytes.clear();
  g_bios = machine::get_vector(0x09);
  machine::set_vector(0x09, &recording_handler);
  machine::wait_until(300 * kMs);
  return g_bytes;
}

TEST(Keyboard, ScriptedKeysReachTheHandlerChainAsScanCodes) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* script;
    Bytes bytes;
  };
  const Case cases[] = {
      {"press A", {0x1E, 0x9E}},
      {"press Enter", {0x1C, 0x9C}},
      {"press Down", {0xE0, 0x50, 0xE0, 0xD0}},
      {"press PgUp", {0xE0, 0x49, 0xE0, 0xC9}},
      {"press Home", {0xE0, 0x47, 0xE0, 0xC7}},
      {"press F1", {0x3B, 0xBB}},
      // The BIOS holds the main flow after Pause until a key ends it.
      {"press Pause\npress Space", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x39, 0xB9}},
      {"type A!", {0x2A, 0x1E, 0x9E, 0xAA, 0x2A, 0x02, 0x82, 0xAA}},
      {"down Space\nwait 100ms\nup Space", {0x39, 0xB9}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_for(c.script), c.bytes) << c.script;
  }
}

TEST(Keyboard, BiosBufferGivesCharactersAndExtendedKeys) {
  test::HeadlessMachine m("type aZ\npress Down\npress F1\npress Esc\n");
  machine::wait_until(2000 * kMs);
  std::vector<int> keys;
  while (keyboard::key_pressed()) keys.push_back(keyboard::read_key());
  EXPECT_EQ(keys, (std::vector<int>{'a', 'Z', 0, 0x50, 0, 0x3B, 27}));
}

TEST(Keyboard, PauseHoldsTheMainFlowUntilANonModifierKey) {
  test::HeadlessMachine m("press Pause\nwait 1s\npress LShift\nwait 1s\npress X\nwait 1s\npress Y\n");
  static int ticks = 0;
  static machine::InterruptHandler old = machine::get_vector(0x08);
  old = machine::get_vector(0x08);
  machine::set_vector(0x08, [] {
    ++ticks;
    old();
  });
  machine::wait_until(500 * kMs);  // the pause began at 0 and holds here
  // Shift (at 1.1 s) does not end it; X (at 2.2 s) does and is swallowed.
  EXPECT_GE(machine::now(), 2200 * kMs);
  EXPECT_LT(machine::now(), 2300 * kMs);
  EXPECT_GT(ticks, 30);  // interrupts kept coming during the pause
  EXPECT_FALSE(keyboard::key_pressed());
  machine::wait_until(3500 * kMs);
  ASSERT_TRUE(keyboard::key_pressed());
  EXPECT_EQ(keyboard::read_key(), 'y');
}

TEST(Keyboard, HeldKeyRepeatsAtTheTypematicRate) {
  // Held for 1 s: the make code, then repeats from 500 ms every 91.7 ms.
  const std::vector<std::uint8_t> bytes = bytes_for("down Right\nwait 1s\nup Right");
  // bytes_for waits only 300 ms; run the longer case here.
  test::HeadlessMachine m("down Right\nwait 1s\nup Right");
  g_bytes.clear();
  g_bios = machine::get_vector(0x09);
  machine::set_vector(0x09, &recording_handler);
  machine::wait_until(1500 * kMs);
  int makes = 0;
  int breaks = 0;
  for (std::size_t i = 0; i + 1 < g_bytes.size(); ++i) {
    if (g_bytes[i] == 0xE0 && g_bytes[i + 1] == 0x4D) ++makes;
    if (g_bytes[i] == 0xE0 && g_bytes[i + 1] == 0xCD) ++breaks;
  }
  EXPECT_EQ(makes, 1 + 6);  // 500, 592, 683, 775, 867, 959 ms
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(bytes.size(), 2u);  // within 300 ms only the make was sent
}

}  // namespace
