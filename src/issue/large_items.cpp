/*
 * Holds one XMS block for the whole run. prepare_large_block sets up its release at exit, and
 * reserve_large_block then allocates it at start-up. load_large_item fills it from the issue file
 * through the work buffer, and the fetch functions copy ranges or single bytes back. All of this
 * traffic passes through the work buffer's conventional address.
 */
#include "issue/large_items.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "format/issue_format.h"
#include "issue/container.h"
#include "issue/extended_memory.h"
#include "issue/program_end.h"
#include "platform/dos.h"

namespace issue {

std::uint16_t large_block = 0;

namespace {

void release_large_block() {
  if (large_block != 0) release_extended(large_block);
  large_block = 0;
}

[[noreturn]] void requires_more(const std::string& message) {
  exit_message = message;
  dos::terminate(1);
}

}  // namespace

void prepare_large_block() {
  large_block = 0;
  dos::add_exit_procedure(&release_large_block);
}

void reserve_large_block() {
  if (!xms_present()) requires_more("This program requires XMS.");
  get_driver_entry();
  const int free = free_extended_memory();
  if (free > kLargeBlockKilobytes - 1) {
    large_block = allocate_extended(kLargeBlockKilobytes);
    if (large_block != 0) return;
  }
  std::string message = "This program requires ";
  // The shortfall in kilobytes: 100 free gives 57; when enough was free but the allocation failed,
  // it is at least 1.
  message += std::to_string(std::max(1, kLargeBlockKilobytes - free));
  message += "k more XMS.";
  requires_more(message);
}

void load_large_item(std::int32_t size) {
  std::uint32_t destination = 0;
  std::int32_t remaining = size;
  const std::uint32_t work = conventional_address(work_buffer);
  while (remaining > 0) {
    std::int32_t chunk = std::min(remaining, kChunkBytes);
    if (!dos::read(issue_file, work_buffer, static_cast<std::uint16_t>(chunk))) read_failed();
    descramble(work_buffer, static_cast<std::uint16_t>(chunk));
    const std::int32_t read = chunk;
    // Only the last chunk can be odd, so rounding it up keeps every destination even: 100,001
    // bytes move as 64,000 and then 36,002.
    if (chunk % 2 != 0) ++chunk;  // the byte after it goes along
    move_extended({static_cast<std::uint32_t>(chunk), 0, work, large_block, destination});
    destination += static_cast<std::uint32_t>(chunk);
    remaining -= read;
  }
  // Brings the first 64,000 bytes back, so the work buffer starts with the item.
  move_extended({static_cast<std::uint32_t>(kChunkBytes), large_block, 0, 0, work});
}

void fetch_large_item(std::int32_t source, std::int32_t count) {
  if (count % 2 != 0) ++count;
  // A source of 160,000 with a count of 1,000 moves 768 bytes and zeroes the other 232.
  std::int32_t inside = source < 0 || source >= kLargeBlockBytes ? 0 : std::min(count, kLargeBlockBytes - source);
  inside &= ~1;
  if (inside > 0) {
    move_extended({static_cast<std::uint32_t>(inside), large_block, static_cast<std::uint32_t>(source), 0,
                   conventional_address(work_buffer)});
  }
  if (inside < count) std::memset(work_buffer + inside, 0, static_cast<std::size_t>(count - inside));
}

std::uint8_t large_item_byte(std::int32_t offset) {
  // Lies beyond the first 64,000 bytes, so a page fetched to the start of the buffer stays intact.
  std::uint8_t* spare = work_buffer + kChunkBytes;
  spare[0] = spare[1] = 0;
  const std::int32_t even = offset & ~1;
  if (even >= 0 && even + 2 <= kLargeBlockBytes) {
    move_extended({2, large_block, static_cast<std::uint32_t>(even), 0, conventional_address(spare)});
  }
  return spare[offset - even];
}

}  // namespace issue
