// The printer port. Without a destination the printer is "off line": DOS
// reports every write to LPT1 as failed.
#include "platform/private/printer_device.h"

namespace printer {
namespace {

std::unique_ptr<host::Printer> g_destination;
bool g_job_open = false;

}  // namespace

void attach(std::unique_ptr<host::Printer> destination) {
  g_destination = std::move(destination);
  g_job_open = false;
}

bool write(std::span<const std::uint8_t> bytes) {
  if (!g_destination) return false;
  g_job_open = true;
  return g_destination->write(bytes);
}

bool end_job() {
  if (!g_destination || !g_job_open) return true;
  g_job_open = false;
  return g_destination->end_job();
}

}  // namespace printer
