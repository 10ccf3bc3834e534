// Printing: the printer line of an article line, and the print dialog end
// to end through the options menu of an open article, with the printer's
// bytes written to a file by the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "options/printing.h"
#include "platform/dos.h"
#include "platform/private/printer_device.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

std::string line_of(const std::string& characters, std::uint8_t attribute = 0x07) {
  std::string line;
  for (int i = 0; i < 80; ++i) {
    line.push_back(i < static_cast<int>(characters.size()) ? characters[static_cast<std::size_t>(i)] : ' ');
    line.push_back(static_cast<char>(attribute));
  }
  return line;
}

std::string printed(const std::string& line) {
  std::uint8_t out[81];
  options::printer_line(reinterpret_cast<const std::uint8_t*>(line.data()), out);
  return std::string(reinterpret_cast<const char*>(out), 81);
}

TEST(PrinterLine, SeventyNineCharactersThenCrLf) {
  const std::string crlf = "\r\n";
  struct Case {
    const char* name;
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"column 80 is never printed", line_of(std::string(79, 'a') + "Z"), std::string(79, 'a') + crlf},
      {"80 spaces print as 79", line_of(""), std::string(79, ' ') + crlf},
      {"codes below 32 print as spaces", line_of(std::string("\0\x07\x1f x", 5)), "    x" + std::string(74, ' ') + crlf},
      {"box drawing passes unchanged", line_of("\xC4\xDA\xFF"), "\xC4\xDA\xFF" + std::string(76, ' ') + crlf},
      {"attributes are not printed", line_of("ab", 0x41), "ab" + std::string(77, ' ') + crlf},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.line), c.want) << c.name;
}

// What reaches the printer.
class RecordingPrinter : public host::Printer {
 public:
  explicit RecordingPrinter(std::string& bytes) : bytes_(bytes) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    bytes_.append(bytes.begin(), bytes.end());
    return true;
  }

 private:
  std::string& bytes_;
};

TEST(PrinterDevice, Lpt1IsADeviceThatDosPassesThroughOnlyInRawMode) {
  test::HeadlessMachine machine;
  std::string sent;
  printer::attach(std::make_unique<RecordingPrinter>(sent));
  dos::File lpt;
  ASSERT_TRUE(dos::open(lpt, "lpt1", dos::Access::kWrite));
  std::uint16_t info = 0;
  ASSERT_TRUE(dos::ioctl_get_device_info(lpt, info));
  EXPECT_EQ(info & (dos::kDeviceBit | dos::kRawBit), dos::kDeviceBit);
  // Cooked: a write ends at Ctrl-Z.
  ASSERT_TRUE(dos::write(lpt, "ab\x1A" "cd", 5));
  EXPECT_EQ(sent, "ab");
  // Only the low byte can be set.
  EXPECT_FALSE(dos::ioctl_set_device_info(lpt, 0x0120));
  EXPECT_EQ(dos::io_result(), dos::kErrInvalidFunction);
  ASSERT_TRUE(dos::ioctl_set_device_info(lpt, static_cast<std::uint16_t>(info | dos::kRawBit)));
  ASSERT_TRUE(dos::write(lpt, "ab\x1A" "cd", 5));
  EXPECT_EQ(sent, std::string("abab\x1A" "cd"));
  EXPECT_TRUE(dos::close(lpt));

  // The reader's own device is opened in raw mode.
  options::open_printer();
  ASSERT_TRUE(dos::ioctl_get_device_info(options::printer, info));
  EXPECT_EQ(info & dos::kRawBit, dos::kRawBit);

  // Without a printer every write fails with a device write fault.
  printer::attach(nullptr);
  EXPECT_FALSE(dos::write(options::printer, "x", 1));
  EXPECT_EQ(dos::io_result(), dos::kErrDeviceWrite);
  EXPECT_TRUE(dos::close(options::printer));
}

const char* kManifest = R"(
[issue]
name = "Printing test issue"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Small", type = "article", data = "small.bin" },
  { title = "Large", type = "article", file = "large.txt" },
]
)";

// A raw page: line 1 left to the status bar, then a line with text in
// column 80, a line of spaces and a line of control characters and box
// drawing.
std::string small_page() {
  return line_of("") + line_of(" " + std::string(78, 'm') + "Z") + line_of("") +
         line_of(std::string(" \0\x01 \xC4\xC4 end", 10));
}

