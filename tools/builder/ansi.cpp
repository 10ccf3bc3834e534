// ANSI art interpretation. Wrapping is deferred the way terminals do it:
// after the 80th column the cursor waits at the line's end, and only the
// next character moves it down. So art saved with a line end after every
// full line and art that relies on the wrap both come out as drawn.
#include "ansi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace builder {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::size_t kSauceBytes = 128;
constexpr std::size_t kCommentLineBytes = 64;
// ANSI colour order (black red green yellow blue magenta cyan white) to the
// PC's (black blue green cyan red magenta brown white).
constexpr std::array<std::uint8_t, 8> kAnsiToPc{0, 4, 2, 6, 1, 5, 3, 7};

class Terminal {
 public:
  Terminal(TextPage& page, const std::string& file, Diagnostics& diagnostics, int top)
      : page_(page), file_(file), diagnostics_(diagnostics), top_(top) {}

  void newline_in_source() { ++source_line_; }

  void write(std::uint8_t ch) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      ++row_;
      col_ = 0;
    }
    const int line = row_ + top_;
    if (!reach(line)) return;
    page_.put(line, col_, std::array<Cell, 1>{Cell{ch, attribute()}});
    if (page_.source_lines[static_cast<std::size_t>(line)] == 0) {
      page_.source_lines[static_cast<std::size_t>(line)] = source_line_;
    }
    last_line_ = std::max(last_line_, line);
    if (col_ == kColumns - 1) {
      pending_wrap_ = true;
    } else {
      ++col_;
    }
  }

  void carriage_return() {
    pending_wrap_ = false;
    col_ = 0;
  }
  void line_feed() {
    pending_wrap_ = false;
    row_ = std::min(row_ + 1, kMaxPageLines);
    col_ = 0;
  }
  void tab() {
    if (pending_wrap_) line_feed();
    col_ = std::min(kColumns - 1, (col_ / 8 + 1) * 8);
  }
  void backspace() {
    pending_wrap_ = false;
    col_ = std::max(0, col_ - 1);
  }

  void sequence(std::uint8_t final_byte, const std::vector<int>& params) {
    const auto param = [&](std::size_t i, int fallback) {
      return i < params.size() && params[i] > 0 ? params[i] : fallback;
    };
    const int n = param(0, 1);
    switch (final_byte) {
      case 'A': move_to(row_ - n, col_); break;
      case 'B': move_to(row_ + n, col_); break;
      case 'C': move_to(row_, col_ + n); break;
      case 'D': move_to(row_, col_ - n); break;
      case 'H':
      case 'f': move_to(param(0, 1) - 1, param(1, 1) - 1); break;
      case 's': saved_row_ = row_, saved_col_ = col_; break;
      case 'u': move_to(saved_row_, saved_col_); break;
      case 'J':
        if (!params.empty() && params[0] == 2) clear_page();
        break;
      case 'K': clear_to_line_end(); break;
      case 'm': select_graphic_rendition(params); break;
      default: break;  // sequences that do not change the picture
    }
  }

  void finish() {
    page_.bytes.resize(static_cast<std::size_t>(last_line_ + 1) * kLineBytes);
    page_.source_lines.resize(static_cast<std::size_t>(last_line_ + 1));
  }

 private:
  std::uint8_t attribute() const {
    std::uint8_t fg = fg_;
    std::uint8_t bg = bg_;
    if (reverse_) std::swap(fg, bg);
    return static_cast<std::uint8_t>((blink_ ? 0x80 : 0) | (bg << 4) | fg | (bold_ ? 0x08 : 0));
  }

  // Grows the page to hold page line `line` (0-based), if the reader can show it.
  bool reach(int line) {
    if (line >= kMaxPageLines) {
      if (!overflowed_) {
        diagnostics_.error(file_, source_line_,
                           "the art runs past line " + std::to_string(kMaxPageLines) +
                               ", the longest page the reader shows" +
                               (top_ > 0 ? " (it starts on line " + std::to_string(top_ + 1) + ")" : ""));
      }
      overflowed_ = true;
      return false;
    }
    while (page_.lines() <= line) page_.add_line(0x07, 0);
    return true;
  }

  void move_to(int row, int col) {
    pending_wrap_ = false;
    row_ = std::clamp(row, 0, kMaxPageLines);
    col_ = std::clamp(col, 0, kColumns - 1);
  }

  void clear_page() {
    page_.bytes.clear();
    page_.source_lines.clear();
    last_line_ = -1;
    move_to(0, 0);
  }

  void clear_to_line_end() {
    if (row_ + top_ >= page_.lines()) return;
    const std::vector<Cell> blanks(static_cast<std::size_t>(kColumns - col_), Cell{' ', attribute()});
    page_.put(row_ + top_, col_, blanks);
  }

  void select_graphic_rendition(const std::vector<int>& params) {
    if (params.empty()) reset();
    for (const int p : params) {
      if (p == 0) {
        reset();
      } else if (p == 1) {
        bold_ = true;
      } else if (p == 5) {
        blink_ = true;
      } else if (p == 7) {
        reverse_ = true;
      } else if (p == 22) {
        bold_ = false;
      } else if (p == 25) {
        blink_ = false;
      } else if (p == 27) {
        reverse_ = false;
      } else if (p >= 30 && p <= 37) {
        fg_ = kAnsiToPc[static_cast<std::size_t>(p - 30)];
      } else if (p == 39) {
        fg_ = 7;
      } else if (p >= 40 && p <= 47) {
        bg_ = kAnsiToPc[static_cast<std::size_t>(p - 40)];
      } else if (p == 49) {
        bg_ = 0;
      }
    }
  }

  void reset() {
    fg_ = 7;
    bg_ = 0;
    bold_ = blink_ = reverse_ = false;
  }

  TextPage& page_;
  const std::string& file_;
  Diagnostics& diagnostics_;
  const int top_;  // the page line (0-based) of the terminal's top line
  // The cursor, relative to the terminal's top line.
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
  int last_line_ = -1;  // on the page
  int source_line_ = 1;
  bool pending_wrap_ = false;
  bool overflowed_ = false;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
};

}  // namespace

