// Host options: how the emulated machine is shown and driven. They come from
// long `--name` arguments or LQG_* environment variables and are taken out of
// the command line before the program sees it.
//
//   --headless           LQG_HOST=headless   virtual clock, no window, scripted input
//   --script FILE        LQG_SCRIPT=FILE     headless input script
//   --out DIR            LQG_OUT=DIR         where snapshots go (default: .)
//   --wav FILE           LQG_WAV=FILE        record the audio (headless)
//   --no-opl             LQG_NO_OPL=1        an emulated PC without the FM chip
//   --fullscreen         LQG_FULLSCREEN=1    start in full screen (SDL)
//   --square-pixels      LQG_SQUARE_PIXELS=1 show pixels square instead of 4:3
//                        LQG_DOS_MEMORY_KB=N free conventional memory (default 560)
//   --xms KB|none        LQG_XMS_KB=KB|none  extended memory of the XMS driver (default 16384)
//   --sound-blaster V    LQG_SOUND_BLASTER=V the Sound Blaster: 4.05 (default), 2.00 or none
//   --printer P          LQG_PRINTER=P       where the printer port's bytes go (host/printer.h)
//   --help                                   print the host's options and exit
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

struct Options {
  bool help = false;  // --help: print usage() and exit without running the program
  bool headless = false;
  std::string script;
  std::string out_dir = ".";
  std::string wav;
  bool opl = true;  // the emulated PC has the AdLib FM chip
  bool fullscreen = false;
  bool square_pixels = false;
  unsigned dos_memory_kb = 560;
  int xms_kb = 16384;  // -1: no XMS driver
  // The Sound Blaster's DSP version as major * 100 + minor; 0: no card.
  int sound_blaster = 405;
  // The printer port's destination (host/printer.h); empty: no printer.
  std::string printer;
  // Headless: how long after the script's end a program may run before it
  // is stopped as hung (exit code 124). kNever turns the check off.
  Nanos hang_timeout = 10'000'000'000;
};

// Takes the host options out of argv[1..]; the other arguments are the
// program's, in their order. A host option with a missing value is an error.
bool parse_options(int argc, char** argv, Options& options, std::vector<std::string>& program_args,
                   std::string* error);

// What --help prints: the host options and variables, for a terminal.
// `program` is the name the program was started by.
std::string usage(const std::string& program);

// Makes the host the options ask for; nullptr with a one-line reason when it
// cannot (an unreadable script).
std::unique_ptr<Host> create(const Options& options, std::string* error);

}  // namespace host
