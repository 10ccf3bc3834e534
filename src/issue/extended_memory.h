// The program's extended-memory operations through the XMS driver: the
// large-article block, the sample bank and the Sound Blaster's fetches all
// go through them. The driver's result codes are not examined: a move that
// the driver refuses leaves its destination as it was.
#pragma once

#include <cstdint>

namespace issue {

// The XMS move structure, as function 0Bh takes it. Handle 0 is
// conventional memory; its offset is then a segment:offset address
// (conventional_address).
struct MoveRecord {
  std::uint32_t length = 0;  // even
  std::uint16_t source_handle = 0;
  std::uint32_t source_offset = 0;
  std::uint16_t destination_handle = 0;
  std::uint32_t destination_offset = 0;
};

// INT 2Fh 4300h: a driver is installed.
bool xms_present();
// INT 2Fh 4310h: takes the driver's entry point for the calls below.
void get_driver_entry();
// Function 08h: the total free extended memory in kilobytes (0 before
// get_driver_entry).
std::uint16_t free_extended_memory();
// Function 09h: a block of `kilobytes` (0 allowed); its handle, 0 on failure.
std::uint16_t allocate_extended(std::uint16_t kilobytes);
// Function 0Fh.
void reallocate_extended(std::uint16_t handle, std::uint16_t kilobytes);
// Function 0Ah.
void release_extended(std::uint16_t handle);
// Function 0Bh.
void move_extended(const MoveRecord& move);

// The segment:offset address of a byte of a DOS memory block, for a move
// record's conventional side.
std::uint32_t conventional_address(const void* p);

}  // namespace issue
