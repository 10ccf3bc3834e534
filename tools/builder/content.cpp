// Content compilation, one manifest value at a time.
#include "content.h"

#include <algorithm>
#include <cstring>

#include "ansi.h"
#include "files.h"
#include "item_types.h"
#include "markup.h"
#include "forms.h"
#include "picture.h"
#include "quiz.h"
#include "samples.h"
#include "format/form_format.h"
#include "format/sample_bank.h"
#include "format/quiz_format.h"
#include "codepage/cp437.h"

namespace builder {
namespace {

struct PageUse {
  std::string what;  // "a menu page", "an article"
  int max_lines = 0;
  bool status_line = false;
};

// "an article", "a quiz".
std::string a_or_an(const std::string& noun) {
  return (noun.find_first_of("aeiou") == 0 ? "an " : "a ") + noun;
}

// Where a page file's art starts, for the messages about ANSI art: the page
// line of the art's first line, or 0 when the file is not ANSI art.
int art_line(const PathValue& p, int art_starts_at_line) {
  return lower_extension(p.path) == ".ans" ? art_starts_at_line : 0;
}

class Compiler {
 public:
  Compiler(Manifest& m, Diagnostics& d) : m_(m), d_(d) {}

  // Where a manifest path leads: beside the manifest, or else into the
  // first --search folder that has it.
  std::filesystem::path locate(const PathValue& p) const {
    const std::filesystem::path here = m_.base / p.path;
    if (!std::filesystem::path(p.path).is_relative() || std::filesystem::exists(here)) return here;
    for (const std::filesystem::path& dir : m_.search) {
      if (std::filesystem::exists(dir / p.path)) return dir / p.path;
    }
    return here;
  }

  bool read(const PathValue& p, std::vector<std::uint8_t>& out) {
    std::string error;
    if (read_file(locate(p), out, error)) return true;
    d_.error(m_.file, p.line, "cannot read '" + p.path + "': " + error);
    return false;
  }

  // Pictures and the sound bank are stored once however often they are named.
  void load_shared(const PathValue& p, bool picture) {
    if (!p.present() || m_.files.contains(p.path) || failed_.contains(p.path)) return;
    std::vector<std::uint8_t> bytes;
    if (picture) {
      // A GIF is stored as it is, a PNG converted to one; either must be a
      // picture the reader can show, or the reader would end when showing it.
      std::string error;
      if (!picture_for_issue(locate(p), bytes, error)) {
        d_.error(m_.file, p.line, "'" + p.path + "' is no picture the reader can show: " + error);
        failed_[p.path] = true;
        return;
      }
    } else if (!read(p, bytes)) {
      failed_[p.path] = true;
      return;
    }
    m_.files[p.path] = std::move(bytes);
  }

  // `art_starts_at_line` places an .ans file's first line on the page.
  std::optional<TextPage> page(const PathValue& p, bool allow_spans, int art_starts_at_line) {
    std::vector<std::uint8_t> bytes;
    if (!read(p, bytes)) return std::nullopt;
    const std::string shown = m_.display(p.path);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string ext = lower_extension(p.path);
    if (ext == ".txt") return compile_article(text, shown, d_, allow_spans);
    if (ext == ".scr") return compile_screen(text, shown, d_, allow_spans);
    if (!allow_spans) {
      d_.error(m_.file, p.line, "a plain item's file must be .txt or .scr (data = stores characters as they are)");
      return std::nullopt;
    }
    if (ext == ".ans") return compile_ansi(bytes, shown, d_, art_starts_at_line);
    if (ext == ".bin") {
      if (bytes.size() % kLineBytes != 0) {
        d_.error(m_.file, p.line, "'" + p.path + "' is " + std::to_string(bytes.size()) +
                                      " bytes, not a whole number of 160-byte lines");
        return std::nullopt;
      }
      TextPage raw;
      raw.bytes = std::move(bytes);
      raw.source_lines.assign(raw.bytes.size() / kLineBytes, 0);
      return raw;
    }
    d_.error(m_.file, p.line, "'" + p.path + "': the builder reads .txt, .scr, .ans and .bin files");
    return std::nullopt;
  }

