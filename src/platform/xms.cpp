// The emulated XMS driver. Blocks are host vectors; the driver counts free
// memory as the machine's total less what the blocks hold, so any block
// that fits the total can be had (no fragmentation).
#include "platform/xms.h"
#include "platform/private/xms_device.h"

#include <cstring>
#include <map>
#include <vector>

#include "platform/dos.h"
#include "platform/private/dos_process.h"
#include "platform/private/machine_wiring.h"

namespace xms {
namespace {

// Allocation (09h) fails with kOutOfHandles once this many blocks exist.
constexpr int kMaxHandles = 64;

// Each block's size is a whole number of kilobytes, because allocate and reallocate size it as a
// KB count times 1024; used_kilobytes relies on that.
struct State {
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;  // handle -> bytes (whole KB)
  std::uint16_t next_handle = 1;
};
State g;
// The total memory; set_kilobytes changes it and reset leaves it alone. While it equals kNoDriver,
// installation_check answers 00h and entry_point answers null.
std::int32_t g_kilobytes = 16384;

std::uint32_t used_kilobytes() {
  std::uint32_t used = 0;
  for (const auto& [handle, bytes] : g.blocks) used += static_cast<std::uint32_t>(bytes.size() / 1024);
  return used;
}

// Free is the total less the KB held by blocks, floored at 0 so a total lowered below usage cannot
// wrap. For example, a total of 16384 with blocks of 1000 and 384 KB leaves 15000.
std::uint32_t free_kilobytes() {
  const std::uint32_t total = g_kilobytes > 0 ? static_cast<std::uint32_t>(g_kilobytes) : 0;
  const std::uint32_t used = used_kilobytes();
  return total > used ? total - used : 0;
}

void succeed(Registers& r) { r.ax = 1; }
// BH keeps its value and only BL takes the error code.
void fail(Registers& r, std::uint8_t code) {
  r.ax = 0;
  r.bx = static_cast<std::uint16_t>((r.bx & 0xFF00) | code);
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Where `length` bytes at (handle, offset) lie, or null when they leave
// their block (or conventional memory's).
std::uint8_t* locate(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, bool* bad_handle) {
  *bad_handle = false;
  // For handle 0 the offset is a segment:offset pair, turned into a linear address and checked by
  // DOS against one memory block.
  if (handle == 0) return dos::conventional_memory(dos::linear_address(offset), length);
  const auto it = g.blocks.find(handle);
  if (it == g.blocks.end()) {
    *bad_handle = true;
    return nullptr;
  }
  // The sum is taken in 64 bits so that a huge offset cannot wrap past the block size. For
  // example, offset FFFFFFF0h with length 20h gives 100000010h here, not 10h.
  if (static_cast<std::uint64_t>(offset) + length > it->second.size()) return nullptr;
  // An empty vector's data() may be null, which callers would read as a failure. This byte stands
  // in for it so that a 0-byte move into an empty block succeeds.
  static std::uint8_t nothing;  // where a move of 0 bytes into an empty block points
  return it->second.empty() ? &nothing : it->second.data() + offset;
}

void move(Registers& r) {
  if (r.ds_si == nullptr) return fail(r, kInvalidLength);
  const std::uint8_t* m = r.ds_si;
  const std::uint32_t length = le32(m);
  // The length is checked before either handle.
  if (length % 2 != 0) return fail(r, kInvalidLength);
  bool bad = false;
  // The structure holds the length at byte 0, the source handle at 4, the source offset at 6, the
  // destination handle at 10 and the destination offset at 12.
  const std::uint8_t* from = locate(le16(m + 4), le32(m + 6), length, &bad);
  if (from == nullptr) return fail(r, bad ? kInvalidSourceHandle : kInvalidSourceOffset);
  std::uint8_t* to = locate(le16(m + 10), le32(m + 12), length, &bad);
  if (to == nullptr) return fail(r, bad ? kInvalidDestinationHandle : kInvalidDestinationOffset);
  // memmove, because the source and destination may overlap within one block.
  if (length > 0) std::memmove(to, from, length);
  succeed(r);
}

void driver(Registers& r) {
  machine::service();
  machine::note_activity();
  switch (r.ax >> 8) {
    case 0x08: {
      const std::uint32_t free = free_kilobytes();
      // With no fragmentation, the largest free block equals the total free, capped to 16 bits.
      r.ax = static_cast<std::uint16_t>(free > 0xFFFF ? 0xFFFF : free);
      r.dx = r.ax;
      r.bx = static_cast<std::uint16_t>(r.bx & 0xFF00);
      return;
    }
    case 0x09:
      if (g.blocks.size() >= kMaxHandles) return fail(r, kOutOfHandles);
      if (r.dx > free_kilobytes()) return fail(r, kOutOfMemory);
      while (g.blocks.contains(g.next_handle) || g.next_handle == 0) ++g.next_handle;
      g.blocks[g.next_handle].assign(static_cast<std::size_t>(r.dx) * 1024, 0);
      r.dx = g.next_handle++;
      return succeed(r);
    case 0x0A:
      if (g.blocks.erase(r.dx) == 0) return fail(r, kInvalidHandle);
      return succeed(r);
    case 0x0B:
      return move(r);
    case 0x0F: {
      const auto it = g.blocks.find(r.dx);
      if (it == g.blocks.end()) return fail(r, kInvalidHandle);
      const std::uint32_t now = static_cast<std::uint32_t>(it->second.size() / 1024);
      // Only growth needs free memory. For example, growing 100 KB to 150 KB needs 50 KB free;
      // shrinking always succeeds.
      if (r.bx > now && r.bx - now > free_kilobytes()) return fail(r, kOutOfMemory);
      // The existing bytes are kept and any added bytes are zero.
      it->second.resize(static_cast<std::size_t>(r.bx) * 1024, 0);
      return succeed(r);
    }
    default:
      return fail(r, kNotImplemented);
  }
}

}  // namespace

std::uint8_t installation_check() {
  machine::service();
  return g_kilobytes == kNoDriver ? 0x00 : 0x80;
}

Entry entry_point() {
  machine::service();
  return g_kilobytes == kNoDriver ? nullptr : &driver;
}

void set_kilobytes(std::int32_t kilobytes) { g_kilobytes = kilobytes; }

void reset() { g = State{}; }

std::uint8_t* block_bytes(std::uint16_t handle) {
  const auto it = g.blocks.find(handle);
  return it == g.blocks.end() ? nullptr : it->second.data();
}

std::uint32_t block_size(std::uint16_t handle) {
  const auto it = g.blocks.find(handle);
  return it == g.blocks.end() ? 0 : static_cast<std::uint32_t>(it->second.size());
}

int handles_in_use() { return static_cast<int>(g.blocks.size()); }

}  // namespace xms
