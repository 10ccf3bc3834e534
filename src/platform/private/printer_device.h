// The printer on the first parallel port, as DOS reaches it through the
// device LPT1: the host gives the destination of its bytes (host/printer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "host/printer.h"

namespace printer {

// The destination; none means no printer is connected, so writes fail.
void attach(std::unique_ptr<host::Printer> destination);
// Sends bytes to the printer; false when it did not take them.
bool write(std::span<const std::uint8_t> bytes);
// Ends the print job under way, if any (a commit of LPT1, the program's
// end); false when the destination did not take it.
bool end_job();

}  // namespace printer
