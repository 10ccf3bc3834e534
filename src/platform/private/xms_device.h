// The XMS driver's machine setting and a look at its blocks for the tests.
#pragma once

#include <cstdint>

namespace xms {

// How much extended memory the machine has, in kilobytes (default 16,384);
// kNoDriver leaves the driver out. Kept across resets.
inline constexpr std::int32_t kNoDriver = -1;
void set_kilobytes(std::int32_t kilobytes);

void reset();

// The bytes of a block (null for an unknown handle) and its size in bytes.
std::uint8_t* block_bytes(std::uint16_t handle);
std::uint32_t block_size(std::uint16_t handle);
// Handles in use.
int handles_in_use();

}  // namespace xms
