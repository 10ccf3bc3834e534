// Run embedded program: the image goes to the emulated DOS's EXEC, which
// writes it into a private temporary folder of the host, runs it and removes
// the folder again (a fixed file in the current directory would fail in a
// read-only one and could be swapped for a link planted there).
#include "menu/embedded_program.h"

#include "format/issue_format.h"
#include "issue/container.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "screen/display.h"

namespace issue {

int run_embedded_program(std::int32_t size) {
  // Only the work buffer's copy can run: an image over 64,000 bytes (whose
  // rest a large item leaves in extended memory) is refused, and an empty
  // image is no program.
  if (size < 1 || size > kMaxDirectLoad) return dos::kErrBadFormat;
  text::show_cursor();
  if (!dos::exec(work_buffer, static_cast<std::uint16_t>(size))) {
    // Nothing ran: the menu's screen only needs its cursor hidden again.
    text::hide_cursor();
    return dos::io_result();
  }
  if (machine::bios_data()[0x49] != video::kModeText) text::set_text_mode();
  text::restore_text_screen();
  return 0;
}

}  // namespace issue
