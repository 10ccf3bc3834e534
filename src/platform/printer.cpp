// The printer port. Without a destination the printer is "off line": DOS
// reports every write to LPT1 as failed.
#include "platform/private/printer_device.h"

namespace printer {
namespace {

std::unique_ptr<host::Printer> g_destination;

}  // namespace

void attach(std::unique_ptr<host::Printer> destination) {
  g_destination = std::move(destination);
}

bool write(std::span<const std::uint8_t> bytes) {
  if (!g_destination) return false;
  return g_destination->write(bytes);
}

bool end_job() {
  // A destination with nothing written since its last job has none to end.
  return !g_destination || g_destination->end_job();
}

}  // namespace printer
