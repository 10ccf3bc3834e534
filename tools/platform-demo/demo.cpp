// The platform demo: a DOS program written against the emulated devices
// alone, the way the reader program uses them.
//
//   - a text screen with frames in single and double lines, all 16
//     foreground and background colours and a blinking line;
//   - a DAC fade driven from its own 50 Hz timer handler (F fades out and
//     in again);
//   - pixel-smooth scrolling over the 200 lines of text memory while Up or
//     Down is held, one pixel row per vertical retrace;
//   - G shows a 256-colour ramp in mode 13h with BIOS text; any key returns;
//   - Esc ends the demo and prints the final scroll position.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "platform/video_timing.h"

namespace {

// The PIT counts at about 1.19 MHz, so this divisor gives about 50 interrupts a second.
constexpr std::uint16_t kDivisor50Hz = 23861;  // 1,193,080 / 50
constexpr int kLines = 200;
constexpr int kMaxScroll = (kLines - 25) * 16;

// Shared with the interrupt handlers; each written by one side only.
int g_fade_level = 0;  // 0..64
// Set by the main code. It is added to g_fade_level on every tick, and the handler clears it once
// the level reaches 0 or 64.
int g_fade_step = 0;
std::uint32_t g_ticks = 0;
bool g_up_held = false;
bool g_down_held = false;
// Adds the divisor on every tick. Each 16-bit wrap marks 65536 PIT counts, the BIOS's own period,
// so the old handler runs about once every 2.75 ticks.
std::uint16_t g_bios_accumulator = 0;
machine::InterruptHandler g_old_timer = nullptr;
machine::InterruptHandler g_old_keyboard = nullptr;
// The text mode's 256 RGB triples of 6-bit DAC values, which the fade scales.
std::array<std::uint8_t, 768> g_palette{};

void timer_handler() {
  ++g_ticks;
  if (g_fade_step != 0) {
    int level = g_fade_level + g_fade_step;
    if (level <= 0) {
      level = 0;
      g_fade_step = 0;
    } else if (level >= 64) {
      level = 64;
      g_fade_step = 0;
    }
    g_fade_level = level;
  }
  // Pass on to the BIOS at its own 18.2 Hz; end the other interrupts here.
  const std::uint16_t before = g_bios_accumulator;
  g_bios_accumulator = static_cast<std::uint16_t>(g_bios_accumulator + kDivisor50Hz);
  // An unsigned sum smaller than before means the accumulator wrapped.
  if (g_bios_accumulator < before) {
    // The chained handler ends the interrupt itself; the end-of-interrupt byte goes to the PIC
    // only on the other ticks, so it is never sent twice.
    g_old_timer();
  } else {
    machine::outp(0x20, 0x20);
  }
}

// Bit 7 of the scan code marks a release. The handler then chains on, so the BIOS still buffers
// keys for key_pressed and read_key.
void keyboard_handler() {
  const std::uint8_t s = machine::inp(0x60);
  const bool make = (s & 0x80) == 0;
  switch (s & 0x7F) {
    case keyboard::kUp: g_up_held = make; break;
    case keyboard::kDown: g_down_held = make; break;
    default: break;
  }
  g_old_keyboard();
}

// 0x36 selects channel 0, low byte then high byte, and mode 3. A divisor of 0 counts as 65536, the
// BIOS's standard rate.
void set_pit(std::uint16_t divisor) {
  machine::outp(0x43, 0x36);
  machine::outp(0x40, static_cast<std::uint8_t>(divisor & 0xFF));
  machine::outp(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

// Waiting for the retrace to end first means the function returns at the start of a new retrace
// rather than partway through one.
void wait_vertical_retrace() {
  video::wait_status(video::kStatusVerticalRetrace, false);
  video::wait_status(video::kStatusVerticalRetrace, true);
}

// Scales each component by level/64, writing all 768 bytes from DAC index 0. At level 32 a value
// of 63 becomes 31.
void apply_fade(int level) {
  wait_vertical_retrace();
  machine::outp(0x3C8, 0);
  for (std::uint8_t c : g_palette) machine::outp(0x3C9, static_cast<std::uint8_t>(c * level / 64));
}

// Blocks until the timer handler clamps the level and clears the step. +2 from 0 takes 32 ticks,
// about 0.64 s. The final apply writes the level reached after the loop stopped.
void fade_to(int step) {
  g_fade_step = step;
  while (g_fade_step != 0) apply_fade(g_fade_level);
  apply_fade(g_fade_level);
}

// start is a character-cell offset written to CRTC registers 0x0C (high) and 0x0D (low). Register
// 0x08 shifts by row_scan pixel rows within a character. Scroll 35 gives row_scan 3 and start 160.
void set_display_start(int row_scan, int start) {
  for (int i = 0; i < 32; ++i) {
    video::wait_status(video::kStatusDisplayDisabled, false);
    video::wait_status(video::kStatusDisplayDisabled, true);
  }
  machine::outp(0x3D4, 0x0D);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  machine::outp(0x3D4, 0x0C);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start >> 8));
  machine::outp(0x3D4, 0x08);
  machine::outp(0x3D5, static_cast<std::uint8_t>(row_scan));
}

// Column and row are 1-based. Each cell is a character byte followed by an attribute byte, and
// rows may reach 200. Text stops at column 80.
void put(int col, int row, std::string_view text, std::uint8_t attr) {
  std::uint8_t* mem = video::text_memory();
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= 80; ++i) {
    const std::size_t at = static_cast<std::size_t>((row - 1) * 80 + col - 1 + static_cast<int>(i)) * 2;
    mem[at] = static_cast<std::uint8_t>(text[i]);
    mem[at + 1] = attr;
  }
}

