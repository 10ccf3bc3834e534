/*
 * Shows the issue's pictures: the GIF at a content offset is decoded onto the screen with the DAC
 * black, and its palette is copied into the palette array. The timer-driven fade then brings it in
 * from level 2 and out again, with or without a wait for input.
 */
#include "graphics/picture.h"

#include "graphics/gif.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "issue/container.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "screen/palette.h"

namespace graphics {

std::uint16_t crtc_port = 0x3D4;
std::uint16_t input_status_port = 0x3DA;

void read_crtc_port() {
  crtc_port = machine::bios_data_word(0x63);
  // The status port lies six above the controller port: 3D4h gives 3DAh.
  input_status_port = static_cast<std::uint16_t>(crtc_port + 6);
}

namespace {

// The fade runs in the timer handler; re-apply whatever level it reached
// (each pass waits for a retrace) until it clears the step.
void fade(std::int8_t step) {
  text::fade_step = step;
  while (text::fade_step != 0) text::apply_fade_level(text::fade_level);
}

}  // namespace

bool load_picture(std::int32_t offset) {
  if (!dos::seek(issue::issue_file, issue::content_start + offset) || dos::io_result() != 0) dos::terminate(0);
  const std::uint8_t result = decode_gif(issue::issue_file, issue::work_buffer, kPaletteLater);
  // A missing VESA mode is the one failure that does not end the program; the caller gets false.
  if (result != kGifDrawn && result != kGifNoVesa) dos::terminate(0);
  text::palette = picture_palette;
  return result == kGifDrawn;
}

void show_picture(std::int32_t offset) {
  if (!load_picture(offset)) return;
  text::fade_level = 2;
  fade(+2);
  text::load_palette();
  while (!input::key_waiting() && !input::mouse.left_click && !input::mouse.right_click) machine::wait_for_interrupt();
  // The key that ended the wait is removed before the fade-out.
  keyboard::discard_keys();
  fade(-2);
  text::blank_palette();
}

void flash_picture(std::int32_t offset) {
  if (!load_picture(offset)) return;
  text::fade_level = 2;
  // A step of 3 fades faster than Show picture's 2.
  fade(+3);
  text::load_palette();
  fade(-3);
  text::blank_palette();
  keyboard::discard_keys();
}

}  // namespace graphics
