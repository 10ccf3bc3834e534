// The emulated DOS: files on the host file system with DOS error codes,
// process facts, conventional memory and the exit chain.
//
// Memory blocks lie in the emulated conventional memory: each has a segment
// in the DOS arena (first fit below A000h, the arena as large as the free
// memory the machine is set up with), so that the program can hand their
// real-mode addresses to the XMS driver and the DMA controller. The bytes
// themselves are one host allocation per block, so that a tool such as
// AddressSanitizer still sees an overrun of any one block.
#include "platform/dos.h"
#include "platform/private/dos_process.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>

#include "host/files.h"
#include "codepage/cp437.h"
#include "platform/private/devices.h"
#include "platform/private/machine_wiring.h"
#include "platform/private/printer_device.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace dos {
namespace {

// All emulated DOS state lives in one object so that reset() can replace it in a single
// assignment.
struct State {
  // Code of the last failed call, kept until io_result() reads it.
  int io_result = 0;
  ProcessInfo process;
  struct Block {
    std::uint32_t paragraphs = 0;
    std::uint32_t segment = 0;
  };
  // blocks (keyed by host pointer) and by_segment (keyed by segment) describe the same blocks and
  // are updated together by allocate and release. Segment order serves first_fit and
  // conventional_memory, and pointer order serves far_address.
  std::map<std::uint8_t*, Block> blocks;
  std::map<std::uint32_t, std::uint8_t*> by_segment;
  std::uint32_t used_paragraphs = 0;
  std::vector<ExitProcedure> exit_chain;
};
State g;

// Returns false so that callers can write `return fail(code)`.
bool fail(int code) {
  g.io_result = code;
  return false;
}

// Host errno (negative) to a DOS error code.
int dos_error(int negative_errno, int fallback) {
  using host::files::Errno;
  const int e = -negative_errno;
  if (e == Errno::no_entry()) return kErrFileNotFound;
  if (e == Errno::not_dir()) return kErrPathNotFound;
  if (e == Errno::access() || e == Errno::permission() || e == Errno::busy_text() || e == Errno::read_only_fs())
    return kErrAccessDenied;
  if (e == Errno::bad_fd()) return kErrInvalidHandle;
  if (e == Errno::too_many_files()) return kErrTooManyFiles;
  return fallback;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters are changed; all other bytes are left as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace

void reset() {
  const ProcessInfo process = g.process;
  // The process facts survive the reset; files, memory blocks, the exit chain and the pending
  // error are dropped.
  g = State{};
  g.process = process;
}

void set_process_info(ProcessInfo info) { g.process = std::move(info); }

int io_result() {
  const int r = g.io_result;
  g.io_result = 0;
  return r;
}

bool open(File& file, std::string_view path, Access access) {
  machine::note_activity();
  // Device names are matched after upper-casing. The printer opens no host file, takes handle 4
  // and has only kDeviceBit set, so it starts in cooked mode.
  if (const std::string name = upper(path); name == "LPT1" || name == "LPT1:" || name == "PRN" || name == "PRN:") {
    file = File{};
    file.handle = 4;  // the printer's standard handle
    file.writable = access != Access::kRead;
    file.printer = true;
    file.device_info = kDeviceBit;
    return true;
  }
  using host::files::OpenMode;
  const std::string p(path);
  const OpenMode mode = access == Access::kRead    ? OpenMode::kRead
                        : access == Access::kWrite ? OpenMode::kWrite
                                                   : OpenMode::kReadWrite;
  int fd = host::files::open(p, mode);
  bool writable = access != Access::kRead;
  if (fd == -host::files::Errno::busy_text() && access == Access::kReadWrite) {
    // A running executable cannot be written on this host: read it as DOS
    // would, and let writes fail with "access denied".
    fd = host::files::open(p, OpenMode::kRead);
    writable = false;
  }
  // On failure `file` keeps whatever it held before the call.
  if (fd < 0) return fail(dos_error(fd, kErrFileNotFound));
  file.handle = fd;
  file.writable = writable;
  return true;
}

bool create(File& file, std::string_view path) {
  machine::note_activity();
  const int fd = host::files::open(std::string(path), host::files::OpenMode::kCreate);
  if (fd < 0) return fail(dos_error(fd, kErrAccessDenied));
  file.handle = fd;
  file.writable = true;
  return true;
}

bool seek(File& file, std::int32_t position) {
  machine::note_activity();
  if (file.handle < 0) return fail(kErrFileNotOpen);
  if (position < 0) return fail(kErrReadPastEnd);
  const int r = host::files::seek(file.handle, position);
  return r == 0 ? true : fail(dos_error(r, kErrInvalidHandle));
}

bool read(File& file, void* buffer, std::uint16_t count, std::uint16_t* done) {
  machine::service();
  machine::note_activity();
  // `done` is zeroed first, so a failed call reports 0 bytes.
  if (done != nullptr) *done = 0;
  if (file.handle < 0) return fail(kErrFileNotOpen);
  const long n = host::files::read(file.handle, buffer, count);
  if (n < 0) return fail(dos_error(static_cast<int>(n), kErrReadPastEnd));
  if (done != nullptr) {
    *done = static_cast<std::uint16_t>(n);
    return true;
  }
  // Without `done`, a short read fails: asking for 100 bytes and getting 60 gives error 100, with
  // the 60 bytes still in the buffer.
  return n == count ? true : fail(kErrReadPastEnd);
}

bool write(File& file, const void* buffer, std::uint16_t count, std::uint16_t* done) {
  machine::service();
  machine::note_activity();
  if (done != nullptr) *done = 0;
  if (file.handle < 0) return fail(kErrFileNotOpen);
  if (!file.writable) return fail(kErrAccessDenied);
  if (file.printer) {
    std::span bytes(static_cast<const std::uint8_t*>(buffer), count);
    if ((file.device_info & kRawBit) == 0) {
      // In cooked mode, output stops at the first 1Ah. For "AB", 1Ah, "C", two bytes are printed
      // and `done` is 2.
      bytes = bytes.first(static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0x1A) - bytes.begin()));
    }
    if (!printer::write(bytes)) return fail(kErrDeviceWrite);
    if (done != nullptr) *done = static_cast<std::uint16_t>(bytes.size());
    return true;
  }
  const long n = host::files::write(file.handle, buffer, count);
  if (n < 0) return fail(dos_error(static_cast<int>(n), kErrDiskWrite));
  if (done != nullptr) {
    *done = static_cast<std::uint16_t>(n);
    return true;
  }
  return n == count ? true : fail(kErrDiskWrite);
}