// The frame characters come from code page 437's single and double box-drawing sets.
void frame(int col, int row, int width, int height, bool dbl, std::uint8_t attr) {
  const char tl = dbl ? '\xC9' : '\xDA', tr = dbl ? '\xBB' : '\xBF';
  const char bl = dbl ? '\xC8' : '\xC0', br = dbl ? '\xBC' : '\xD9';
  const char h = dbl ? '\xCD' : '\xC4', v = dbl ? '\xBA' : '\xB3';
  std::string top(static_cast<std::size_t>(width), h), bottom(static_cast<std::size_t>(width), h);
  top.front() = tl;
  top.back() = tr;
  bottom.front() = bl;
  bottom.back() = br;
  put(col, row, top, attr);
  put(col, row + height - 1, bottom, attr);
  for (int r = row + 1; r < row + height - 1; ++r) {
    put(col, r, std::string(1, v), attr);
    put(col + width - 1, r, std::string(1, v), attr);
  }
}

void draw_text_screen() {
  std::uint8_t* mem = video::text_memory();
  for (int i = 0; i < 80 * kLines; ++i) {
    mem[i * 2] = ' ';
    mem[i * 2 + 1] = 0x07;
  }
  frame(1, 1, 80, 25, true, 0x1F);
  for (int r = 2; r < 25; ++r) put(2, r, std::string(78, ' '), 0x1F);
  put(27, 2, " Gazette engine platform demo ", 0x1E);
  put(2, 3, std::string(78, '\xC4'), 0x1F);
  put(1, 3, "\xC7", 0x1F);
  put(80, 3, "\xB6", 0x1F);
  // All 256 attribute combinations of the 16 colours as a 16 x 16 grid.
  put(4, 4, "Colours: foreground 0..F across, background 0..F down", 0x1F);
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const char hex = "0123456789ABCDEF"[fg];
      // Masking clears the blink bit, so no cell of the grid blinks.
      put(4 + fg * 2, 5 + bg, std::string(1, hex) + "\xFE", static_cast<std::uint8_t>((bg << 4 | fg) & 0x7F));
    }
  }
  // Box drawing: single, double and mixed junctions.
  frame(40, 5, 18, 7, false, 0x1B);
  put(40, 8, "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4", 0x1B);
  for (int r = 6; r < 11; ++r) put(48, r, r == 8 ? "\xC5" : "\xB3", 0x1B);
  put(48, 5, "\xC2", 0x1B);
  put(48, 11, "\xC1", 0x1B);
  frame(60, 5, 18, 7, true, 0x1E);
  put(60, 8, "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9", 0x1E);
  for (int r = 6; r < 11; ++r) put(68, r, r == 8 ? "\xCE" : "\xBA", 0x1E);
  put(68, 5, "\xCB", 0x1E);
  put(68, 11, "\xCA", 0x1E);
  put(40, 13, "Shades \xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB  halves \xDC\xDC\xDF\xDF\xDD\xDE", 0x1F);
  // Attribute bit 7 is set, so this text blinks.
  put(40, 15, "Blinking text", 0x9E);
  put(54, 15, "steady text", 0x1E);
  put(40, 17, "Hold Up/Down to scroll", 0x1F);
  put(40, 18, "F: fade out and in", 0x1F);
  put(40, 19, "G: mode 13h colour ramp", 0x1F);
  put(40, 20, "Esc: end", 0x1F);
  put(4, 22, "\x01\x02\x03\x04\x05\x06 \x18\x19\x1A\x1B \xAE\xAF \xE0\xE1\xE2\xE3\xE4\xE5 \xF8\xF1\xFB", 0x1F);
  // Lines below 25 become visible only by scrolling.
  for (int line = 26; line <= kLines; ++line) {
    char buf[81];
    std::snprintf(buf, sizeof buf, "Line %03d: text memory holds 200 lines; the CRTC start moves over them.", line);
    put(3, line, buf, static_cast<std::uint8_t>(line % 2 ? 0x07 : 0x0F));
  }
}