  // Limits that depend on what the page is used for. A line the author can
  // find in the content file is named there; otherwise the manifest's line.
  // `art` is where ANSI art starts (0 for other files), for the hints.
  void check_page(const TextPage& page, const PathValue& p, const PageUse& use, int art) {
    const std::string shown = m_.display(p.path);
    auto where = [&](int page_line, std::string message) {
      const int source = page_line < page.lines() ? page.source_lines[static_cast<std::size_t>(page_line)] : 0;
      if (source > 0) {
        d_.error(shown, source, std::move(message));
      } else {
        d_.error(m_.file, p.line, "'" + p.path + "': " + message);
      }
    };
    if (page.lines() == 0) {
      d_.error(m_.file, p.line, "'" + p.path + "' makes an empty page");
      return;
    }
    if (page.lines() > use.max_lines) {
      where(use.max_lines, use.what + " has at most " + std::to_string(use.max_lines) + " lines; this one has " +
                               std::to_string(page.lines()) +
                               (art == 2 ? " (the art starts on line 2; if its first line is empty, "
                                           "art_starts_at_line = 1 starts it on line 1)"
                                         : ""));
    }
    if (const int column = status_line_mark(page); use.status_line && column >= 0) {
      const std::uint8_t ch = page.bytes[static_cast<std::size_t>(column) * 2];
      where(0, "line 1 is the reader's status bar; leave it empty (column " + std::to_string(column + 1) + " holds '" +
                   cp437::to_utf8(std::span(&ch, 1)) + "')" +
                   (art == 1 ? "; without art_starts_at_line = 1 the art starts on line 2" : ""));
    }
  }

  // A reader form or application page: every field where the reader's
  // table puts it; the underscores that mark fields become blanks.
  void check_form_page(TextPage& page, const ItemSpec& item) {
    if (item.type != issue::kReaderForm && item.type != issue::kApplication) return;
    const std::string shown = m_.display(item.file.path);
    for (const FormProblem& p : form_page_problems(page.bytes, item.type)) {
      const int source = p.line > 0 && p.line <= page.lines() ? page.source_lines[static_cast<std::size_t>(p.line - 1)] : 0;
      if (source > 0) {
        d_.error(shown, source, p.reason);
      } else {
        d_.error(m_.file, item.file.line, "'" + item.file.path + "': " + p.reason);
      }
    }
    blank_field_marks(page.bytes, item.type);
  }

  static constexpr const char* kSectionsInMarkup =
      "a sectioned item's file must be a .txt article that marks its seven sections with @section lines";

  // The section table of a sectioned article: section 1 starts at the top,
  // each later one on its heading's line, and entry 8 holds the size.
  void section_table(ItemSpec& item, const TextPage& page) {
    if (lower_extension(item.file.path) != ".txt") {
      d_.error(m_.file, item.file.line, kSectionsInMarkup);
      return;
    }
    const auto& marked = page.sections;
    if (static_cast<int>(marked.size()) != kSectionCount) {
      const int line = marked.size() > static_cast<std::size_t>(kSectionCount)
                           ? marked[static_cast<std::size_t>(kSectionCount)].source_line
                           : 0;
      const std::string message = "a sectioned article has " + std::to_string(kSectionCount) +
                                  " sections (@section lines); this one has " + std::to_string(marked.size());
      if (line > 0) {
        d_.error(m_.display(item.file.path), line, message);
      } else {
        d_.error(m_.file, item.file.line, "'" + item.file.path + "': " + message);
      }
      return;
    }
    for (std::size_t k = 0; k < marked.size(); ++k) {
      item.sections[k].heading = marked[k].heading;
      item.sections[k].start = static_cast<std::uint16_t>(k == 0 ? 0 : marked[k].line * kLineBytes);
    }
    // A page over 64,000 bytes is reported by the size check.
    item.sections[kSectionCount] = {"", static_cast<std::uint16_t>(std::min<std::size_t>(page.bytes.size(), 0xFFFF))};
  }