std::int32_t file_size(File& file) {
  machine::note_activity();
  if (file.handle < 0) {
    fail(kErrFileNotOpen);
    return -1;
  }
  const std::int64_t n = host::files::size(file.handle);
  if (n < 0) {
    fail(dos_error(static_cast<int>(n), kErrInvalidHandle));
    return -1;
  }
  // Sizes beyond the 32-bit range are capped at INT32_MAX.
  return static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX));
}

bool close(File& file) {
  machine::note_activity();
  if (file.handle < 0) return fail(kErrFileNotOpen);
  if (file.printer) {
    const bool ended = printer::end_job();
    // The printer File is reset whether or not the job was accepted.
    file = File{};
    return ended ? true : fail(kErrDeviceWrite);
  }
  const int r = host::files::close(file.handle);
  // The handle is dropped even when the host close fails.
  file.handle = -1;
  file.writable = false;
  return r == 0 ? true : fail(dos_error(r, kErrInvalidHandle));
}

bool commit(File& file) {
  machine::note_activity();
  if (file.handle < 0) return fail(kErrInvalidHandle);
  if (file.printer && !printer::end_job()) return fail(kErrDeviceWrite);
  return true;
}

bool ioctl_get_device_info(File& file, std::uint16_t& info) {
  if (file.handle < 0) return fail(kErrInvalidHandle);
  info = file.printer ? file.device_info : 0x0002;  // a file on drive C:
  return true;
}

bool ioctl_set_device_info(File& file, std::uint16_t info) {
  if (file.handle < 0) return fail(kErrInvalidHandle);
  if (!file.printer || (info & 0xFF00) != 0) return fail(kErrInvalidFunction);
  // kDeviceBit is OR-ed in, so the word keeps marking a device. For example, 0020h is stored as
  // 00A0h, which is raw mode.
  file.device_info = static_cast<std::uint16_t>(info | kDeviceBit);
  return true;
}

bool erase(std::string_view path) {
  machine::note_activity();
  const int r = host::files::remove(std::string(path));
  return r == 0 ? true : fail(dos_error(r, kErrFileNotFound));
}

