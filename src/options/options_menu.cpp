// The options dialog: nine numbered options over a screen image carried in
// the program, edited with the arrow keys, digits, Enter and the mouse. Each
// change acts at once (volumes, tune, palette, font); closing saves the
// settings into the issue.
#include "options/options_menu.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "embedded/lqg_data_embedded.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "options/printing.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "screen/fonts.h"
#include "screen/palette.h"
#include "screen/text_page.h"
#include "settings/settings.h"
#include "sound/effects.h"
#include "sound/music.h"

namespace options {
namespace {

constexpr int kOptions = 9;
constexpr int kFirstOptionRow = 9;  // option k sits on row 8 + k
constexpr int kHighlightColumn = 24;
constexpr int kHighlightWidth = 5;
constexpr std::uint8_t kHighlightAttr = 0x4F;
constexpr std::uint8_t kDimAttr = 0x08;
constexpr std::uint8_t kFieldAttr = 0x08;
constexpr std::uint8_t kTextAttr = 0x07;
constexpr std::uint8_t kEmphasisAttr = 0x0F;
constexpr std::uint8_t kBarFull = 0xDB;
constexpr std::uint8_t kBarEmpty = 0xFA;
constexpr int kEffectMove = 8;
constexpr int kEffectSample = 11;

enum Option { kMusicVol = 1, kSoundVol, kMusicTrack, kRotate, kPrint, kMouse, kBrightness, kFont, kBack };

// The highlighted option: 1 at start-up, kept from one opening to the next.
int current_option = 1;

struct Dialog {
  const PrintContext* article = nullptr;
  int drawn_tune = -1;  // the tune the now-playing field shows
};

const std::uint8_t* image_cell(int column, int row) { return options_screen + ((row - 1) * 80 + (column - 1)) * 2; }

int option_row(int option) { return kFirstOptionRow + option - 1; }

bool disabled(const Dialog& d, int option) {
  return (option == kSoundVol && !sound::sound_blaster_active()) || (option == kPrint && d.article == nullptr);
}

// The number cell and the label of a disabled option in dark grey.
void dim_disabled(const Dialog& d) {
  struct Label {
    int option, last_column;
  };
  for (const Label l : {Label{kSoundVol, 57}, Label{kPrint, 42}}) {
    if (!disabled(d, l.option)) continue;
    const int row = option_row(l.option);
    text::text_cell(26, row)[1] = kDimAttr;
    for (int c = 30; c <= l.last_column; ++c) text::text_cell(c, row)[1] = kDimAttr;
  }
}

void highlight(int option) {
  for (int c = kHighlightColumn; c < kHighlightColumn + kHighlightWidth; ++c) text::text_cell(c, option_row(option))[1] = kHighlightAttr;
}

// Puts the highlight cells back as the image has them, the number of a
// disabled option dimmed again.
void remove_highlight(const Dialog& d, int option) {
  const int row = option_row(option);
  for (int c = kHighlightColumn; c < kHighlightColumn + kHighlightWidth; ++c) text::text_cell(c, row)[1] = image_cell(c, row)[1];
  if (disabled(d, option)) text::text_cell(26, row)[1] = kDimAttr;
}

void draw_bar(int row, int first, int cells, int value) {
  for (int i = 1; i <= cells; ++i) text::text_cell(first + i - 1, row)[0] = i <= value ? kBarFull : kBarEmpty;
}

void draw_switch(int row, int first, bool on) {
  const char* text = on ? "off/ON" : "OFF/on";
  for (int i = 0; i < 6; ++i) {
    std::uint8_t* c = text::text_cell(first + i, row);
    c[0] = static_cast<std::uint8_t>(text[i]);
    c[1] = (on ? i >= 4 : i < 3) ? kEmphasisAttr : kTextAttr;
  }
}

// `width` cells of dots with `text` centred over them.
void draw_field(int row, int first, int width, std::string_view text) {
  for (int i = 0; i < width; ++i) {
    text::text_cell(first + i, row)[0] = kBarEmpty;
    text::text_cell(first + i, row)[1] = kFieldAttr;
  }
  const int length = std::min(static_cast<int>(text.size()), width);
  const int start = first + (width - length) / 2;
  for (int i = 0; i < length; ++i) {
    text::text_cell(start + i, row)[0] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    text::text_cell(start + i, row)[1] = kTextAttr;
  }
}

void draw_now_playing(Dialog& d) {
  d.drawn_tune = settings.tune;
  draw_field(20, 26, 30, sound::display_string(settings.tune));
}

void draw_values(Dialog& d) {
  draw_bar(option_row(kMusicVol), 41, 16, settings.music_volume);
  if (sound::sound_blaster_active()) draw_bar(option_row(kSoundVol), 41, 16, settings.sound_volume);
  draw_switch(option_row(kRotate), 44, settings.rotate_music);
  draw_switch(option_row(kMouse), 45, settings.mouse_support);
  draw_bar(option_row(kBrightness), 42, 15, settings.brightness);
  draw_field(option_row(kFont), 42, 8, text::font_name(settings.font));
  draw_now_playing(d);
}

void draw_screen(const Dialog& d) {
  input::clear_events();
  text::blank_palette();
  std::memcpy(video::text_memory(), options_screen, 4000);
  dim_disabled(d);
  text::rebuild_palette();
  text::fade_level = 2;
  text::fade_step = +2;
  highlight(current_option);
}

// Up and Down step over the disabled options 2 and 5; PgUp, PgDn and the
// digits go where they say.
int navigate(const Dialog& d, int option, input::Key key) {
  if (key.is(keyboard::kUp)) {
    option = option == 1 ? kOptions : option - 1;
    if (option == kSoundVol && disabled(d, option)) option = 1;
    if (option == kPrint && disabled(d, option)) option = kRotate;
  } else if (key.is(keyboard::kDown)) {
    option = option == kOptions ? 1 : option + 1;
    if (option == kSoundVol && disabled(d, option)) option = kMusicTrack;
    if (option == kPrint && disabled(d, option)) option = kMouse;
  } else if (key.is(keyboard::kPgUp)) {
    option = 1;
  } else if (key.is(keyboard::kPgDn)) {
    option = kOptions;
  } else if (key.key >= '1' && key.key <= '9') {
    option = key.key - '0';
  }
  return option;
}

// -1 for Left, +1 for Right, 0 for Enter (step up, wrapping at the top).
int step(int value, int high, int direction) {
  if (direction == 0) return value == high ? 0 : value + 1;
  return std::clamp(value + direction, 0, high);
}

int wrap(int value, int high, int direction) {
  const int n = value + (direction < 0 ? -1 : 1);
  return n < 0 ? high : n > high ? 0 : n;
}

void act(const Dialog& d, int option, input::Key key) {
  int direction = 0;
  if (key.is(keyboard::kLeft)) {
    direction = -1;
  } else if (key.is(keyboard::kRight)) {
    direction = +1;
  } else if (key.key != input::kEnter) {
    return;
  }
  switch (option) {
    case kMusicVol: {
      const int v = step(settings.music_volume, kMaxVolume, direction);
      if (v == settings.music_volume) return;
      settings.music_volume = static_cast<std::uint8_t>(v);
      sound::apply_volume_settings();
      return;
    }
    case kSoundVol: {
      if (disabled(d, option)) return;
      const int v = step(settings.sound_volume, kMaxVolume, direction);
      if (v == settings.sound_volume) return;
      settings.sound_volume = static_cast<std::uint8_t>(v);
      sound::apply_volume_settings();
      sound::play_effect(kEffectSample);
      return;
    }
    case kMusicTrack:
      settings.tune = static_cast<std::int16_t>(wrap(settings.tune, kMaxTune, direction));
      sound::select_tune(settings.tune);
      return;
    case kRotate:
      settings.rotate_music = !settings.rotate_music;
      return;
    case kPrint:
      if (direction == 0 && d.article != nullptr) print(d.article->buffer, d.article->size);
      return;
    case kMouse:
      settings.mouse_support = !settings.mouse_support;
      return;
    case kBrightness: {
      const int v = step(settings.brightness, kMaxBrightness, direction);
      if (v == settings.brightness) return;
      settings.brightness = static_cast<std::int16_t>(v);
      text::rebuild_palette();
      text::load_palette();
      return;
    }
    case kFont:
      settings.font = static_cast<std::int16_t>(wrap(settings.font, kMaxFont, direction));
      text::load_font();
      return;
    default:
      return;
  }
}

// A left click on an enabled option's row (columns 24..54) selects it and
// acts as Enter on it; anywhere else it is no input at all.
bool click_option(const Dialog& d, int x, int y, int& option) {
  const int column = x / 8 + 1;
  const int row = y / 8 + 1;
  if (column < 24 || column > 54 || row < kFirstOptionRow || row > kFirstOptionRow + kOptions - 1) return false;
  const int k = row - kFirstOptionRow + 1;
  if (disabled(d, k)) return false;
  option = k;
  return true;
}

}  // namespace

void open_options_menu(const PrintContext* article) {
  Dialog d;
  d.article = article;
  for (bool redraw = true; redraw;) {
    redraw = false;
    draw_screen(d);
    std::uint8_t last_applied = 2;
    for (;;) {
      draw_values(d);
      // Wait for a key or a click, raising the palette while the timer fades
      // it in; once it is up, halt until the next interrupt.
      for (;;) {
        if (settings.tune != d.drawn_tune) draw_now_playing(d);
        if (input::mouse.reshow_pointer || settings.mouse_support) {
          input::show_pointer();
          input::mouse.reshow_pointer = false;
        }
        if (last_applied < 64) {
          last_applied = text::fade_level;
          text::apply_fade_level(last_applied);
        }
        if (input::key_waiting() || input::mouse.left_click || input::mouse.right_click) break;
        if (last_applied >= 64) machine::wait_for_interrupt();
      }
      input::hide_pointer();
      input::Key key{0xFF, 0};  // no input
      int option = current_option;
      if (input::key_waiting()) {
        key = input::read_key();
        option = navigate(d, option, key);
      } else if (input::mouse.left_click) {
        if (click_option(d, input::mouse.left_x, input::mouse.left_y, option)) key = {input::kEnter, 0};
        input::mouse.left_click = false;
        input::mouse.reshow_pointer = true;
      } else if (input::mouse.right_click) {
        key = {input::kEsc, 0};
        input::mouse.right_click = false;
        input::mouse.reshow_pointer = true;
      }
      if (option != current_option) {
        sound::play_effect(kEffectMove);
        remove_highlight(d, current_option);
        current_option = option;
        highlight(current_option);
      }
      act(d, current_option, key);
      if (key.key == input::kEsc || (key.key == input::kEnter && current_option == kBack)) break;
      if (key.key == input::kEnter && current_option == kPrint) {
        redraw = true;
        break;
      }
    }
  }
  text::fade_out_and_wait();
  save_settings();
}

}  // namespace options
