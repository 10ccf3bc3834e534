// The print dialog and the printer lines. Large articles come from
// extended memory into a 16,000-byte piece buffer, 100 lines at a time.
#include "options/printing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/issue_format.h"
#include "input/keys.h"
#include "issue/extended_memory.h"
#include "issue/large_items.h"
#include "platform/timer_keyboard.h"
#include "screen/text_page.h"

namespace options {

dos::File printer;

namespace {

constexpr std::int32_t kPieceLines = 100;
constexpr std::int32_t kPieceBytes = kPieceLines * issue::kLineBytes;  // 16,000
constexpr std::uint16_t kPieceParagraphs = kPieceBytes / 16;
constexpr std::size_t kPrinterLineBytes = 81;

// A single-line frame `width` wide at `column` on lines 12-14, the text in
// attribute 0Ch between the side frames.
void draw_box(int column, std::string_view text) {
  const int width = static_cast<int>(text.size()) + 2;
  auto put = [](int c, int row, std::uint8_t ch, std::uint8_t attribute) {
    std::uint8_t* cell = text::text_cell(c, row);
    cell[0] = ch;
    cell[1] = attribute;
  };
  for (int i = 0; i < width; ++i) {
    const bool left = i == 0;
    const bool right = i == width - 1;
    put(column + i, 12, left ? 0xDA : right ? 0xBF : 0xC4, 0x07);
    put(column + i, 14, left ? 0xC0 : right ? 0xD9 : 0xC4, 0x07);
  }
  put(column, 13, 0xB3, 0x07);
  text::write_text(column + 1, 13, text, 0x0C);
  put(column + width - 1, 13, 0xB3, 0x07);
}

// Reads keys until "Y" or "N"; extended keys are read whole and ignored.
std::uint8_t yes_or_no() {
  for (;;) {
    const input::Key k = input::read_key();
    if (k.key == 'Y' || k.key == 'N') return k.key;
  }
}

bool write_line(const std::uint8_t* line) {
  std::uint8_t out[kPrinterLineBytes];
  printer_line(line, out);
  return dos::write(printer, out, kPrinterLineBytes) && dos::io_result() == 0;
}

}  // namespace

void open_printer() {
  if (!dos::open(printer, "LPT1", dos::Access::kWrite)) {
    (void)dos::io_result();
    return;
  }
  std::uint16_t info = 0;
  if (dos::ioctl_get_device_info(printer, info)) {
    (void)dos::ioctl_set_device_info(printer, static_cast<std::uint16_t>((info | dos::kRawBit) & 0x00FF));
  }
  (void)dos::io_result();
}

void printer_line(const std::uint8_t* line, std::uint8_t* out) {
  for (int i = 0; i < 79; ++i) {
    const std::uint8_t ch = line[2 * i];
    out[i] = ch < 32 ? ' ' : ch;
  }
  out[79] = '\r';
  out[80] = '\n';
}

namespace {

bool print_lines(const std::uint8_t* article, std::int32_t size) {
  const std::int32_t lines = std::max(size, 0) / issue::kLineBytes;
  if (size <= issue::kMaxDirectLoad) {
    for (std::int32_t l = 0; l < lines; ++l) {
      if (!write_line(article + static_cast<std::size_t>(l) * issue::kLineBytes)) return false;
    }
    return true;
  }
  // The piece buffer is DOS memory, as the extended-memory move needs.
  std::uint8_t* piece = dos::allocate(kPieceParagraphs);
  if (piece == nullptr) return false;
  bool ok = true;
  std::uint32_t offset = 0;
  std::int32_t left = 0;
  const std::uint8_t* at = piece;
  for (std::int32_t l = 0; l < lines && ok; ++l) {
    if (left == 0) {
      const std::int32_t n = std::min(kPieceLines, lines - l);
      issue::move_extended({static_cast<std::uint32_t>(n * issue::kLineBytes), issue::large_block, offset, 0,
                            issue::conventional_address(piece)});
      offset += kPieceBytes;
      left = n;
      at = piece;
    }
    ok = write_line(at);
    at += issue::kLineBytes;
    --left;
  }
  dos::release(piece);
  return ok;
}

}  // namespace

// The commit ends the print job: the host hands the article to its print
// system as one job, which may still refuse it.
bool print_article(const std::uint8_t* article, std::int32_t size) {
  const bool written = print_lines(article, size);
  const bool committed = printer.handle >= 0 && dos::commit(printer);
  (void)dos::io_result();
  return written && committed;
}

void print(const std::uint8_t* article, std::int32_t size) {
  std::uint8_t* saved = text::save_screen();
  draw_box(24, "  Print - Are you sure? (Y/N)  ");
  const std::uint8_t answer = yes_or_no();
  text::restore_screen(saved);
  if (answer == 'Y') {
    draw_box(32, "  Printing...  ");
    if (!print_article(article, size)) {
      draw_box(31, "  Print error !  ");
      (void)input::read_key();
      keyboard::discard_keys();
    }
  }
}

}  // namespace options
