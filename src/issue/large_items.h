// Items larger than the work buffer: one 157 KB block of extended memory,
// reserved at start-up for the whole run, takes a large item descrambled
// chunk by chunk, and the viewer and the printer fetch from it.
#pragma once

#include <cstdint>

namespace issue {

inline constexpr std::uint16_t kLargeBlockKilobytes = 157;
inline constexpr std::int32_t kLargeBlockBytes = kLargeBlockKilobytes * 1024;  // 160,768
inline constexpr std::int32_t kChunkBytes = 64000;

// The block's handle; 0 until the reservation succeeds.
extern std::uint16_t large_block;

// Sets the handle to 0 and installs the exit procedure that frees the block.
void prepare_large_block();

// Start-up (in text mode): without an XMS driver, or with 156 KB or less free, sets the
// exit message ("This program requires XMS." or "This program requires "
// n "k more XMS.") and ends with exit code 1.
void reserve_large_block();

// Reads `size` bytes (64,000 < size <= 160,768) from the issue file's
// current position, descrambles them and moves them into the block chunk
// by chunk through the work buffer, which holds the item's first 64,000
// bytes afterwards. A failed read ends the program with exit code 0.
void load_large_item(std::int32_t size);

// Moves `count` bytes of the block from `source` into the work buffer
// (at its start), the count made even. What lies beyond the block is not
// moved; the work buffer is cleared there instead.
void fetch_large_item(std::int32_t source, std::int32_t count);

// One byte of the block, moved (with its neighbour) into the work buffer
// beyond its first 64,000 bytes.
std::uint8_t large_item_byte(std::int32_t offset);

}  // namespace issue
