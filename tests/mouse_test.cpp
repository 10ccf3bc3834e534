// The mouse driver and the reader's event handler: coordinates, mickeys,
// the text pointer, and the click flags' rules.
#include <gtest/gtest.h>

#include "input/mouse.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/video.h"
#include "support/headless.h"
#include "platform/private/mouse_device.h"

namespace {

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    input::mouse = {};
    input::initialise_mouse();
  }
  test::HeadlessMachine machine_;
};

TEST_F(Mouse, DriverIsFoundAndCountsMickeys) {
  EXPECT_TRUE(input::mouse.present);
  EXPECT_TRUE(input::mouse.reshow_pointer);  // the first wait shows the pointer
  mouse::host_position(100, 50);
  mouse::host_motion(8, 16);  // 8 mickeys = 8 pixels across, 16 mickeys = 8 pixels down
  EXPECT_EQ(mouse::pointer_x(), 108);
  EXPECT_EQ(mouse::pointer_y(), 58);
  EXPECT_EQ(input::mouse.vertical_movement, 16);
  mouse::host_motion(0, -40);
  EXPECT_EQ(input::mouse.vertical_movement, -24);  // accumulates between polls
  mouse::host_motion(0, -10000);
  EXPECT_EQ(mouse::pointer_y(), 0);  // clamped to the screen
}

TEST_F(Mouse, ClickFlagsFollowPressAndRelease) {
  mouse::host_position(104, 56);
  mouse::host_button(0, true);
  EXPECT_TRUE(input::mouse.left_click);
  EXPECT_EQ(input::mouse.left_x, 104);
  EXPECT_EQ(input::mouse.left_y, 56);
  // The user handles the click and clears the flag; holding on and
  // releasing later gives no second click.
  input::mouse.left_click = false;
  mouse::host_button(0, false);
  EXPECT_FALSE(input::mouse.left_click);
  mouse::host_button(1, true);
  EXPECT_TRUE(input::mouse.right_click);
  mouse::host_button(1, false);
  EXPECT_FALSE(input::mouse.right_click);
}

TEST_F(Mouse, PressAndReleaseReportedTogetherLeaveTheFlagCleared) {
  input::mouse_event(0x02 | 0x04, 0, 0);
  EXPECT_FALSE(input::mouse.left_click);
  input::mouse_event(0x08 | 0x10, 0, 0);
  EXPECT_FALSE(input::mouse.right_click);
  input::mouse_event(0x02, 0, 0);
  EXPECT_TRUE(input::mouse.left_click);
}

TEST_F(Mouse, TextPointerInvertsTheCellAttribute) {
  video::set_mode(video::kModeText);
  std::uint8_t* cell = video::text_memory() + (3 * 80 + 5) * 2;
  cell[1] = 0x1E;
  mouse::host_position(5 * 8, 3 * 8);
  input::show_pointer();
  EXPECT_EQ(cell[1], 0x1E ^ 0x77);
  input::hide_pointer();
  EXPECT_EQ(cell[1], 0x1E);
}

}  // namespace