const test::BuiltIssue& fixture() {
  static const test::BuiltIssue built = test::build_issue({
      {"issue.toml", kManifest},
      {"root.scr", test::menu_page(2, 0)},
      {"small.bin", small_page()},
      {"large.txt", test::numbered_article(449)},  // 450 lines: 72,000 bytes
  });
  return built;
}

// Item 1 opens by itself; F1 there, option 5, Enter asks.
constexpr const char* kAsk = "wait 2s\npress F1\nwait 1500ms\npress 5\npress Enter\nwait 300ms\n";
constexpr const char* kLeave = "press Esc\nwait 1500ms\npress Esc\nwait 1500ms\npress Esc\nwait 1500ms\npress Esc\n";

std::string status_line() {
  return "  Press F1 for Options" + std::string(78 - 22, ' ') + " \r\n";
}

TEST(Printing, YesPrintsTheArticleLineByLineAndEscIsNoAnswer) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string dir = test::make_temp_dir();
  const std::string out = dir + "/printer.txt";
  const test::ProcessResult r = test::run_headless(
      fixture().path, std::string(kAsk) + "snap question\npress Esc\nwait 300ms\nsnap still\npress Y\nwait 500ms\n" + kLeave,
      {"--printer", "file:" + out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto question = test::lines_of(r.out_dir + "/question.txt");
  ASSERT_GE(question.size(), 14u);
  EXPECT_NE(question[12].find("│  Print - Are you sure? (Y/N)  │"), std::string::npos) << question[12];
  EXPECT_NE(question[11].find("┌" + [] { std::string s; for (int i = 0; i < 31; ++i) s += "─"; return s; }() + "┐"),
            std::string::npos) << question[11];
  EXPECT_EQ(test::lines_of(r.out_dir + "/still.txt"), question);
  const std::string want = status_line() + " " + std::string(78, 'm') + "\r\n" + std::string(79, ' ') +
                           "\r\n" + "    \xC4\xC4 end" + std::string(69, ' ') + "\r\n";
  EXPECT_EQ(test::read_file(out), want);
}

TEST(Printing, NoSendsNothingAndNoPrinterIsAPrintError) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string dir = test::make_temp_dir();
  const std::string out = dir + "/printer.txt";
  test::ProcessResult r = test::run_headless(fixture().path, std::string(kAsk) + "press N\nwait 1500ms\nsnap back\n" + kLeave,
                                             {"--printer", "file:" + out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(test::lines_of(r.out_dir + "/back.txt").at(3).find("OPTIONS") != std::string::npos, true);

  // Without a printer (and with one that cannot be written) the first line
  // fails: the error box waits for a key.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--printer", "none"},
        std::vector<std::string>{"--printer", "file:" + dir + "/no/such/folder.txt"}}) {
    r = test::run_headless(fixture().path, std::string(kAsk) + "press Y\nwait 500ms\nsnap error\npress Space\nwait 1500ms\nsnap after\n" + kLeave, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto error = test::lines_of(r.out_dir + "/error.txt");
    ASSERT_GE(error.size(), 14u);
    EXPECT_NE(error[12].find("│  Print error !  │"), std::string::npos) << error[12];
    EXPECT_EQ(test::lines_of(r.out_dir + "/after.txt").at(3).find("OPTIONS") != std::string::npos, true);
  }
}

TEST(Printing, ALargeArticleComesFromExtendedMemoryInPieces) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string dir = test::make_temp_dir();
  const std::string out = dir + "/printer.txt";
  // The large article: Esc, then item 2.
  const test::ProcessResult r = test::run_headless(
      fixture().path,
      "wait 2s\npress Esc\nwait 1500ms\npress 2\npress Enter\nwait 1500ms\npress F1\nwait 1500ms\npress 5\npress Enter\n"
      "wait 300ms\npress Y\nwait 2s\n" + std::string(kLeave),
      {"--printer", "file:" + out + ":utf8"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = test::read_file(out);
  // Line 1 as stored (the status bar is the viewer's), then Line 001..449,
  // across the pieces of 100, 100, 100, 100 and 50 lines.
  std::string want = std::string(79, ' ') + "\r\n";
  char line[16];
  for (int i = 1; i <= 449; ++i) {
    std::snprintf(line, sizeof line, " Line %03d", i);
    want += line + std::string(79 - 9, ' ') + "\r\n";
  }
  ASSERT_EQ(text.size(), want.size());
  EXPECT_TRUE(text == want);
}

// A private CUPS daemon: its own configuration, spool and socket in a
// temporary folder, jobs run as lp, file devices allowed. Stopped (by its
// process id) when the test ends.
//
// Its PDF queue runs the system's cups-pdf backend with a device URI of
// cups-pdf:/NAME, for which cups-pdf reads /etc/cups/cups-pdf-NAME.conf
// instead of its main settings. The daemon writes that file under a name of
// its own for as long as it runs, so the PDFs land in this daemon's folder;
// the system's own settings are only read.
class CupsDaemon {
 public:
  CupsDaemon() : dir_(test::make_temp_dir()), out_(test::make_temp_dir()) {
    for (const char* d : {"/spool", "/tmp", "/cache", "/state", "/pdf-spool", "/pdf-tmp"}) {
      std::filesystem::create_directories(dir_ + d);
    }
    std::filesystem::create_directories(pdf_dir());
    std::filesystem::permissions(dir_ + "/pdf-tmp", std::filesystem::perms::all);
    // The jobs write their output as lp.
    std::filesystem::permissions(out_, std::filesystem::perms::all);
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket() << "\nLogLevel warn\nDefaultAuthType None\n"
                                        << "WebInterface No\nBrowsing No\n<Location />\n  Order allow,deny\n"
                                        << "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                        << "    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf") << "FileDevice Yes\nUser lp\nGroup lp\nServerRoot " << dir_ << "\nRequestRoot "
                                             << dir_ << "/spool\nTempDir " << dir_ << "/tmp\nCacheDir " << dir_
                                             << "/cache\nStateDir " << dir_ << "/state\nErrorLog " << dir_
                                             << "/error_log\nAccessLog " << dir_ << "/access_log\nPageLog " << dir_
                                             << "/page_log\n";
    // A queue that passes text through unchanged to its file device.
    std::ofstream(out_ + "/text.ppd")
        << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        << "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEXT.PPD\"\n*Manufacturer: \"Gazette\"\n"
        << "*Product: \"(Text)\"\n*ModelName: \"Text\"\n*ShortNickName: \"Text\"\n*NickName: \"Text\"\n"
        << "*PSVersion: \"(3010.000) 0\"\n*cupsFilter: \"text/plain 0 gziptoany\"\n"
        << "*cupsFilter: \"application/vnd.cups-raw 0 -\"\n";
    // A PostScript printer: CUPS turns the text into PostScript, cups-pdf
    // into a PDF.
    std::ofstream(out_ + "/pdf.ppd")
        << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        << "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PDF.PPD\"\n*Manufacturer: \"Gazette\"\n"
        << "*Product: \"(PDF)\"\n*ModelName: \"PDF\"\n*ShortNickName: \"PDF\"\n*NickName: \"PDF\"\n"
        << "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"2\"\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
        << "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
        << "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
        << "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n";
    const std::string conf = dir_ + "/cupsd.conf";
    const std::string files = dir_ + "/cups-files.conf";
    const std::string log = dir_ + "/cupsd.out";
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "w", stderr);
      execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 50 && !std::filesystem::exists(socket()); ++i) usleep(100'000);
    if (!std::filesystem::exists(socket())) {
      why_not_ = "cupsd did not start (it needs the cups-daemon package and root, to run jobs as lp): " +
                 test::read_file(log) + test::read_file(dir_ + "/error_log");
    }
  }
  ~CupsDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!pdf_conf_.empty()) std::filesystem::remove(pdf_conf_, ignored);
  }
  CupsDaemon(const CupsDaemon&) = delete;
  CupsDaemon& operator=(const CupsDaemon&) = delete;

  const std::string& why_not() const { return why_not_; }
  std::string socket() const { return dir_ + "/cups.sock"; }
  std::string output() const { return out_ + "/printed.txt"; }
  // Runs a CUPS command against this daemon.
  int admin(const std::string& command) const {
    return std::system(("CUPS_SERVER=" + socket() + " " + command + " >/dev/null 2>&1").c_str());
  }
  int add_queue(const std::string& name) const {
    return admin("lpadmin -p " + name + " -E -v file://" + output() + " -P " + out_ + "/text.ppd");
  }
  // The PDF queue, or why there is none.
  std::string add_pdf_queue(const std::string& name) {
    if (!std::filesystem::exists(kCupsPdf)) {
      return std::string(kCupsPdf) + " is missing (it comes with the printer-driver-cups-pdf package)";
    }
    // cups-pdf takes letters and digits after "cups-pdf:/".
    const std::string instance = "lqgtest" + std::to_string(getpid());
    pdf_conf_ = "/etc/cups/cups-pdf-" + instance + ".conf";
    std::ofstream conf(pdf_conf_);
    conf << "Out " << pdf_dir() << "\nAnonDirName " << pdf_dir() << "\nSpool " << dir_ << "/pdf-spool\nGSTmp " << dir_
         << "/pdf-tmp\nLog " << dir_ << "\nGrp lp\n";
    conf.close();
    if (!conf) return "cannot write " + pdf_conf_ + " (it needs root)";
    if (admin("lpadmin -p " + name + " -E -v cups-pdf:/" + instance + " -P " + out_ + "/pdf.ppd") != 0) {
      return "lpadmin failed";
    }
    return "";
  }
  std::string pdf_dir() const { return out_ + "/pdf"; }
  // What the daemon and cups-pdf said, for a failure message.
  std::string logs() const {
    std::string text = test::read_file(dir_ + "/error_log");
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind("cups-pdf-", 0) == 0) text += test::read_file(entry.path().string());
    }
    return text;
  }

 private:
  static constexpr const char* kCupsPdf = "/usr/lib/cups/backend/cups-pdf";

  std::string dir_;
  std::string out_;
  pid_t pid_ = -1;
  std::string why_not_;
  std::string pdf_conf_;
};

