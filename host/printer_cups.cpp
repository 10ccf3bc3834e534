// A printer of the CUPS print system: the port's bytes of one print job,
// converted from code page 437 to UTF-8, are streamed to a destination as
// one job of plain text. The destination is found at the first byte of a
// job, so a reader that never prints never asks the print system anything.
#include <cups/cups.h>

#include <string>

#include "codepage/cp437.h"
#include "host/printer.h"

namespace host {
namespace {

class CupsPrinter : public Printer {
 public:
  explicit CupsPrinter(std::string name) : name_(std::move(name)) {}
  ~CupsPrinter() override { (void)end_job(); }

  bool write(std::span<const std::uint8_t> bytes) override {
    if (failed_) return false;
    if (job_ == 0 && !start_job()) {
      failed_ = true;
      return false;
    }
    const std::string text =
        cp437::console_to_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
      failed_ = true;
      return false;
    }
    return true;
  }

  // Every end clears a failed write, so the next print starts afresh.
  bool end_job() override {
    bool ok = !failed_;
    failed_ = false;
    if (job_ != 0) {
      const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_name_.c_str());
      job_ = 0;
      ok = ok && status <= IPP_STATUS_OK_CONFLICTING;
    }
    return ok;
  }

 private:
  // A destination that is stopped or does not accept jobs is off line.
  bool start_job() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name_.empty() ? nullptr : name_.c_str(), nullptr);
    if (dest == nullptr) return false;
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool ready = (state == nullptr || std::string(state) != "5") &&
                       (accepting == nullptr || std::string(accepting) != "false");
    dest_name_ = dest->name;
    cupsFreeDests(1, dest);
    if (!ready) return false;
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, dest_name_.c_str(), "Gazette article", 0, nullptr);
    if (job_ == 0) return false;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest_name_.c_str(), job_, "article", CUPS_FORMAT_TEXT, 1) !=
        HTTP_STATUS_CONTINUE) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_name_.c_str(), job_, 0);
      job_ = 0;
      return false;
    }
    return true;
  }

  std::string name_;       // empty: the default destination
  std::string dest_name_;  // the destination of the job under way
  int job_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Printer> open_cups_printer(const std::string& name) { return std::make_unique<CupsPrinter>(name); }

}  // namespace host