  bool check_size(const ItemSpec& item, const PathValue& p, std::size_t size, std::int32_t max, bool lines) {
    if (lines && size % kLineBytes != 0) {
      d_.error(m_.file, p.line, "'" + p.path + "' is " + std::to_string(size) +
                                    " bytes, not a whole number of 160-byte lines");
      return false;
    }
    if (size > static_cast<std::size_t>(max)) {
      d_.error(m_.file, p.line, "'" + p.path + "' is " + std::to_string(size) + " bytes; " +
                                    a_or_an(item_type_name(item.type)) + " item holds at most " + std::to_string(max));
      return false;
    }
    return true;
  }

  void item(ItemSpec& item) {
    load_shared(item.picture, true);
    const auto info = item_type(item.type);
    if (!info) return;
    const bool sectioned = info->data == ItemData::kSectioned;
    // The table number byte follows the page and counts in the size.
    const std::int32_t max_page = sectioned ? info->max_size - 1 : info->max_size;
    switch (info->data) {
      case ItemData::kPage:
      case ItemData::kSectioned:
        if (item.file.present()) {
          const PageUse use{a_or_an(std::string(info->name)) + " page", max_page / kLineBytes, info->status_line};
          if (auto page = this->page(item.file, true, item.art_starts_at_line)) {
            check_page(*page, item.file, use, art_line(item.file, item.art_starts_at_line));
            check_form_page(*page, item);
            if (sectioned) section_table(item, *page);
            item.bytes = std::move(page->bytes);
          }
        } else if (item.data.present() && read(item.data, item.bytes)) {
          check_size(item, item.data, item.bytes.size(), max_page, true);
          if (sectioned) d_.error(m_.file, item.data.line, kSectionsInMarkup);
        }
        if (sectioned) item.bytes.push_back(static_cast<std::uint8_t>(item.section));
        break;
      case ItemData::kPlain:
        if (item.file.present()) {
          if (auto page = this->page(item.file, false, item.art_starts_at_line)) {
            check_page(*page, item.file, {"a plain item", info->max_size / kColumns, false}, 0);
            for (std::size_t i = 0; i < page->bytes.size(); i += 2) item.bytes.push_back(page->bytes[i]);
          }
        } else if (item.data.present() && read(item.data, item.bytes)) {
          check_size(item, item.data, item.bytes.size(), info->max_size, false);
        }
        break;
      case ItemData::kQuiz:
        if (item.file.present()) {
          std::vector<std::uint8_t> bytes;
          if (lower_extension(item.file.path) != ".quiz") {
            d_.error(m_.file, item.file.line, "a quiz item's file must be a .quiz source (data = stores quiz data as it is)");
          } else if (read(item.file, bytes)) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (auto quiz = compile_quiz(text, m_.display(item.file.path), d_)) item.bytes = std::move(*quiz);
          }
        } else if (item.data.present() && read(item.data, item.bytes)) {
          // Stored as it is, but never a quiz the reader would refuse.
          if (check_size(item, item.data, item.bytes.size(), info->max_size, false)) {
            if (const std::string problem = issue::quiz_problem(item.bytes); !problem.empty()) {
              d_.error(m_.file, item.data.line, "'" + item.data.path + "' is no sound quiz: " + problem);
            }
          }
        }
        break;
      case ItemData::kBallot:
        if (item.file.present()) {
          std::vector<std::uint8_t> bytes;
          if (lower_extension(item.file.path) != ".ballot") {
            d_.error(m_.file, item.file.line, "a voting item's file must be a .ballot source (data = stores voting data as it is)");
          } else if (read(item.file, bytes)) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (auto ballot = compile_ballot(text, m_.display(item.file.path), d_)) item.bytes = std::move(*ballot);
          }
        } else if (item.data.present() && read(item.data, item.bytes)) {
          // Stored as it is, but never a ballot the reader would refuse.
          if (check_size(item, item.data, item.bytes.size(), info->max_size, false)) {
            if (const std::string problem = issue::voting_problem(item.bytes); !problem.empty()) {
              d_.error(m_.file, item.data.line, "'" + item.data.path + "' is no sound ballot: " + problem);
            }
          }
        }
        break;
      case ItemData::kRaw:
        if (item.data.present() && read(item.data, item.bytes)) {
          check_size(item, item.data, item.bytes.size(), info->max_size, false);
        }
        break;
      case ItemData::kProgram: {
        // The executable as it is, read from file or data alike.
        const PathValue& p = item.file.present() ? item.file : item.data;
        if (p.present() && read(p, item.bytes) && check_size(item, p, item.bytes.size(), info->max_size, false) &&
            item.bytes.empty()) {
          d_.error(m_.file, p.line, "'" + p.path + "' is empty: a program item needs the program's image");
        }
        break;
      }
      default:
        break;  // menus and passwords are settled by the manifest alone
    }
  }

