// A readable listing of a built issue: the directory, the options record and
// the menu tree with each item's key, type, offset, size and picture, and the
// first line of text items so that a listing can be matched to the sources.
#include <algorithm>
#include <cstdio>
#include <set>

#include "commands.h"
#include "format/sample_bank.h"
#include "item_types.h"
#include "forms.h"
#include "quiz.h"

namespace builder {
namespace {

// Formats into a 256-byte buffer, so longer output is cut to 255 characters; snprintf always ends
// the buffer with a zero, which is where the string copy stops.
std::string format(const char* fmt, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

// Writes the listing of one issue to out_; shown_ and open_ last for the whole walk, so each menu
// record is expanded once and a menu that leads back to itself is not followed.
class Inspector {
 public:
  Inspector(const IssueView& issue, std::ostream& out) : issue_(issue), out_(out) {}

  // Prints, in order: the file's geometry, the seven well-known directory entries, the options
  // record, the sound effects, sectioned tables 1 to 4, and then the menu tree, starting from the
  // root record kept in the directory.
  void run() {
    const issue::IssueDirectory& d = issue_.directory;
    out_ << format("file size           %lld\n", static_cast<long long>(issue_.file.size()));
    out_ << format("directory at        %lld\n", static_cast<long long>(issue_.directory_at));
    out_ << format("content start       %lld\n", static_cast<long long>(issue_.content_start()));
    out_ << format("content length      %lld\n", static_cast<long long>(issue_.content_length()));
    const char* names[] = {"after-form picture", "title picture", "end picture", "intro picture",
                           "reserved",           "sound bank",    "options record"};
    for (std::size_t i = 0; i < 7; ++i) out_ << format("%-20s%d\n", names[i], d.well_known[i]);
    options();
    sound_effects();
    for (int t = 1; t <= 4; ++t) {
      const auto& table = d.section_table[static_cast<std::size_t>(t)];
      // A sectioned table is skipped when both its offset and entry 7's start are zero; entry 7's
      // start is printed as the table's byte count, and entries 0 to 6 are printed as
      // heading@start.
      if (d.sectioned_offset[static_cast<std::size_t>(t)] == 0 && table[7].start == 0) continue;
      out_ << format("sectioned %d         offset %d, %u bytes:", t, d.sectioned_offset[static_cast<std::size_t>(t)],
                     table[7].start);
      for (int k = 0; k < 7; ++k) out_ << " " << table[static_cast<std::size_t>(k)].heading << "@" << table[static_cast<std::size_t>(k)].start;
      out_ << "\n";
    }
    out_ << "\nmenu root: ";
    menu(d.root, 1);
  }

 private:
  // The samples of effects 1..11, as far as the bank lies in the content.
  void sound_effects() {
    const std::int64_t bank = issue_.directory.well_known[issue::kSoundBank];
    // An offset of 0 means the issue has no sound bank.
    if (bank == 0) return;
    out_ << "sound effects       ";
    std::int64_t at = bank;
    for (int n = 1; n <= issue::kEffects; ++n) {
      // Each record is a 4-byte length followed by that many bytes. With a bank at 1000 and
      // lengths 10 and 20, records are read at 1000, 1014 and 1038. A record whose length would
      // run past the content ends the list early.
      if (!issue_.inside(at, 4)) break;
      const std::uint32_t length = issue_.sample_length_at(bank, at);
      out_ << format(n == 1 ? "%d:%u" : " %d:%u", n, length);
      at += 4 + static_cast<std::int64_t>(length);
    }
    out_ << " samples\n";
  }

  void options() {
    const std::int64_t at = issue_.directory.well_known[issue::kOptionsRecord];
    // Both a zero offset and a record reaching past the content print "(none)", so a partial
    // record is never decoded.
    if (at == 0 || !issue_.inside(at, issue::kOptionsRecordBytes)) {
      out_ << "options             (none)\n";
      return;
    }
    const auto bytes = issue_.read(at, issue::kOptionsRecordBytes, false);
    const auto o = issue::decode_options(std::span(bytes).first<issue::kOptionsRecordBytes>());
    out_ << format("options             music_volume %d, sound_volume %d, tune %d, rotate_music %s, mouse_support %s, "
                   "brightness %d, font %d\n",
                   o.music_volume, o.sound_volume, o.tune, o.rotate_music ? "on" : "off",
                   o.mouse_support ? "on" : "off", o.brightness, o.font);
  }

  // The first line with any text, for orientation.
  std::string first_line(std::int64_t offset, std::int64_t size, bool with_attributes) {
    if (size <= 0 || !issue_.inside(offset, size)) return {};
    // A line takes 160 bytes when the page has attributes and 80 bytes when it is plain. The scan
    // starts at the second line, looks at no more than 199 lines, and skips a partial last line.
    const std::int64_t line = with_attributes ? 160 : 80;
    // Line 1 is the status bar; the reader never shows what lies there.
    for (std::int64_t at = line; at + line <= size && at < 200 * line; at += line) {
      std::string text = page_to_text(issue_.read(offset + at, line, true), with_attributes);
      const auto first = text.find_first_not_of(" \n");
      if (first == std::string::npos) continue;
      text = text.substr(first);
      // The trim cannot hit npos, because find_first_not_of already found a character that is
      // kept.
      text.erase(text.find_last_not_of(" \n") + 1);
      // Longer text is cut to 47 characters plus "...", so the quoted part is at most 50
      // characters.
      if (text.size() > 50) text = text.substr(0, 47) + "...";
      return "  \"" + text + "\"";
    }
    return {};
  }

  void menu(const issue::MenuRecord& r, int depth) {
    const int left = r.left_count;
    const int right = r.right_count;
    out_ << format("page @%d, %d bytes (%d lines); first row %d; left %d at %d width %d; right %d at %d width %d\n",
                   r.offset[0], r.size[0], r.size[0] / 160, r.first_row, left, r.left_column, r.left_width, right,
                   r.right_column, r.right_width);
    const std::string indent(static_cast<std::size_t>(depth - 1) * 6, ' ');
    // Items are numbered from 1, and index 0 of offset and size holds the menu's own page.
    // Clamping the count keeps a corrupt count from reading past the item arrays.
    const int count = std::clamp(left + right, 0, issue::kMaxItems);
    for (int i = 1; i <= count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const std::int16_t type = r.type[k];
      const auto info = item_type(type);
      // A type that item_type does not know is treated as kNone, so it gets no first line and no
      // decoding.
      const ItemData data = info ? info->data : ItemData::kNone;
      std::string line = indent + format("%3d %c %-12s @%-9d %7d", i, item_key(i, left), item_type_name(type).c_str(),
                                         r.offset[k], r.size[k]);
      if (r.picture[k] != 0) line += format("  picture @%d", r.picture[k]);
      if (data == ItemData::kPage) line += first_line(r.offset[k], r.size[k], true);
      // For sectioned items the last byte is left out of the text scan.
      if (data == ItemData::kSectioned) line += first_line(r.offset[k], r.size[k] - 1, true);
      if (data == ItemData::kPlain) line += first_line(r.offset[k], r.size[k], false);
      out_ << line << "\n";
      if (data == ItemData::kQuiz) quiz(r.offset[k], r.size[k], indent + "      ");
      if (data == ItemData::kBallot) ballot(r.offset[k], r.size[k], indent + "      ");
      // The form check depends on the type number, not the data kind, so a form page gets both its
      // first line and its field report.
      if (type == issue::kReaderForm || type == issue::kApplication) form_page(type, r.offset[k], r.size[k], indent + "      ");
      if (data == ItemData::kMenu || data == ItemData::kLocked) submenu(r, i, depth, indent);
    }
  }

  // The quiz header decoded, one line a question.
  void quiz(std::int64_t offset, std::int64_t size, const std::string& indent) {
    // The size is capped at kDirectLoadBytes and checked against the content before the read, so a
    // corrupt size cannot cause a large or out-of-range read.
    if (size < 0 || size > kDirectLoadBytes || !issue_.inside(offset, size)) {
      out_ << indent << "(quiz data outside the content area)\n";
      return;
    }
    const std::string text = describe_quiz(issue_.read(offset, size, true));
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out_ << indent << text.substr(at, end - at) << "\n";
      at = end + 1;
    }
  }

  void lines_of(const std::string& text, const std::string& indent) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out_ << indent << text.substr(at, end - at) << "\n";
      at = end + 1;
    }
  }