// After index 0 is written to port 0x3C7, reads from 0x3C9 return R, G and B for each entry in
// turn.
void read_text_palette() {
  machine::outp(0x3C7, 0);
  for (auto& c : g_palette) c = machine::inp(0x3C9);
}

void palette_ramp() {
  video::set_mode(video::kModeGraphics);
  // A ramp of 64 reds, greens, blues and greys through the DAC.
  std::array<std::uint8_t, 768> ramp{};
  for (int i = 0; i < 64; ++i) {
    ramp[(i) * 3 + 0] = static_cast<std::uint8_t>(i);
    ramp[(64 + i) * 3 + 1] = static_cast<std::uint8_t>(i);
    ramp[(128 + i) * 3 + 2] = static_cast<std::uint8_t>(i);
    for (int c = 0; c < 3; ++c) ramp[(192 + i) * 3 + c] = static_cast<std::uint8_t>(i);
  }
  wait_vertical_retrace();
  machine::outp(0x3C8, 0);
  for (std::uint8_t c : ramp) machine::outp(0x3C9, c);
  std::uint8_t* screen = video::graphics_window();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Each 50-row band is one ramp, and every 5 columns step one level: x=319 gives level 63.
      screen[y * 320 + x] = static_cast<std::uint8_t>((y / 50) * 64 + x / 5);
    }
  }
  video::set_cursor_position(0, 1);
  // Colour 255 is the brightest grey of the ramp.
  for (char c : std::string_view("Mode 13h: 4 x 64 DAC levels")) video::teletype(static_cast<std::uint8_t>(c), 255);
  keyboard::read_key();
  // A second pending code, as an extended key leaves, is drained so it does not reach the main
  // loop.
  if (keyboard::key_pressed()) keyboard::read_key();
  video::set_mode(video::kModeText);
}

int demo_main() {
  video::set_mode(video::kModeText);
  video::set_cursor_shape(0x2000);
  // The mode's palette is saved before the DAC is zeroed, so the screen is drawn unseen and then
  // faded up to its real colours.
  read_text_palette();
  machine::outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) machine::outp(0x3C9, 0);
  draw_text_screen();

  // The old vectors are saved so the handlers can chain to them and so they can be restored at
  // exit.
  g_old_timer = machine::get_vector(0x08);
  g_old_keyboard = machine::get_vector(0x09);
  machine::set_vector(0x08, &timer_handler);
  machine::set_vector(0x09, &keyboard_handler);
  set_pit(kDivisor50Hz);
  fade_to(+2);

  int scroll = 0;
  for (;;) {
    wait_vertical_retrace();
    const int before = scroll;
    if (g_down_held && scroll < kMaxScroll) ++scroll;
    if (g_up_held && scroll > 0) --scroll;
    // scroll/16 is the top text row, times 80 cells per row.
    if (scroll != before) set_display_start(scroll % 16, scroll / 16 * 80);
    if (!keyboard::key_pressed()) continue;
    const std::uint8_t key = keyboard::read_key();
    // A zero code is followed by an extended scan code, which is discarded here.
    if (key == 0) {
      keyboard::read_key();
    } else if (key == 27) {
      break;
    } else if (key == 'f' || key == 'F') {
      fade_to(-2);
      fade_to(+2);
    } else if (key == 'g' || key == 'G') {
      fade_to(-2);
      palette_ramp();
      video::set_cursor_shape(0x2000);
      read_text_palette();
      machine::outp(0x3C8, 0);
      for (int i = 0; i < 768; ++i) machine::outp(0x3C9, 0);
      draw_text_screen();
      // The mode change reset the CRTC, so the current scroll position is written again.
      set_display_start(scroll % 16, scroll / 16 * 80);
      fade_to(+2);
    }
  }
  fade_to(-2);
  // Returns the PIT to the BIOS rate before the old timer vector is restored.
  set_pit(0);
  machine::set_vector(0x08, g_old_timer);
  machine::set_vector(0x09, g_old_keyboard);
  video::set_mode(video::kModeText);
  char line[80];
  std::snprintf(line, sizeof line, "Scroll position: %d pixel rows\r\nTimer ticks: %u\r\n", scroll,
                static_cast<unsigned>(g_ticks));
  dos::write_console(line);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { platform::run_program(argc, argv, &demo_main); }
