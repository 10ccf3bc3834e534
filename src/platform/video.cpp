// The emulated VGA: its memory, its registers and the video BIOS.
//
// Register files follow the VGA: the sequencer (3C4h/3C5h), the CRT
// controller (3D4h/3D5h, registers 0..7 write-protected while bit 7 of
// register 11h is set), the attribute controller (3C0h with its address/data
// flip-flop, reset by a read of 3DAh), the DAC (3C7h/3C8h/3C9h, three 6-bit
// components per entry with auto-increment) and the miscellaneous output
// register (3C2h, read at 3CCh). Mode sets load the register values a VGA
// BIOS loads for modes 03h and 13h.
#include "platform/video.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "platform/private/devices.h"
#include "platform/private/machine_wiring.h"
#include "platform/machine.h"
#include "platform/private/video_render.h"
#include "platform/private/video_state.h"
#include "platform/video_timing.h"

namespace video {
namespace {

constexpr std::size_t kPlaneBytes = 65536;
constexpr std::size_t kLinearBytes = 5 * 65536;  // mode 101h: 307,200 bytes in 5 windows

struct State {
  std::uint8_t mode = kModeText;
  bool vesa = false;
  std::uint16_t vesa_window = 0;
  std::array<std::uint8_t, kTextMemoryBytes> text{};
  std::array<std::array<std::uint8_t, kPlaneBytes>, 4> planes{};
  std::vector<std::uint8_t> linear = std::vector<std::uint8_t>(kLinearBytes);
  std::array<std::uint8_t, 256 * 32> font{};  // character generator block 0
  std::array<std::uint8_t, 0x19> crtc{};
  std::uint8_t crtc_index = 0;
  std::array<std::uint8_t, 5> seq{};
  std::uint8_t seq_index = 0;
  std::array<std::uint8_t, 0x15> attr{};
  std::uint8_t attr_index = 0;
  bool attr_flip_data = false;
  std::uint8_t misc_output = 0x67;
  std::array<std::uint8_t, 768> dac{};
  int dac_write = 0;  // component index into dac for port 3C9h writes
  int dac_read = 0;
  std::uint8_t dac_mask = 0xFF;
  Latched latched;
  host::Frame frame;
  std::uint8_t last_status = 0xFF;
  int same_status_reads = 0;
  // What the last composed frame was made of (see picture_changed).
  std::vector<std::uint8_t> shown;
  std::vector<std::uint8_t> gathered;
};
State g;

void set_bda_word(std::uint16_t offset, std::uint16_t value) {
  machine::bios_data()[offset] = static_cast<std::uint8_t>(value & 0xFF);
  machine::bios_data()[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// One of the 64 EGA colours (rgbRGB bits: 42 for the primary bit, 21 for
// the secondary) into DAC entry `entry`.
void set_ega_colour(int entry, int e) {
  g.dac[entry * 3 + 0] = static_cast<std::uint8_t>(42 * ((e >> 2) & 1) + 21 * ((e >> 5) & 1));
  g.dac[entry * 3 + 1] = static_cast<std::uint8_t>(42 * ((e >> 1) & 1) + 21 * ((e >> 4) & 1));
  g.dac[entry * 3 + 2] = static_cast<std::uint8_t>(42 * (e & 1) + 21 * ((e >> 3) & 1));
}

// The text modes' DAC: the 64 EGA colours in entries 0..63.
void load_text_dac() {
  g.dac.fill(0);
  for (int i = 0; i < 64; ++i) set_ega_colour(i, i);
}

// The default colours of mode 13h: the 16 text colours, a grey ramp of 16,
// then three hue rings of 24 colours each for three intensities and three
// saturations. Programs that care set their own.
void load_graphics_dac() {
  g.dac.fill(0);
  static constexpr std::uint8_t kEga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) set_ega_colour(i, kEga[i]);
  static constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) g.dac[(16 + i) * 3 + c] = kGrey[i];
  }
  static constexpr int kHigh[3] = {63, 28, 16};
  int index = 32;
  for (int intensity = 0; intensity < 3; ++intensity) {
    const int hi = kHigh[intensity];
    for (int saturation = 0; saturation < 3; ++saturation) {
      const int lo = hi * saturation / 4 + (saturation == 2 ? hi / 8 : 0);
      // A ring of 24 hues: blue -> magenta -> red -> yellow -> green -> cyan -> blue.
      for (int h = 0; h < 24 && index < 248; ++h, ++index) {
        const int seg = h / 4;
        const int step = h % 4;
        const int up = lo + (hi - lo) * step / 4;
        const int down = hi - (hi - lo) * step / 4;
        int r = lo, gr = lo, b = lo;
        switch (seg) {
          case 0: r = up; b = hi; break;
          case 1: r = hi; b = down; break;
          case 2: r = hi; gr = up; break;
          case 3: r = down; gr = hi; break;
          case 4: gr = hi; b = up; break;
          default: gr = down; b = hi; break;
        }
        g.dac[index * 3 + 0] = static_cast<std::uint8_t>(r);
        g.dac[index * 3 + 1] = static_cast<std::uint8_t>(gr);
        g.dac[index * 3 + 2] = static_cast<std::uint8_t>(b);
      }
    }
  }
}

void load_builtin_font() {
  g.font.fill(0);
  for (int c = 0; c < 256; ++c) {
    std::memcpy(&g.font[c * 32], &builtin_font_8x16[c * 16], 16);
  }
}

void load_registers(std::uint8_t mode) {
  g.crtc.fill(0);
  g.seq.fill(0);
  g.attr.fill(0);
  static constexpr std::uint8_t kEga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  if (mode == kModeText) {
    static constexpr std::uint8_t kCrtc[0x19] = {
        0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
    std::copy(std::begin(kCrtc), std::end(kCrtc), g.crtc.begin());
    static constexpr std::uint8_t kSeq[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
    std::copy(std::begin(kSeq), std::end(kSeq), g.seq.begin());
    std::copy(std::begin(kEga), std::end(kEga), g.attr.begin());
    g.attr[0x10] = 0x0C;  // line graphics and blink enabled
    g.attr[0x12] = 0x0F;
    g.attr[0x13] = 0x08;  // 9-dot panning
    g.misc_output = 0x67;
  } else {
    static constexpr std::uint8_t kCrtc[0x19] = {
        0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    std::copy(std::begin(kCrtc), std::end(kCrtc), g.crtc.begin());
    static constexpr std::uint8_t kSeq[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    std::copy(std::begin(kSeq), std::end(kSeq), g.seq.begin());
    for (int i = 0; i < 16; ++i) g.attr[i] = static_cast<std::uint8_t>(i);
    g.attr[0x10] = 0x41;
    g.attr[0x12] = 0x0F;
    g.misc_output = 0x63;
  }
}

// The vertical-sync event: latch the display start, count the frame and
// hand the composed picture to the host.
Nanos g_next_vsync = 0;

Nanos vsync_next() { return g_next_vsync; }

// Whether anything the monitor shows differs from the last composed frame:
// registers, DAC, the latched start, the blink phases, the font and the
// memory the mode displays. A still screen is then neither composed nor
// presented again, which keeps an idle reader nearly free.
bool picture_changed() {
  std::vector<std::uint8_t>& out = g.gathered;
  out.clear();
  auto add = [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const std::uint8_t state[] = {g.mode,
                                static_cast<std::uint8_t>(g.vesa),
                                static_cast<std::uint8_t>(g.vesa_window),
                                static_cast<std::uint8_t>(g.latched.start_address & 0xFF),
                                static_cast<std::uint8_t>(g.latched.start_address >> 8),
                                g.latched.preset_row_scan,
                                static_cast<std::uint8_t>((g.latched.frame / 8) & 3)};
  add(state, sizeof state);
  add(g.crtc.data(), g.crtc.size());
  add(g.seq.data(), g.seq.size());
  add(g.attr.data(), g.attr.size());
  add(g.dac.data(), g.dac.size());
  if (g.mode == kModeText && !g.vesa) {
    add(g.text.data(), g.text.size());
    add(g.font.data(), g.font.size());
  } else if (g.vesa) {
    add(g.linear.data(), 640 * 480);
  } else if ((g.seq[4] & 0x08) == 0) {
    for (const auto& plane : g.planes) add(plane.data(), plane.size());
  } else {
    add(g.linear.data(), 64000);
  }
  if (out == g.shown) return false;
  std::swap(g.shown, g.gathered);
  return true;
}

void vsync_fire(Nanos at) {
  g.latched.start_address = static_cast<std::uint16_t>((g.crtc[0x0C] << 8) | g.crtc[0x0D]);
  g.latched.preset_row_scan = g.crtc[0x08] & 0x1F;
  ++g.latched.frame;
  g_next_vsync = next_vsync_after(at);
  // The frame (and the comparison that decides whether it changed) is only
  // made when someone may look at it before the next sync. g.frame always
  // stays the picture of g.shown, so skipping never shows a stale frame.
  if (machine::current_host().wants_frame(at, g_next_vsync) && picture_changed()) {
    compose_frame(g.latched, g.frame);
    machine::current_host().present(g.frame);
  }
}

void text_teletype(std::uint8_t ch) {
  std::uint8_t* bda = machine::bios_data();
  int col = bda[0x50];
  int row = bda[0x51];
  switch (ch) {
    case 0x07: return;
    case 0x08: if (col > 0) --col; break;
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default: {
      const std::size_t at = static_cast<std::size_t>(row * 80 + col) * 2;
      if (g.mode == kModeText) {
        g.text[at] = ch;
      }
      ++col;
      break;
    }
  }
  const int cols = g.mode == kModeText ? 80 : 40;
  if (col >= cols) {
    col = 0;
    ++row;
  }
  if (row > 24) {
    row = 24;
    if (g.mode == kModeText) {
      std::memmove(g.text.data(), g.text.data() + 160, 24 * 160);
      for (int i = 0; i < 80; ++i) {
        g.text[24 * 160 + i * 2] = ' ';
      }
    } else {
      std::memmove(g.linear.data(), g.linear.data() + 320 * 8, 320 * 192);
      std::memset(g.linear.data() + 320 * 192, 0, 320 * 8);
    }
  }
  set_cursor_position(row, col);
}

}  // namespace

void reset() {
  g = State{};
  load_builtin_font();
  machine::add_event_source({&vsync_next, &vsync_fire});
  g_next_vsync = next_vsync_after(machine::now());
  set_mode(kModeText);
  set_bda_word(0x63, 0x3D4);
}

std::uint8_t* text_memory() { return g.text.data(); }

std::uint8_t* graphics_window() {
  if (g.vesa) return g.linear.data() + static_cast<std::size_t>(g.vesa_window) * kWindowBytes;
  return g.linear.data();
}

void store_planar(std::uint16_t offset, std::uint8_t value) {
  const std::uint8_t mask = g.seq[2] & 0x0F;
  for (int p = 0; p < 4; ++p) {
    if (mask & (1 << p)) g.planes[p][offset] = value;
  }
}

std::uint8_t plane_byte(int plane, std::uint16_t offset) { return g.planes[plane & 3][offset]; }

void set_mode(std::uint8_t mode) {
  machine::service();
  machine::note_activity();
  const bool clear = (mode & 0x80) == 0;
  mode &= 0x7F;
  if (mode != kModeText && mode != kModeGraphics) mode = kModeText;
  g.mode = mode;
  g.vesa = false;
  g.vesa_window = 0;
  load_registers(mode);
  load_builtin_font();
  if (mode == kModeText) {
    load_text_dac();
    if (clear) {
      for (std::size_t i = 0; i < g.text.size(); i += 2) {
        g.text[i] = ' ';
        g.text[i + 1] = 0x07;
      }
    }
  } else {
    load_graphics_dac();
    if (clear) {
      std::fill(g.linear.begin(), g.linear.end(), 0);
      for (auto& plane : g.planes) plane.fill(0);
    }
  }
  g.dac_mask = 0xFF;
  std::uint8_t* bda = machine::bios_data();
  bda[0x49] = mode;
  set_bda_word(0x4A, mode == kModeText ? 80 : 40);
  set_bda_word(0x50, 0);
  bda[0x62] = 0;
  bda[0x84] = 24;
  bda[0x85] = mode == kModeText ? 16 : 8;
  set_bda_word(0x60, 0x0D0E);
}

void set_cursor_shape(std::uint16_t cx) {
  machine::service();
  machine::note_activity();
  g.crtc[0x0A] = static_cast<std::uint8_t>((cx >> 8) & 0x3F);
  g.crtc[0x0B] = static_cast<std::uint8_t>(cx & 0x1F);
  set_bda_word(0x60, cx);
}

void set_cursor_position(int row, int column) {
  machine::note_activity();
  std::uint8_t* bda = machine::bios_data();
  bda[0x50] = static_cast<std::uint8_t>(column);
  bda[0x51] = static_cast<std::uint8_t>(row);
  const int columns = bda[0x4A] != 0 ? bda[0x4A] : 80;
  const auto location = static_cast<std::uint16_t>(row * columns + column);
  g.crtc[0x0E] = static_cast<std::uint8_t>(location >> 8);
  g.crtc[0x0F] = static_cast<std::uint8_t>(location & 0xFF);
}

void teletype(std::uint8_t ch, std::uint8_t colour) {
  machine::service();
  machine::note_activity();
  // Only bell, backspace, line feed and carriage return are controls; every
  // other code (the arrows 1Ah and 1Bh among them) is a character.
  const bool control = ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
  if (g.mode == kModeGraphics && !g.vesa && !control) {
    const std::uint8_t* bda = machine::bios_data();
    const int col = bda[0x50];
    const int row = bda[0x51];
    const std::uint8_t* glyph = &builtin_font_8x8[ch * 8];
    for (int y = 0; y < 8; ++y) {
      std::uint8_t* dst = g.linear.data() + (row * 8 + y) * 320 + col * 8;
      for (int x = 0; x < 8; ++x) dst[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
    }
  }
  text_teletype(ch);
}

DisplayCombination read_display_combination() {
  machine::note_activity();
  return {.al = 0x1A, .bl = 0x08, .bh = 0x00};
}

void load_user_font(const std::uint8_t* glyphs, std::uint8_t bytes_per_glyph, std::uint8_t block,
                    std::uint16_t count, std::uint16_t first) {
  machine::service();
  machine::note_activity();
  if (block != 0 || bytes_per_glyph == 0 || bytes_per_glyph > 32) return;
  for (int i = 0; i < count && first + i < 256; ++i) {
    std::uint8_t* dst = &g.font[(first + i) * 32];
    std::memset(dst, 0, 32);
    std::memcpy(dst, glyphs + static_cast<std::size_t>(i) * bytes_per_glyph, bytes_per_glyph);
  }
}

std::uint16_t vesa_controller_info(std::span<std::uint8_t, 256> block) {
  machine::note_activity();
  std::fill(block.begin(), block.end(), 0);
  std::memcpy(block.data(), "VESA", 4);
  block[4] = 0x02;  // version 1.2
  block[5] = 0x01;
  // Video mode list pointer: 0000h:0022h, the list kept in the block itself.
  block[14] = 0x22;
  static constexpr std::uint16_t kModes[] = {0x100, 0x101, 0xFFFF};
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    block[0x22 + i * 2] = static_cast<std::uint8_t>(kModes[i] & 0xFF);
    block[0x23 + i * 2] = static_cast<std::uint8_t>(kModes[i] >> 8);
  }
  block[18] = 8;  // 512 KB of video memory, in 64 KB blocks
  return 0x004F;
}

std::uint16_t vesa_set_mode(std::uint16_t mode) {
  machine::service();
  machine::note_activity();
  if ((mode & 0x1FF) != kVesaMode640x480) return 0x014F;
  set_mode(static_cast<std::uint8_t>(kModeGraphics | ((mode & 0x8000) ? 0x80 : 0)));
  g.vesa = true;
  if ((mode & 0x8000) == 0) std::fill(g.linear.begin(), g.linear.end(), 0);
  return 0x004F;
}

std::uint16_t vesa_set_window(std::uint8_t window, std::uint16_t position) {
  machine::note_activity();
  if (!g.vesa || window != 0 || position >= kLinearBytes / kWindowBytes) return 0x014F;
  g.vesa_window = position;
  return 0x004F;
}

std::uint8_t current_mode() { return g.vesa ? 0xFF : g.mode; }
std::uint8_t crtc_register(std::uint8_t index) { return index < g.crtc.size() ? g.crtc[index] : 0; }
std::uint8_t sequencer_register(std::uint8_t index) { return index < g.seq.size() ? g.seq[index] : 0; }
std::uint8_t attribute_register(std::uint8_t index) { return index < g.attr.size() ? g.attr[index] : 0; }

void dac_entry(int index, std::uint8_t rgb[3]) {
  const std::size_t at = static_cast<std::size_t>(index & 0xFF) * 3;
  rgb[0] = g.dac[at];
  rgb[1] = g.dac[at + 1];
  rgb[2] = g.dac[at + 2];
}

const std::uint8_t* font_plane() { return g.font.data(); }
const std::uint8_t* linear_memory() { return g.linear.data(); }
std::size_t linear_memory_bytes() { return g.linear.size(); }
const Latched& latched() { return g.latched; }

bool planar_mode() { return g.mode == kModeGraphics && !g.vesa && (g.seq[4] & 0x08) == 0; }
bool vesa_mode() { return g.vesa; }

void port_out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!g.attr_flip_data) {
        g.attr_index = value & 0x1F;
      } else if (g.attr_index < g.attr.size()) {
        g.attr[g.attr_index] = value;
      }
      g.attr_flip_data = !g.attr_flip_data;
      return;
    case 0x3C2:
      g.misc_output = value;
      return;
    case 0x3C4:
      g.seq_index = value;
      return;
    case 0x3C5:
      if (g.seq_index < g.seq.size()) g.seq[g.seq_index] = value;
      return;
    case 0x3C6:
      g.dac_mask = value;
      return;
    case 0x3C7:
      g.dac_read = value * 3;
      return;
    case 0x3C8:
      g.dac_write = value * 3;
      return;
    case 0x3C9:
      g.dac[g.dac_write] = value & 0x3F;
      g.dac_write = (g.dac_write + 1) % 768;
      return;
    case 0x3D4:
      g.crtc_index = value;
      return;
    case 0x3D5:
      if (g.crtc_index >= g.crtc.size()) return;
      if (g.crtc_index <= 7 && (g.crtc[0x11] & 0x80)) {
        if (g.crtc_index == 7) g.crtc[7] = static_cast<std::uint8_t>((g.crtc[7] & ~0x10) | (value & 0x10));
        return;
      }
      g.crtc[g.crtc_index] = value;
      return;
    default:
      return;
  }
}

std::uint8_t port_in(std::uint16_t port) {
  switch (port) {
    case 0x3C1:
      return g.attr_index < g.attr.size() ? g.attr[g.attr_index] : 0;
    case 0x3C5:
      return g.seq_index < g.seq.size() ? g.seq[g.seq_index] : 0;
    case 0x3C6:
      return g.dac_mask;
    case 0x3C8:
      return static_cast<std::uint8_t>(g.dac_write / 3);
    case 0x3C9: {
      const std::uint8_t v = g.dac[g.dac_read];
      g.dac_read = (g.dac_read + 1) % 768;
      return v;
    }
    case 0x3CC:
      return g.misc_output;
    case 0x3D5:
      return g.crtc_index < g.crtc.size() ? g.crtc[g.crtc_index] : 0;
    case 0x3DA: {
      // Reading the status resets the attribute flip-flop. A loop that keeps
      // finding the same status is idle: let time run to the next change.
      g.attr_flip_data = false;
      machine::service();
      const Nanos t = machine::now();
      const std::uint8_t status = input_status_at(t);
      if (status == g.last_status && ++g.same_status_reads >= 4) {
        g.same_status_reads = 0;
        const Nanos h = next_status_time(t, kStatusDisplayDisabled, (status & kStatusDisplayDisabled) == 0);
        const Nanos v = next_status_time(t, kStatusVerticalRetrace, (status & kStatusVerticalRetrace) == 0);
        machine::wait_until(std::min(h, v));
      } else if (status != g.last_status) {
        g.same_status_reads = 0;
      }
      g.last_status = status;
      return status;
    }
    default:
      return 0xFF;
  }
}

host::TextDump text_dump() {
  host::TextDump dump;
  if (g.mode != kModeText || g.vesa) return dump;
  dump.chars.resize(80 * 25);
  dump.attrs.resize(80 * 25);
  for (int i = 0; i < 80 * 25; ++i) {
    const std::size_t cell = (g.latched.start_address + static_cast<std::size_t>(i)) % (kTextMemoryBytes / 2);
    dump.chars[i] = g.text[cell * 2];
    dump.attrs[i] = g.text[cell * 2 + 1];
  }
  return dump;
}

std::uint64_t frame_count() { return g.latched.frame; }

const host::Frame* current_frame() { return g.latched.frame > 0 ? &g.frame : nullptr; }

}  // namespace video