  // The eleven effects converted and packed into the sample bank.
  void sound_effects() {
    const auto& files = m_.issue.sound_effects;
    if (files.size() != static_cast<std::size_t>(issue::kEffects)) return;  // reported with the manifest
    std::vector<std::vector<std::int8_t>> samples;
    std::size_t total = 0;
    for (const PathValue& p : files) {
      std::vector<std::uint8_t> bytes;
      if (!read(p, bytes)) return;
      const std::string ext = lower_extension(p.path);
      std::vector<std::int8_t> s;
      if (ext == ".wav") {
        std::string problem;
        auto decoded = decode_wav(bytes, problem);
        if (!decoded) {
          d_.error(m_.file, p.line, "'" + p.path + "': " + problem);
          return;
        }
        s = std::move(*decoded);
      } else if (ext == ".raw" || ext == ".s8") {
        s.assign(bytes.begin(), bytes.end());
      } else {
        d_.error(m_.file, p.line, "'" + p.path + "': a sound effect is a .wav file or raw signed 8-bit samples (.raw, .s8)");
        return;
      }
      if (s.empty()) {
        d_.error(m_.file, p.line, "'" + p.path + "' holds no samples");
        return;
      }
      total += s.size();
      samples.push_back(std::move(s));
    }
    if (total > kMaxSampleBankSamples) {
      d_.error(m_.file, m_.issue.sound_effects_line,
               "the sound effects hold " + std::to_string(total) + " samples; the reader loads at most " +
                   std::to_string(kMaxSampleBankSamples) + " (about 18 s at 11,111 Hz)");
      return;
    }
    m_.issue.packed_sound_bank = issue::pack_sample_bank(samples);
  }

  void run() {
    for (std::size_t i = 0; i < m_.issue.pictures.size(); ++i) load_shared(m_.issue.pictures[i], true);
    load_shared(m_.issue.sound_bank, false);
    sound_effects();
    for (MenuSpec& menu : m_.menus) {
      if (menu.page.present()) {
        if (auto page = this->page(menu.page, true, menu.art_starts_at_line)) {
          check_page(*page, menu.page, {"a menu page", kMaxMenuPageLines, true}, art_line(menu.page, menu.art_starts_at_line));
          menu.page_bytes = std::move(page->bytes);
        }
      }
      for (ItemSpec& i : menu.items) item(i);
    }
    one_article_per_table();
  }

  // Search reads one article through each of the four section tables: a
  // second article given the same number would silently take the table from
  // the first. The same article in two menus is one article.
  void one_article_per_table() {
    std::map<int, const ItemSpec*> owner;
    for (const MenuSpec& menu : m_.menus) {
      for (const ItemSpec& i : menu.items) {
        const auto info = item_type(i.type);
        if (!info || info->data != ItemData::kSectioned || i.section < 1 || i.section > 4) continue;
        const auto [first, fresh] = owner.try_emplace(i.section, &i);
        const ItemSpec& other = *first->second;
        if (fresh || (other.file.path == i.file.path && other.data.path == i.data.path)) continue;
        const std::string what = other.file.present() ? other.file.path : other.data.path;
        d_.error(m_.file, i.line, "section = " + std::to_string(i.section) + " is already the article '" + what +
                                      "' (line " + std::to_string(other.line) + "); each of the four section tables holds one article");
      }
    }
  }

 private:
  Manifest& m_;
  Diagnostics& d_;
  std::map<std::string, bool> failed_;
};

}  // namespace

void compile_content(Manifest& manifest, Diagnostics& diagnostics) { Compiler(manifest, diagnostics).run(); }

}  // namespace builder
