// The XMS driver: detection, free memory, allocation (0 KB too),
// reallocation with the contents kept, release, and moves between
// conventional memory and blocks, bounds-checked on every move.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/dos.h"
#include "platform/private/xms_device.h"
#include "platform/xms.h"
#include "support/headless.h"

namespace {

// Packs the function number into AH (the high byte of ax), runs the driver's entry point on the
// registers and returns them as the driver left them. The entry point must not be null, so only
// tests with a driver installed call this.
xms::Registers call(std::uint8_t function, std::uint16_t dx = 0, std::uint16_t bx = 0,
                    const std::uint8_t* ds_si = nullptr) {
  xms::Registers r;
  // For example, function 0x09 gives ax = 0x0900.
  r.ax = static_cast<std::uint16_t>(function << 8);
  r.dx = dx;
  r.bx = bx;
  r.ds_si = ds_si;
  xms::entry_point()(r);
  return r;
}

// The record's fields are little-endian: a 32-bit length at byte 0, the source handle at 4, the
// source offset at 6, the destination handle at 10 and the destination offset at 12. The cases
// below pair handle 0 with a conventional far address.
std::array<std::uint8_t, xms::kMoveBytes> move_record(std::uint32_t length, std::uint16_t src_handle,
                                                      std::uint32_t src, std::uint16_t dst_handle,
                                                      std::uint32_t dst) {
  std::array<std::uint8_t, xms::kMoveBytes> m{};
  auto put32 = [&](int at, std::uint32_t v) {
    // Byte at+i takes bits 8i to 8i+7, lowest first: a length of 1024 (0x400) is written as 00 04
    // 00 00.
    for (int i = 0; i < 4; ++i) m[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, length);
  m[4] = static_cast<std::uint8_t>(src_handle);
  m[5] = static_cast<std::uint8_t>(src_handle >> 8);
  put32(6, src);
  m[10] = static_cast<std::uint8_t>(dst_handle);
  m[11] = static_cast<std::uint8_t>(dst_handle >> 8);
  put32(12, dst);
  return m;
}

// Sets the driver's size in KB for one test and puts back 16384 when destroyed, so later tests
// again see that size.
struct XmsMachine {
  explicit XmsMachine(std::int32_t kb) { xms::set_kilobytes(kb); }
  ~XmsMachine() { xms::set_kilobytes(16384); }
  test::HeadlessMachine machine;
};

TEST(Xms, DetectionFollowsTheMachineSetting) {
  {
    // The inner scope destroys this machine before the second one is made.
    XmsMachine m(xms::kNoDriver);
    EXPECT_EQ(xms::installation_check(), 0x00);
    EXPECT_EQ(xms::entry_point(), nullptr);
  }
  XmsMachine m(16384);
  EXPECT_EQ(xms::installation_check(), 0x80);
  ASSERT_NE(xms::entry_point(), nullptr);
  EXPECT_EQ(call(0x08).dx, 16384);
}

TEST(Xms, AllocateReallocateAndReleaseCountAgainstFreeMemory) {
  XmsMachine m(300);
  // A 0 KB block gets a handle of its own and leaves free memory at 300 KB.
  const xms::Registers empty = call(0x09, 0);
  ASSERT_EQ(empty.ax, 1) << "a block of 0 KB";
  EXPECT_EQ(xms::block_size(empty.dx), 0u);
  EXPECT_EQ(call(0x08).dx, 300);

  const xms::Registers big = call(0x09, 157);
  ASSERT_EQ(big.ax, 1);
  EXPECT_NE(big.dx, empty.dx);
  // 300 - 157 leaves 143 KB, so 144 KB is one too many and fails with kOutOfMemory in the low byte
  // of bx.
  EXPECT_EQ(call(0x08).dx, 143);
  const xms::Registers too_big = call(0x09, 144);
  EXPECT_EQ(too_big.ax, 0);
  EXPECT_EQ(too_big.bx & 0xFF, xms::kOutOfMemory);

  // Growing keeps what the block holds.
  xms::block_bytes(big.dx)[1000] = 0x5A;
  // Growing from 157 to 200 KB takes 43 KB more, so 143 - 43 = 100 KB stay free.
  EXPECT_EQ(call(0x0F, big.dx, 200).ax, 1);
  EXPECT_EQ(xms::block_size(big.dx), 200u * 1024);
  EXPECT_EQ(xms::block_bytes(big.dx)[1000], 0x5A);
  EXPECT_EQ(call(0x08).dx, 100);
  // 301 KB is more than the whole 300 KB machine holds.
  EXPECT_EQ(call(0x0F, big.dx, 301).ax, 0) << "more than the machine has";
  EXPECT_EQ(call(0x0F, empty.dx, 3).ax, 1) << "a 0 KB block grows";
  EXPECT_EQ(call(0x08).dx, 97);

  EXPECT_EQ(call(0x0A, big.dx).ax, 1);
  // Releasing the 200 KB block gives 97 + 200 = 297 KB; the 3 KB block is still held.
  EXPECT_EQ(call(0x08).dx, 297);
  EXPECT_EQ(call(0x0A, big.dx).ax, 0) << "released twice";
  EXPECT_EQ(call(0x0F, 0x7777, 1).bx & 0xFF, xms::kInvalidHandle);
}

TEST(Xms, MovesAreCheckedAgainstBothEnds) {
  XmsMachine m(1024);
  // 64 units of 16 bytes give 1,024 bytes.
  std::uint8_t* buffer = dos::allocate(64);  // 1,024 bytes of conventional memory
  ASSERT_NE(buffer, nullptr);
  const std::uint32_t far = dos::far_address(buffer);
  ASSERT_NE(far, 0u);
  // Every byte inside the allocation has a far address, and one byte past its end has none.
  EXPECT_EQ(dos::far_address(buffer + 1023), far + 1023);
  EXPECT_EQ(dos::far_address(buffer + 1024), 0u) << "past the block";
  const std::uint16_t h = call(0x09, 2).dx;  // 2,048 bytes
  // i * 7 is cut to a byte, so buffer[5] holds 35.
  for (int i = 0; i < 1024; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);

  struct Case {
    const char* what;
    std::uint32_t length;
    std::uint16_t src_handle;
    std::uint32_t src;
    std::uint16_t dst_handle;
    std::uint32_t dst;
    std::uint8_t error;  // 0: the move succeeds
  };
  // The cases run in order, and successful moves change what later cases read. The first copies
  // the buffer into block bytes 1024..2047. The second copies block bytes 2046..2047 to buffer
  // offsets 10..11. A move of 0 bytes ending exactly at 2048 passes. A move to 2047 + 2 and one
  // from 2046 + 4 both run past 2048 and fail.
  const Case cases[] = {
      {"conventional to the block's end", 1024, 0, far, h, 1024, 0},
      {"block back to conventional", 2, h, 2046, 0, far + 10, 0},
      {"a move of nothing", 0, 0, far, h, 2048, 0},
      {"odd length", 3, 0, far, h, 0, xms::kInvalidLength},
      {"one byte past the block", 2, 0, far, h, 2047, xms::kInvalidDestinationOffset},
      {"reading past the block", 4, h, 2046, 0, far, xms::kInvalidSourceOffset},
      {"past the conventional block", 2, 0, far + 1023, h, 0, xms::kInvalidSourceOffset},
      {"conventional memory nobody has", 2, 0, 0x00400000, h, 0, xms::kInvalidSourceOffset},
      {"unknown source handle", 2, 0x4444, 0, h, 0, xms::kInvalidSourceHandle},
      {"unknown destination handle", 2, h, 0, 0x4444, 0, xms::kInvalidDestinationHandle},
  };
  for (const Case& c : cases) {
    // Snapshots of both memories, so a failed case can be shown to have written nothing.
    std::vector<std::uint8_t> before(xms::block_bytes(h), xms::block_bytes(h) + 2048);
    std::vector<std::uint8_t> conventional(buffer, buffer + 1024);
    const auto record = move_record(c.length, c.src_handle, c.src, c.dst_handle, c.dst);
    const xms::Registers r = call(0x0B, 0, 0, record.data());
    EXPECT_EQ(r.ax, c.error == 0 ? 1 : 0) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(r.bx & 0xFF, c.error) << c.what;
      EXPECT_TRUE(std::memcmp(before.data(), xms::block_bytes(h), 2048) == 0) << c.what << ": block changed";
      EXPECT_TRUE(std::memcmp(conventional.data(), buffer, 1024) == 0) << c.what << ": buffer changed";
    }
  }
  // Block byte 1029 came from buffer[5], which is 35, by the first case.
  EXPECT_EQ(xms::block_bytes(h)[1024 + 5], static_cast<std::uint8_t>(35));
  EXPECT_EQ(buffer[10], xms::block_bytes(h)[2046]);
  EXPECT_EQ(buffer[11], xms::block_bytes(h)[2047]);
  dos::release(buffer);
}

}  // namespace
