/*
 * Runs the program from start to end. start_up_unit reads the command line, checks for VGA, takes
 * the work buffer and registers the exit procedure. It then installs the sound player and
 * afterwards the timer and keyboard handlers, so the timer handler chains to the player.
 * program_main opens the issue, runs the root menu and shows the end screen. Failures before the
 * exit procedure is registered print their own line; later ones rely on the exit procedure.
 */
#include "issue/startup.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "embedded/lqg_data_embedded.h"
#include "issue/container.h"
#include "issue/menu.h"
#include "options/mouse.h"
#include "options/settings.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "sound/effects.h"
#include "sound/player.h"
#include "text/screen.h"
#include "text/viewer.h"

namespace issue {

std::string exit_message;
bool quit_message = false;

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
    // Arguments shorter than two characters, or without a switch prefix, are ignored.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    std::string option = arg.substr(1);
    for (char& c : option) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (option == "?") {
      for (const char* line : kHelp) write_utf8_line(line);
      // Ends before the exit procedure is registered, so only the help box appears.
      dos::terminate(0);
    }
  }
}

void exit_procedure() {
  dos::release(work_buffer);
  work_buffer = nullptr;
  // Text mode comes back before anything is written; the keyboard vector is restored last.
  text::set_text_mode();
  if (!quit_message) {
    write_line(kFarewell);
    write_line(kContact);
  }
  if (!exit_message.empty()) write_line(exit_message);
  text::restore_keyboard_vector();
}

void start_up_unit() {
  exit_message.clear();
  read_command_line();
  if (!text::detect_vga()) {
    write_line("VGA Required");
    dos::terminate(1);
  }
  // 65,536 bytes requested as 4,096 paragraphs of 16 bytes.
  work_buffer = dos::allocate(static_cast<std::uint16_t>(kWorkBufferBytes / 16));
  if (work_buffer == nullptr) {
    write_line("Out of memory");
    dos::terminate(1);
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  dos::add_exit_procedure(&exit_procedure);
  // The player goes first, so the timer handler installed next finds it on INT 08h and chains to
  // it.
  sound::install_player();
  text::install_timer_handler();
  text::install_keyboard_handler();
  // The DOS screen drops to the dim palette of brightness 0 and fades out.
  text::rebuild_palette();
  text::fade_level = 64;
  text::fade_out_discarding_keys();
}

}  // namespace

int program_main() {
  load_directory();
  start_up_unit();

  // An issue whose root menu has no items cannot be read (a bare reader).
  if (!open_issue() || !menu_record_valid(directory.root)) read_failed();
  options::load_settings();
  sound::play_effect(10);
  text::set_text_mode();
  text::restore_text_screen();
  options::initialise_mouse();

  run_menu(directory.root);

  text::set_text_mode();
  text::restore_text_screen();
  text::blank_palette();
  std::memcpy(work_buffer, end_screen, end_screen_size);
  text::view_article(work_buffer, static_cast<std::int32_t>(end_screen_size), nullptr);
  text::set_text_mode();
  // Keys pressed during the end screen are dropped before the return to DOS.
  keyboard::discard_keys();
  return 0;
}

}  // namespace issue
