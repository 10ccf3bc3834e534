/*
 * Wraps the XMS driver's far entry point. Each operation puts the function number in AH and its
 * arguments in DX, BX or DS:SI, then reads the result registers back. get_driver_entry must run
 * before any call reaches the driver.
 */
#include "issue/extended_memory.h"

#include <array>

#include "platform/dos.h"
#include "platform/xms.h"

namespace issue {
namespace {

xms::Entry g_entry = nullptr;

xms::Registers call(std::uint8_t function, std::uint16_t dx = 0, std::uint16_t bx = 0,
                    const std::uint8_t* ds_si = nullptr) {
  xms::Registers r;
  r.ax = static_cast<std::uint16_t>(function << 8);
  r.bx = bx;
  r.dx = dx;
  r.ds_si = ds_si;
  // Without an entry the registers come back as they were built: allocate_extended then sees AX
  // 0900h, not 1, and returns 0.
  if (g_entry != nullptr) g_entry(r);
  return r;
}

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

bool xms_present() { return xms::installation_check() == 0x80; }

void get_driver_entry() { g_entry = xms::entry_point(); }

std::uint16_t free_extended_memory() { return g_entry != nullptr ? call(0x08).dx : 0; }

std::uint16_t allocate_extended(std::uint16_t kilobytes) {
  const xms::Registers r = call(0x09, kilobytes);
  return r.ax == 1 ? r.dx : 0;
}

// The handle goes in DX and the new size in BX.
void reallocate_extended(std::uint16_t handle, std::uint16_t kilobytes) { call(0x0F, handle, kilobytes); }

void release_extended(std::uint16_t handle) { call(0x0A, handle); }

void move_extended(const MoveRecord& move) {
  std::array<std::uint8_t, xms::kMoveBytes> bytes{};
  // Little-endian fields at offsets 0, 4, 6, 10 and 12, the layout function 0Bh reads.
  put32(&bytes[0], move.length);
  put16(&bytes[4], move.source_handle);
  put32(&bytes[6], move.source_offset);
  put16(&bytes[10], move.destination_handle);
  put32(&bytes[12], move.destination_offset);
  call(0x0B, 0, 0, bytes.data());
}

std::uint32_t conventional_address(const void* p) { return dos::far_address(p); }

}  // namespace issue
