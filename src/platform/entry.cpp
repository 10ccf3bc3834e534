/*
 * Starts the emulated PC for one program and runs it. It parses the host options and exits with 2
 * on a bad option, or 0 after printing usage; a host that cannot be created exits with 1. It then
 * builds the DOS process from the command line and the host environment, and sets up the Sound
 * Blaster, XMS, printer, conventional memory and OPL. All of these are set before machine::attach
 * powers the devices on. The program's return code ends the process through dos::terminate.
 */
#include "platform/entry.h"

#include <cstdio>
#include <cstdlib>

#include "host/files.h"
#include "host/options.h"
#include "platform/dos.h"
#include "platform/private/dos_process.h"
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"
#include "platform/private/opl_device.h"
#include "platform/private/printer_device.h"
#include "platform/private/sound_blaster_device.h"
#include "platform/private/xms_device.h"

namespace platform {
namespace {

// The emulated machine's Sound Blaster as its AUTOEXEC.BAT would describe
// it, unless the user's environment describes another one; the card then
// takes the base port, IRQ and DMA channel that the user's value names.
constexpr const char* kDefaultBlaster = "A220 I7 D1 H5 T6";

// Kept at namespace scope so the host outlives run_program's locals, because machine::attach holds
// on to a reference to it.
std::unique_ptr<host::Host> g_host;

}  // namespace

void run_program(int argc, char** argv, ProgramMain program) {
  host::Options options;
  std::vector<std::string> args;
  std::string error;
  if (!host::parse_options(argc, argv, options, args, &error)) {
    std::fprintf(stderr, "lqg: %s\n", error.c_str());
    std::exit(2);
  }
  if (options.help) {
    std::fputs(host::usage(argc > 0 ? argv[0] : "").c_str(), stdout);
    std::exit(0);
  }
  g_host = host::create(options, &error);
  if (!g_host) {
    std::fprintf(stderr, "lqg: %s\n", error.c_str());
    std::exit(1);
  }
  dos::ProcessInfo info;
  info.program_path = host::files::executable_path(argc > 0 ? argv[0] : nullptr);
  info.arguments = std::move(args);
  info.environment = host::files::environment();
  sound_blaster::Card card;
  card.version = options.sound_blaster;
  bool has_blaster = false;
  // Each BLASTER value is applied on top of the card built so far, starting from the version the
  // options chose.
  for (const auto& [name, value] : info.environment) {
    if (name != "BLASTER") continue;
    has_blaster = true;
    card = sound_blaster::card_from_blaster(value, card);
  }
  // A card of version 0 gets no default BLASTER variable.
  if (!has_blaster && card.version > 0) info.environment.emplace_back("BLASTER", kDefaultBlaster);
  sound_blaster::set_card(card);
  xms::set_kilobytes(options.xms_kb);
  std::string why_not;
  printer::attach(host::open_printer(options.printer, &why_not));
  // Any reason set here is fatal, even though attach has already been called with the returned
  // printer.
  if (!why_not.empty()) {
    std::fprintf(stderr, "lqg: --printer: %s\n", why_not.c_str());
    std::exit(2);
  }
  info.free_kilobytes = options.dos_memory_kb;
  dos::set_process_info(std::move(info));
  opl::set_present(options.opl);
  machine::attach(*g_host);
  const int code = program();
  dos::terminate(code);
}

}  // namespace platform