std::span<const std::uint8_t> strip_sauce(std::span<const std::uint8_t> bytes) {
  std::size_t end = bytes.size();
  if (end >= kSauceBytes && std::memcmp(bytes.data() + end - kSauceBytes, "SAUCE00", 7) == 0) {
    const std::size_t comments = bytes[end - kSauceBytes + 104];
    end -= kSauceBytes;
    const std::size_t block = 5 + comments * kCommentLineBytes;
    if (comments > 0 && end >= block && std::memcmp(bytes.data() + end - block, "COMNT", 5) == 0) end -= block;
  }
  const auto* eof = std::find(bytes.data(), bytes.data() + end, kEndOfFile);
  return bytes.first(static_cast<std::size_t>(eof - bytes.data()));
}

TextPage compile_ansi(std::span<const std::uint8_t> bytes, const std::string& file, Diagnostics& diagnostics,
                      int first_line) {
  TextPage page;
  Terminal terminal(page, file, diagnostics, first_line - 1);
  const std::span<const std::uint8_t> art = strip_sauce(bytes);
  std::vector<int> params;
  for (std::size_t i = 0; i < art.size(); ++i) {
    const std::uint8_t b = art[i];
    if (b == kEsc) {
      if (i + 1 >= art.size() || art[i + 1] != '[') continue;  // a lone ESC draws nothing
      std::size_t j = i + 2;
      params.assign(1, 0);
      bool private_sequence = false;
      while (j < art.size() && (art[j] < 0x40 || art[j] > 0x7E)) {
        const std::uint8_t p = art[j];
        if (p >= '0' && p <= '9') {
          params.back() = std::min(params.back() * 10 + (p - '0'), 9999);
        } else if (p == ';') {
          params.push_back(0);
        } else {
          private_sequence = true;  // "?", "=", "<", ">" and intermediates: not ours
        }
        ++j;
      }
      if (j >= art.size()) break;  // cut off at the end of the file
      // "ESC[m" has no parameters at all; tell it from "ESC[0m" only where it matters.
      if (j == i + 2) params.clear();
      if (!private_sequence) terminal.sequence(art[j], params);
      i = j;
    } else if (b == '\r') {
      terminal.carriage_return();
    } else if (b == '\n') {
      terminal.newline_in_source();
      terminal.line_feed();
    } else if (b == '\t') {
      terminal.tab();
    } else if (b == '\b') {
      terminal.backspace();
    } else if (b == 0x07) {
      // the bell rings, draws nothing
    } else {
      terminal.write(b);
    }
  }
  terminal.finish();
  return page;
}

}  // namespace builder
