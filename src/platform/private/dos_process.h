// The DOS process as the program entry and the tests set it up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dos {

// Runs the exit procedures, newest first, taking each off the chain before
// it runs. terminate() does this; in-process tests call it to end a run.
void run_exit_procedures();

// Set up by the program entry before the program runs.
struct ProcessInfo {
  std::string program_path;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::uint32_t free_kilobytes = 560;
};
void set_process_info(ProcessInfo info);

// The bytes at physical address `linear` of conventional memory, when all
// `length` of them lie inside one memory block; null otherwise. How the
// XMS driver and the DMA controller reach the program's buffers.
std::uint8_t* conventional_memory(std::uint32_t linear, std::uint32_t length);

}  // namespace dos