  // The voting header decoded, one line a group.
  void ballot(std::int64_t offset, std::int64_t size, const std::string& indent) {
    if (size < 0 || size > kDirectLoadBytes || !issue_.inside(offset, size)) {
      out_ << indent << "(voting data outside the content area)\n";
      return;
    }
    lines_of(describe_ballot(issue_.read(offset, size, true)), indent);
  }

  // Whether a form page's fields stand where the reader looks for them.
  void form_page(std::int16_t type, std::int64_t offset, std::int64_t size, const std::string& indent) {
    // Data outside the content prints nothing here, while quiz and ballot print a note.
    if (size < 0 || size > kDirectLoadBytes || !issue_.inside(offset, size)) return;
    const auto problems = form_page_problems(issue_.read(offset, size, true), type);
    if (problems.empty()) {
      out_ << indent << "fields: every field where the reader's table puts it\n";
      return;
    }
    for (const FormProblem& p : problems) {
      out_ << indent << (p.line > 0 ? "line " + std::to_string(p.line) + ": " : std::string()) << p.reason << "\n";
    }
  }

  void submenu(const issue::MenuRecord& r, int i, int depth, const std::string& indent) {
    const std::int64_t at = submenu_record_offset(r, i);
    out_ << indent << "      menu @" << at << ": ";
    if (!issue_.inside(at, issue::kMenuRecordBytes)) {
      out_ << "(outside the content area)\n";
    } else if (depth >= kMaxMenuDepth || open_.contains(at)) {
      out_ << "(not followed: nested too deep or encloses itself)\n";
    } else if (shown_.contains(at)) {
      out_ << "(listed above)\n";
    } else {
      shown_.insert(at);
      open_.insert(at);
      menu(issue_.record_at(at), depth + 1);
      // Taken off after the recursion returns, so open_ keeps only the ancestors of the record
      // being listed.
      open_.erase(at);
    }
  }

  const IssueView& issue_;
  std::ostream& out_;
  std::set<std::int64_t> shown_;
  std::set<std::int64_t> open_;
};

}  // namespace

// A new Inspector for each call, so shown_ and open_ start empty for every issue.
void inspect_issue(const IssueView& issue, std::ostream& out) { Inspector(issue, out).run(); }

}  // namespace builder
