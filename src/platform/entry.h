// Program entry on the emulated PC: picks the host from the host options,
// powers the machine on, hands the program its DOS command line and
// environment, runs it, and ends it through the exit chain with the code it
// returns.
#pragma once

namespace platform {

using ProgramMain = int (*)();

[[noreturn]] void run_program(int argc, char** argv, ProgramMain program);

}  // namespace platform
