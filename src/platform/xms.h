// The XMS driver: extended memory in numbered blocks (handles), reached
// through INT 2Fh and far calls to the driver's entry point.
//
// INT 2Fh AX = 4300h answers AL = 80h when a driver is installed; AX = 4310h
// gives its entry point. A call through the entry point takes the function
// in AH and its arguments in the other registers, and answers AX = 1 on
// success or AX = 0 with an error code in BL. The functions the driver
// knows:
//   08h  query free memory: AX = largest free block, DX = total free (KB)
//   09h  allocate DX kilobytes (0 is allowed): DX = handle
//   0Ah  free handle DX
//   0Bh  move: DS:SI points to the 16-byte move structure
//   0Fh  reallocate handle DX to BX kilobytes (contents kept)
// A move copies an even number of bytes between conventional memory (handle
// 0, the offset a segment:offset address that must lie inside one DOS
// memory block) and blocks (handle and byte offset). A move that would read
// or write outside its block, or of an odd length, is refused and leaves the
// destination as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xms {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t dx = 0;
  const std::uint8_t* ds_si = nullptr;  // the move structure (function 0Bh)
};

// The driver's entry point: a far call that works on the registers.
using Entry = void (*)(Registers&);

// INT 2Fh with AX = 4300h: the AL the multiplex interrupt answers.
std::uint8_t installation_check();
// INT 2Fh with AX = 4310h: ES:BX, the driver's entry point; null when no
// driver is installed.
Entry entry_point();

// The move structure of function 0Bh as it lies in memory.
inline constexpr std::size_t kMoveBytes = 16;

// Error codes in BL.
inline constexpr std::uint8_t kNotImplemented = 0x80;
inline constexpr std::uint8_t kOutOfMemory = 0xA0;
inline constexpr std::uint8_t kOutOfHandles = 0xA1;
inline constexpr std::uint8_t kInvalidHandle = 0xA2;
inline constexpr std::uint8_t kInvalidSourceHandle = 0xA3;
inline constexpr std::uint8_t kInvalidSourceOffset = 0xA4;
inline constexpr std::uint8_t kInvalidDestinationHandle = 0xA5;
inline constexpr std::uint8_t kInvalidDestinationOffset = 0xA6;
inline constexpr std::uint8_t kInvalidLength = 0xA7;

}  // namespace xms
