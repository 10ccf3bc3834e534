// The VGA and its BIOS: memory, registers, BIOS video services, VESA.
//
// What the program can do to a VGA, as it does it on DOS: write text memory
// at B800h and graphics memory at A000h directly, program the DAC, CRT
// controller, sequencer and attribute controller through ports (see
// machine::outp), and call the video BIOS (INT 10h) and VESA BIOS (4Fxxh).
// The monitor side (timing and frame composition) lives in video_timing.h
// and video_render.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace video {

inline constexpr std::size_t kTextMemoryBytes = 32768;  // B800:0000..7FFF
inline constexpr std::size_t kWindowBytes = 65536;      // A000:0000..FFFF

enum Mode : std::uint8_t {
  kModeText = 0x03,      // 80 x 25 colour text, 720 x 400
  kModeGraphics = 0x13,  // 320 x 200, 256 colours
};
inline constexpr std::uint16_t kVesaMode640x480 = 0x101;

// Text memory at B800h: 80 cells of (character, attribute) a line.
std::uint8_t* text_memory();

// The 64 KB at A000h: the whole screen in mode 13h, the current 64 KB window
// of mode 101h. Re-read it after a VESA window change.
std::uint8_t* graphics_window();

// A byte store to A000h:offset in the planar (chain-4 off) modes: the byte
// goes to every plane enabled in the sequencer map mask (register 02h).
void store_planar(std::uint16_t offset, std::uint8_t value);
std::uint8_t plane_byte(int plane, std::uint16_t offset);

// --- Video BIOS (INT 10h) ---
void set_mode(std::uint8_t mode);                  // AH=00h
void set_cursor_shape(std::uint16_t cx);           // AH=01h: CH start (bit 5 hides), CL end
void set_cursor_position(int row, int column);     // AH=02h, page 0, 0-based
void teletype(std::uint8_t ch, std::uint8_t colour);  // AH=0Eh, colour used in graphics modes

struct DisplayCombination {
  std::uint8_t al = 0;  // 1Ah when the function is supported
  std::uint8_t bl = 0;  // active display code: 08h = VGA with colour monitor
  std::uint8_t bh = 0;  // alternate display code
};
DisplayCombination read_display_combination();  // AX=1A00h

// AX=1110h: loads `count` glyphs of `bytes_per_glyph` rows from `glyphs`
// into character-generator block `block`, starting at code `first`.
void load_user_font(const std::uint8_t* glyphs, std::uint8_t bytes_per_glyph,
                    std::uint8_t block, std::uint16_t count, std::uint16_t first);

// --- VESA BIOS ---
// Each returns AX: 004Fh on success.
// 4F00h fills a 256-byte information block. Its video mode list pointer (the
// far pointer at byte 14) has segment 0 and offset 22h: the list stands in
// the block itself, at byte 22h, as VBE 2 allows.
std::uint16_t vesa_controller_info(std::span<std::uint8_t, 256> block);
std::uint16_t vesa_set_mode(std::uint16_t mode);                       // 4F02h
std::uint16_t vesa_set_window(std::uint8_t window, std::uint16_t position);  // 4F05h

}  // namespace video