bool set_attributes(std::string_view path, std::uint8_t attributes) {
  machine::note_activity();
  const int r = host::files::set_read_only(std::string(path), (attributes & 0x01) != 0);
  return r == 0 ? true : fail(dos_error(r, kErrFileNotFound));
}

bool make_directory(std::string_view path) {
  machine::note_activity();
  const int r = host::files::make_directory(std::string(path));
  return r == 0 ? true : fail(dos_error(r, kErrPathNotFound));
}

bool replace_bytes(std::string_view path, std::int32_t position, const void* bytes, std::uint16_t count) {
  machine::service();
  machine::note_activity();
  if (position < 0) return fail(kErrReadPastEnd);
  const int r = host::files::replace_range(std::string(path), position, bytes, count);
  return r == 0 ? true : fail(dos_error(r, kErrDiskWrite));
}

bool exec(const void* image, std::uint16_t size) {
  machine::service();
  machine::note_activity();
  host::Host& host = machine::current_host();
  std::string why_not;
  const host::child::Start started =
      host.start_child(std::span(static_cast<const std::uint8_t*>(image), size), &why_not);
  if (started != host::child::Start::kStarted) {
    host.console_error(why_not + "\n");
    // Maps the start failure to a DOS code: no runner gives 2, no folder gives 5, and any other
    // failure gives 11.
    return fail(started == host::child::Start::kNoRunner   ? kErrFileNotFound
                : started == host::child::Start::kNoFolder ? kErrAccessDenied
                                                           : kErrBadFormat);
  }
  host::child::End end;
  while (!host.child_ended(&end)) machine::wait_for_interrupt();
  if (!end.note.empty()) host.console_error(end.note + "\n");
  // What the child left on the screen: its video mode, as far as this
  // machine can show it, and the BIOS byte as the child left it.
  const int mode = end.video_mode & 0x7F;
  if (end.video_mode >= 0 && mode != machine::bios_data()[0x49]) {
    video::set_mode(static_cast<std::uint8_t>(mode));
    machine::bios_data()[0x49] = static_cast<std::uint8_t>(mode);
  }
  machine::note_activity();
  return true;
}

bool exists(std::string_view path) {
  machine::note_activity();
  return host::files::exists(std::string(path));
}

bool directory_writable(std::string_view path) {
  machine::note_activity();
  return host::files::directory_writable(std::string(path));
}

bool replace_file(std::string_view path, const void* bytes, std::uint16_t count) {
  machine::service();
  machine::note_activity();
  const int r = host::files::replace_contents(std::string(path), bytes, count);
  return r == 0 ? true : fail(dos_error(r, kErrDiskWrite));
}

std::string documents_directory() {
  machine::note_activity();
  return host::files::documents_directory();
}

std::string program_path() { return g.process.program_path; }

const std::vector<std::string>& command_line() { return g.process.arguments; }

std::string get_env(std::string_view name) {
  const std::string wanted = upper(name);
  for (const auto& [key, value] : g.process.environment) {
    // Names are compared case-insensitively. A missing variable and an empty value both give an
    // empty string.
    if (upper(key) == wanted) return value;
  }
  return {};
}

namespace {

constexpr std::uint32_t kArenaEnd = 0xA000;  // the segment where video memory starts

std::uint32_t arena_start() {
  // One kilobyte is 64 paragraphs, and the arena is capped at 9F00h paragraphs so it never starts
  // below segment 100h. For example, 400 KB gives 6400h paragraphs and a start at segment 3C00h.
  const std::uint32_t size = std::min<std::uint32_t>(g.process.free_kilobytes * 64, kArenaEnd - 0x100);
  return kArenaEnd - size;
}

// The first hole of the arena that takes `paragraphs`, or 0.
std::uint32_t first_fit(std::uint32_t paragraphs) {
  std::uint32_t at = arena_start();
  for (const auto& [segment, block] : g.by_segment) {
    if (segment >= at + paragraphs) break;
    at = std::max(at, segment + g.blocks[block].paragraphs);
  }
  return at + paragraphs <= kArenaEnd ? at : 0;
}

}  // namespace