TEST(PrintingCups, TheArticleIsOneJobOnEachQueueAndAStoppedQueueIsAPrintError) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  CupsDaemon cups;
  ASSERT_EQ(cups.why_not(), "");
  ASSERT_EQ(cups.add_queue("gazette"), 0);
  const std::map<std::string, std::string> env{{"CUPS_SERVER", cups.socket()}};
  test::ProcessResult r =
      test::run_headless(fixture().path, std::string(kAsk) + "press Y\nwait 500ms\n" + kLeave, {"--printer", "gazette"}, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The job is converted to UTF-8: the box characters arrive as U+2500.
  const std::string want = status_line() + " " + std::string(78, 'm') + "\r\n" + std::string(79, ' ') + "\r\n" +
                           "    \u2500\u2500 end" + std::string(69, ' ') + "\r\n";
  for (int i = 0; i < 50 && test::read_file(cups.output()).size() < want.size(); ++i) usleep(100'000);
  EXPECT_EQ(test::read_file(cups.output()), want);

  // The PDF queue makes the three lines one PDF page (its text is compared
  // on the raw queue above: the PDF's glyphs need not map back to text).
  ASSERT_EQ(cups.add_pdf_queue("gazette-pdf"), "");
  r = test::run_headless(fixture().path, std::string(kAsk) + "press Y\nwait 500ms\n" + kLeave, {"--printer", "gazette-pdf"},
                         env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string pdf;
  for (int i = 0; i < 100 && pdf.empty(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(cups.pdf_dir())) {
      const std::string bytes = test::read_file(entry.path().string());
      if (bytes.find("%%EOF") != std::string::npos) pdf = entry.path().string();
    }
    if (pdf.empty()) usleep(100'000);
  }
  ASSERT_NE(pdf, "") << "no PDF from the PDF queue:\n" << cups.logs();
  EXPECT_EQ(test::read_file(pdf).rfind("%PDF-", 0), 0u);
  const test::ProcessResult info = test::run_process("/usr/bin/pdfinfo", {pdf}, {});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("\nPages:           1\n"), std::string::npos) << info.out;

  // A stopped queue is off line: the first line fails.
  ASSERT_EQ(cups.admin("cupsdisable gazette"), 0);
  r = test::run_headless(fixture().path, std::string(kAsk) + "press Y\nwait 500ms\nsnap error\npress Space\n" + kLeave,
                         {"--printer", "gazette"}, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto error = test::lines_of(r.out_dir + "/error.txt");
  ASSERT_GE(error.size(), 14u);
  EXPECT_NE(error[12].find("│  Print error !  │"), std::string::npos) << error[12];
}

}  // namespace
