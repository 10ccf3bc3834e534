// DOS services as the program uses them: untyped files with record size 1
// and an I/O result after every call, the program's own path and command
// line, the environment, memory blocks, console output and program end.
//
// File calls return true on success; on failure they keep a DOS-style error
// code that io_result() hands out once (reading it clears it), as a Pascal
// program checks IOResult after each call. Codes: 2 file not found, 3 path
// not found, 4 too many open files, 5 access denied, 6 invalid handle,
// 100 read past the end of the file, 101 disk write error, 103 file not open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

enum class Access : std::uint8_t { kRead, kWrite, kReadWrite };

struct File {
  int handle = -1;
  bool writable = false;
  bool printer = false;            // the device LPT1 (or PRN)
  std::uint16_t device_info = 0;   // IOCTL 4400h's answer for a device
};

inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrInvalidHandle = 6;
inline constexpr int kErrBadFormat = 11;
inline constexpr int kErrReadPastEnd = 100;
inline constexpr int kErrDiskWrite = 101;
inline constexpr int kErrFileNotOpen = 103;
inline constexpr int kErrDeviceWrite = 160;  // device write fault (printer off line)
inline constexpr int kErrInvalidFunction = 1;

// Device information word (IOCTL 4400h/4401h): bit 7 set for a device,
// bit 5 raw (binary) mode, in which DOS passes every byte through; in cooked
// mode a write to a device ends at the first Ctrl-Z (1Ah).
inline constexpr std::uint16_t kDeviceBit = 0x0080;
inline constexpr std::uint16_t kRawBit = 0x0020;

// The result of the last failed file call (0 if none) and clears it.
int io_result();

// Opens an existing file at position 0. "LPT1" and "PRN" (any case, with or
// without a colon) open the printer device, in cooked mode. A file that the host will not let
// us write while it runs (the program's own executable) opens read-only
// under kReadWrite; writes to it then fail with code 5.
bool open(File& file, std::string_view path, Access access = Access::kReadWrite);
// Creates (or truncates) a file for reading and writing.
bool create(File& file, std::string_view path);
bool seek(File& file, std::int32_t position);
// Block read/write of up to 65,535 bytes. Without `done`, a short read is
// error 100 and a short write error 101; with it, the count is reported.
bool read(File& file, void* buffer, std::uint16_t count, std::uint16_t* done = nullptr);
bool write(File& file, const void* buffer, std::uint16_t count, std::uint16_t* done = nullptr);
std::int32_t file_size(File& file);  // -1 on failure
bool close(File& file);
// INT 21h AH=68h, commit: for the printer, the end of a print job (the
// host hands what was written to its print system); error 160 when it was
// refused. Files are written through at once, so theirs does nothing.
bool commit(File& file);
// INT 21h AX=4400h: the device information word. A disk file answers with
// bit 7 clear.
bool ioctl_get_device_info(File& file, std::uint16_t& info);
// INT 21h AX=4401h: sets it; only devices take it, and the high byte must be
// 0 (error 1 otherwise).
bool ioctl_set_device_info(File& file, std::uint16_t info);
bool erase(std::string_view path);
// DOS attributes: bit 0 read-only, 1 hidden, 2 system, 5 archive. Only
// read-only has an effect on the host.
bool set_attributes(std::string_view path, std::uint8_t attributes);
// Makes a directory (an existing one is fine).
bool make_directory(std::string_view path);
// Changes `count` bytes at `position` of the file at `path` (created if
// missing) by writing a complete new copy beside it and putting it in the
// original's place in one step, so the file is never half-written. This is
// how the program rewrites its own executable, which the host will not let
// it write in place while it runs; handles open on the old file keep
// reading the old contents.
bool replace_bytes(std::string_view path, std::int32_t position, const void* bytes, std::uint16_t count);

// EXEC (INT 21h AX=4B00h) of a program image held in memory, with an empty
// command line and the program's environment; returns when the child has
// ended. The machine goes on meanwhile: interrupts are delivered, so the
// timer, the music and the fades run while the call waits. On this host the
// image is written into a private temporary folder that is removed
// afterwards; a DOS program runs through DOSBox, a Linux executable
// directly (host/child.h tells how the image decides). A DOS child that
// leaves another video mode leaves it on this machine too: the BIOS video
// mode byte says which. False when the child could not be started: a line
// on the error output tells why, and io_result() gives 2 (no DOSBox), 5 (no
// place to write it) or 11 (refused by the system).
bool exec(const void* image, std::uint16_t size);
// Whether anything (file, directory, even one we may not read) goes by
// `path`: DOS's get-attributes call succeeding.
bool exists(std::string_view path);
// Whether new files can be made in the directory `path` (a read-only
// medium or folder cannot take them).
bool directory_writable(std::string_view path);
// Makes the file at `path` hold exactly `count` bytes from `bytes`: a new
// file is written beside it in the same directory, flushed to the disk and
// renamed over the name, so that a failed write, a full disk or a kill
// leaves either the old file or none, never a partly written one.
bool replace_file(std::string_view path, const void* bytes, std::uint16_t count);
// The user's documents folder on the host (made if missing), where files go
// when the current directory cannot take them; empty when there is none.
std::string documents_directory();

// The path under which the program was started, the arguments after it
// (host options removed) and the program's environment.
std::string program_path();
const std::vector<std::string>& command_line();
std::string get_env(std::string_view name);

// Conventional memory blocks, counted in 16-byte paragraphs. allocate
// returns nullptr when DOS has too little free memory.
std::uint8_t* allocate(std::uint16_t paragraphs);
void release(std::uint8_t* block);
std::uint32_t free_paragraphs();
// The real-mode address of a byte inside a memory block: segment in the high
// word, offset in the low word (the block starts at offset 0 of its
// segment). 0 for a byte that lies in no block.
std::uint32_t far_address(const void* p);
inline std::uint32_t linear_address(std::uint32_t far) { return (far >> 16) * 16 + (far & 0xFFFF); }

// INT 21h AH=2Ch: the time of day, as DOS keeps it from the BIOS tick
// count at 0040:006Ch (ticks since midnight at 1,193,182 / 65,536 Hz).
struct Time {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t hundredths = 0;
};
Time get_time();

// Console output in code page 437 (DOS function 40h on handle 1), and the
// error output (handle 2).
void write_console(std::string_view text);
void write_error(std::string_view text);

// The exit procedure chain: procedures run in the reverse order of their
// registration when the program ends, whichever way it ends.
using ExitProcedure = void (*)();
void add_exit_procedure(ExitProcedure procedure);

// Ends the program: runs the exit procedures, closes the host, exits.
[[noreturn]] void terminate(int exit_code);

}  // namespace dos
