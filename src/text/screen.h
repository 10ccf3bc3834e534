// Screen primitives and fades: video mode and cursor, retrace waits, the
// palette array with its brightness scaling, palette fades (blocking ones
// and ones the timer interrupt drives), the display start used for smooth
// scrolling, and the timer and keyboard interrupt handlers.
//
// Every screen of the program follows one rhythm: draw while the palette is
// black, fade in, work, fade out, blank the palette.
#pragma once

#include <array>
#include <cstdint>

namespace text {

using Palette = std::array<std::uint8_t, 768>;  // 256 x (red, green, blue), 6-bit

// The VGA text colours in entries 0..63 (rgbRGB bits at 42 and 21), black above.
extern const Palette base_palette;

// The full-brightness palette of the current screen.
extern Palette palette;
// 0..15, owned by the options menu; 0 until the settings are loaded.
extern std::int16_t brightness;

// Shared with the timer handler: level 2..64 (64 = full), step 0 when idle,
// +2/+3 fading in, -2/-3 fading out.
extern std::uint8_t fade_level;
extern std::int8_t fade_step;
// Advanced by the timer handler unless paused: 0..24,575.
extern std::int16_t tick_counter;
// Set and cleared by the keyboard handler (the Pause key).
extern bool paused;

// Held navigation keys, kept by the keyboard handler.
enum HeldKey : int { kHeldSpace, kHeldHome, kHeldUp, kHeldPgUp, kHeldLeft, kHeldRight, kHeldEnd, kHeldDown, kHeldPgDn };
extern std::array<bool, 9> held_keys;

bool detect_vga();
void set_text_mode();
void set_graphics_mode();
void show_cursor();
void hide_cursor();

void wait_vertical_retrace();
void wait_horizontal_retrace();
void wait_horizontal_retraces(int n);

void blank_palette();
void load_palette();
void rebuild_palette();
void apply_fade_level(std::uint8_t level);
void fade_in();  // blocking, one step per vertical retrace
void fade_out_and_wait();
void fade_in_and_wait();
// Fade step -2, then the level applied (and waiting keys discarded) until
// it is 2: how the viewer leaves and how start-up darkens the DOS screen.
void fade_out_discarding_keys();
void restore_text_screen();

// start counts character cells from the start of text memory (line x 80);
// row_scan 0..15 shifts the picture up by that many pixel lines.
void set_display_start(std::uint8_t row_scan, std::uint16_t start);

// One timer-handler step of the fade (pure, for tests and the handler).
void step_fade(std::uint8_t& level, std::int8_t& step);

// The interrupt handlers and their installation. The timer handler chains
// to the handler found on INT 08h when installed, the keyboard handler to
// the one found on INT 09h.
void timer_handler();
void keyboard_handler();
void install_timer_handler();
void install_keyboard_handler();
void restore_keyboard_vector();

}  // namespace text
