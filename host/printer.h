// Where the bytes of the PC's printer port go on this host. The option
// `--printer` / LQG_PRINTER chooses:
//   file:PATH        append the bytes to PATH as they come (code page 437)
//   file:PATH:utf8   the same, converted to UTF-8
//   PATH.txt         as file:PATH.txt
//   NAME             the CUPS destination NAME: each print job (the bytes
//                    up to the port's commit) becomes one job of UTF-8 text
//   (empty)          the CUPS default destination
//   none             no printer
// Without a printer, or with a destination that is stopped, refuses the job
// or cannot be reached, writes fail as with a printer that is off line.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace host {

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends bytes; false when they could not be delivered.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // The end of a print job (the port has been quiet a while, or the program
  // ends); false when the job could not be delivered.
  virtual bool end_job() { return true; }
};

// The printer `spec` names; nullptr (no printer) for an empty spec.
// A spec that names no printer this host knows gives nullptr and a reason.
std::unique_ptr<Printer> open_printer(const std::string& spec, std::string* why_not);

}  // namespace host