std::uint8_t* allocate(std::uint16_t paragraphs) {
  machine::note_activity();
  // This is a check of the total free count only; fragmentation can still make first_fit refuse
  // the request.
  if (paragraphs == 0 || paragraphs > free_paragraphs()) return nullptr;
  const std::uint32_t segment = first_fit(paragraphs);
  if (segment == 0) return nullptr;
  // The () zero-fills the block's bytes.
  auto* block = new std::uint8_t[static_cast<std::size_t>(paragraphs) * 16]();
  g.blocks[block] = {paragraphs, segment};
  g.by_segment[segment] = block;
  g.used_paragraphs += paragraphs;
  return block;
}

void release(std::uint8_t* block) {
  const auto it = g.blocks.find(block);
  // Pointers that are not blocks, nullptr included, are ignored.
  if (it == g.blocks.end()) return;
  g.used_paragraphs -= it->second.paragraphs;
  g.by_segment.erase(it->second.segment);
  g.blocks.erase(it);
  delete[] block;
}

std::uint32_t far_address(const void* p) {
  const auto* byte = static_cast<const std::uint8_t*>(p);
  // upper_bound followed by one step back finds the last block that starts at or below `p`. For
  // example, 20h bytes into the block at segment 3C00h gives 3C000020h.
  auto it = g.blocks.upper_bound(const_cast<std::uint8_t*>(byte));
  if (it == g.blocks.begin()) return 0;
  --it;
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(byte) - reinterpret_cast<std::uintptr_t>(it->first);
  if (offset >= it->second.paragraphs * 16 || offset > 0xFFFF) return 0;
  return (it->second.segment << 16) | static_cast<std::uint32_t>(offset);
}

std::uint8_t* conventional_memory(std::uint32_t linear, std::uint32_t length) {
  // Takes the last block whose segment is at or below linear / 16, then requires the whole range
  // to lie inside it. For example, linear 3C020h with length 16 maps 20h bytes into the block at
  // 3C00h.
  auto it = g.by_segment.upper_bound(linear >> 4);
  if (it == g.by_segment.begin()) return nullptr;
  --it;
  const auto& b = g.blocks[it->second];
  const std::uint64_t start = static_cast<std::uint64_t>(b.segment) * 16;
  const std::uint64_t end = start + static_cast<std::uint64_t>(b.paragraphs) * 16;
  if (linear < start || linear + static_cast<std::uint64_t>(length) > end) return nullptr;
  return it->second + (linear - start);
}

std::uint32_t free_paragraphs() {
  const std::uint32_t total = g.process.free_kilobytes * 64;
  // Returns 0 rather than wrapping if more paragraphs are in use than are free.
  return total > g.used_paragraphs ? total - g.used_paragraphs : 0;
}

Time get_time() {
  machine::service();
  machine::note_activity();
  // The BIOS tick count at 0040:006Ch is read as two 16-bit words, low word first.
  const std::uint32_t ticks = static_cast<std::uint32_t>(machine::bios_data_word(0x6C)) |
                              (static_cast<std::uint32_t>(machine::bios_data_word(0x6E)) << 16);
  // Hundredths of a second since midnight: ticks x 65,536 / 1,193,182 x 100.
  const std::uint64_t cs = static_cast<std::uint64_t>(ticks) * 65536 * 100 / 1193182;
  Time t;
  t.hour = static_cast<std::uint8_t>(cs / 360000 % 24);
  t.minute = static_cast<std::uint8_t>(cs / 6000 % 60);
  t.second = static_cast<std::uint8_t>(cs / 100 % 60);
  t.hundredths = static_cast<std::uint8_t>(cs % 100);
  return t;
}

void write_console(std::string_view text) {
  machine::note_activity();
  // Console text is converted from code page 437 to UTF-8 for the host.
  machine::current_host().console_write(cp437::console_to_utf8(text));
}

void write_error(std::string_view text) {
  machine::note_activity();
  machine::current_host().console_error(cp437::console_to_utf8(text));
}

void add_exit_procedure(ExitProcedure procedure) { g.exit_chain.push_back(procedure); }

void run_exit_procedures() {
  // Each procedure is taken off the chain before it runs, so one that ends
  // the program again goes on with the rest, as the DOS runtime does.
  while (!g.exit_chain.empty()) {
    const ExitProcedure procedure = g.exit_chain.back();
    // Procedures come off the back of the chain, so the last one registered runs first.
    g.exit_chain.pop_back();
    procedure();
  }
}

void terminate(int exit_code) {
  run_exit_procedures();
  (void)printer::end_job();
  machine::current_host().shutdown();
  std::exit(exit_code);
}

}  // namespace dos
