#include "program/startup.h"

#include <cstdlib>
#include <cstring>

#include "codepage/cp437.h"
#include "data/issue_directory.h"
#include "embedded/lqg_data_embedded.h"
#include "graphics/intro.h"
#include "graphics/lens.h"
#include "graphics/picture.h"
#include "input/handlers.h"
#include "input/mouse.h"
#include "issue/container.h"
#include "issue/large_items.h"
#include "issue/program_end.h"
#include "options/printing.h"
#include "menu/menu.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "settings/settings.h"
#include "sound/effects.h"
#include "sound/music.h"
#include "sound/rad_player.h"
#include "viewer/viewer.h"

namespace issue {

namespace {

// The help box, drawn with code page 437 single-line box characters.
constexpr const char* kHelp[] = {
    "┌─-────-─────────-────┐─────-─────┐───-─────-───┐",
    "│Lantern Quill Gazette│commandline│configuration│",
    "└────-───────-────────┘───-────-──┘────────-──-─┘",
    "  /320  - use 320x240 resolution",
    "  /800  - use 800x600 resolution",
    "  /1024 - use 1024x768 resolution",
    "  /1280 - use 1280x1024 resolution",
};

void write_line(const std::string& cp437_text) { dos::write_console(cp437_text + "\r\n"); }

void write_utf8_line(const char* utf8) {
  std::string line;
  cp437::from_utf8(utf8, line, nullptr);
  write_line(line);
}

// Switches are taken without their "/" or "-" and upper-cased; "?" asks for
// help. The resolution switches are accepted and change nothing.
void read_command_line() {
  for (const std::string& arg : dos::command_line()) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    std::string option = arg.substr(1);
    for (char& c : option) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (option == "?") {
      for (const char* line : kHelp) write_utf8_line(line);
      dos::terminate(0);
    }
  }
}

void exit_procedure() {
  dos::release(work_buffer);
  work_buffer = nullptr;
  text::set_text_mode();
  if (!quit_message) {
    write_line(kFarewell);
    write_line(kContact);
  }
  if (!exit_message.empty()) write_line(exit_message);
  input::restore_keyboard_vector();
}

// A reader built without an issue has nothing to show: say so, and how to
// make one, instead of ending as a damaged issue does.
void refuse_bare_program() {
  if (data::issue_directory_written()) return;
  dos::write_error("lqg: this program carries no issue. Build one with\r\n"
                   "  lqg-build build ISSUE.toml --reader " + dos::program_path() + " -o ISSUE\r\n"
                   "and run ISSUE (see docs/authoring.md).\r\n");
  dos::terminate(kExitNoIssue);
}

void start_up_unit() {
  exit_message.clear();
  read_command_line();
  refuse_bare_program();
  if (!text::detect_vga()) {
    write_line("VGA Required");
    dos::terminate(1);
  }
  work_buffer = dos::allocate(static_cast<std::uint16_t>(kWorkBufferBytes / 16));
  if (work_buffer == nullptr) {
    write_line("Out of memory");
    dos::terminate(1);
  }
  // Seeded from the DOS clock, as a DOS program seeds from the time of day.
  const dos::Time now = dos::get_time();
  std::srand(static_cast<unsigned>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths));
  dos::add_exit_procedure(&exit_procedure);
  sound::install_player();
  input::install_timer_handler();
  input::install_keyboard_handler();
  // The DOS screen drops to the dim palette of brightness 0 and fades out.
  text::rebuild_palette();
  text::fade_level = 64;
  text::fade_out_discarding_keys();
}

}  // namespace

int program_main() {
  graphics::read_crtc_port();
  load_directory();
  sound::prepare_sound_effects();
  options::open_printer();
  prepare_large_block();
  start_up_unit();
  graphics::prepare_intro_letters();

  // An issue whose root menu has no items cannot be read (a bare reader).
  if (!open_issue() || !menu_record_valid(directory.root)) read_failed();
  text::set_text_mode();
  reserve_large_block();
  sound::initialise_sound_effects();
  options::load_settings();
  sound::apply_volume_settings();
  sound::select_tune(sound::kTuneIndexSetting);
  sound::play_effect(10);
  // The intro, then the title picture; an issue without an intro picture
  // goes straight on.
  const std::int32_t intro = directory.well_known[kIntroPicture];
  if (intro != 0) graphics::run_intro(intro);
  // The title picture stays until a key or a click; an issue without one
  // goes straight on.
  const std::int32_t title = directory.well_known[kTitlePicture];
  if (title != 0) graphics::show_picture(title);
  text::set_text_mode();
  text::restore_text_screen();
  input::initialise_mouse();

  run_menu(directory.root);

  // The end picture under the lens; an issue without one goes straight on.
  const std::int32_t end = directory.well_known[kEndPicture];
  if (end != 0 && graphics::load_picture(end)) {
    sound::play_effect(1);
    graphics::run_lens_effect();
  }
  text::set_text_mode();
  text::restore_text_screen();
  text::blank_palette();
  std::memcpy(work_buffer, end_screen, end_screen_size);
  text::view_article(work_buffer, static_cast<std::int32_t>(end_screen_size), nullptr);
  text::set_text_mode();
  keyboard::discard_keys();
  return 0;
}

}  // namespace issue
