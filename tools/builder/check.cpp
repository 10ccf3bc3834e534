// Consistency check of a built issue: the directory, every menu record down
// the tree and every piece of data they point at, judged by the same limits
// the builder applies. Menus reached by several items are checked once.
#include <algorithm>
#include <map>

#include "commands.h"
#include "item_types.h"
#include "picture.h"
#include "format/form_format.h"
#include "format/quiz_format.h"
#include "format/sample_bank.h"
#include "samples.h"

namespace builder {
namespace {

// Walks the menu tree depth-first from the root, collecting each problem as text instead of
// stopping at the first. path_ holds the offsets of the menus enclosing the current one, which
// exposes cycles. seen_ maps each menu's offset to the shallowest depth it was checked at.
class Checker {
 public:
  explicit Checker(const IssueView& issue) : issue_(issue) {}

  std::vector<std::string> run() {
    const issue::IssueDirectory& d = issue_.directory;
    if (d.root.offset[0] != 0) problem("root menu", "its page is at offset " + std::to_string(d.root.offset[0]) + ", not 0");
    check_well_known();
    // The root counts as depth 1 against kMaxMenuDepth.
    menu(d.root, "root menu", 1);
    return std::move(problems_);
  }

 private:
  void problem(const std::string& where, const std::string& what) { problems_.push_back(where + ": " + what); }

  // Reports the span and returns false, so callers skip reading bytes that lie outside the content
  // area.
  bool span_inside(const std::string& where, std::int64_t offset, std::int64_t size) {
    if (issue_.inside(offset, size)) return true;
    problem(where, "offset " + std::to_string(offset) + " + " + std::to_string(size) +
                       " bytes lies outside the content area (length " + std::to_string(issue_.content_length()) + ")");
    return false;
  }

  void picture(const std::string& where, std::int64_t offset) {
    // Offset 0 means no picture. The first six bytes must lie inside before gif_problem reads from
    // there.
    if (offset == 0 || !span_inside(where, offset, 6)) return;
    // The picture runs at most to the end of the content area.
    if (const std::string why = gif_problem(issue_.rest_from(offset)); !why.empty()) {
      problem(where, "the picture at offset " + std::to_string(offset) + " cannot be shown: " + why);
    }
  }

  // Eleven records, each a scrambled length and that many samples, all
  // inside the content area and together within what the reader loads.
  void sound_bank(std::int64_t offset) {
    // `at` steps from record to record: with lengths 100 and 50, the second record starts at
    // offset + 104 and the third at offset + 158. sample_length_at also takes the bank's start
    // `offset`.
    std::int64_t at = offset;
    std::int64_t total = 0;
    for (int n = 1; n <= issue::kEffects; ++n) {
      const std::string where = "sound effect " + std::to_string(n);
      if (!span_inside(where, at, 4)) return;
      const std::int64_t length = issue_.sample_length_at(offset, at);
      if (!span_inside(where, at + 4, length)) return;
      total += length;
      at += 4 + length;
    }
    if (total > static_cast<std::int64_t>(kMaxSampleBankSamples)) {
      problem("sound bank", "holds " + std::to_string(total) + " samples; the reader loads at most " +
                                std::to_string(kMaxSampleBankSamples));
    }
  }

  void check_well_known() {
    const auto& known = issue_.directory.well_known;
    const char* names[] = {"after-form picture", "title picture", "end picture", "intro picture"};
    // The first four well-known entries are pictures, in the order of `names`.
    for (int i = 0; i < 4; ++i) picture(names[i], known[static_cast<std::size_t>(i)]);
    if (known[issue::kSoundBank] != 0) sound_bank(known[issue::kSoundBank]);
    const std::int64_t options = known[issue::kOptionsRecord];
    // An issue must carry an options record; each decoded setting may not exceed its listed upper
    // bound.
    if (options == 0) {
      problem("options record", "the issue has none");
    } else if (span_inside("options record", options, issue::kOptionsRecordBytes)) {
      const auto bytes = issue_.read(options, issue::kOptionsRecordBytes, false);
      const auto o = issue::decode_options(std::span(bytes).first<issue::kOptionsRecordBytes>());
      const struct {
        const char* name;
        int value, hi;
      } settings[] = {{"music volume", o.music_volume, 16}, {"sound volume", o.sound_volume, 16},
                      {"tune", o.tune, 12},                 {"brightness", o.brightness, 15},
                      {"font", o.font, 11}};
      for (const auto& s : settings) {
        if (s.value > s.hi) problem("options record", std::string(s.name) + " " + std::to_string(s.value) + " is above " + std::to_string(s.hi));
      }
    }
  }

  void layout(const issue::MenuRecord& r, const std::string& where) {
    const int left = r.left_count;
    const int right = r.right_count;
    // A count out of range is reported and ends the layout check; menu() clamps the count
    // separately before walking the items.
    if (left < 0 || right < 0 || left + right < 1 || left + right > issue::kMaxItems) {
      problem(where, std::to_string(left) + " left and " + std::to_string(right) + " right items; a menu has 1..32");
      return;
    }
    // Items fill rows first_row to first_row + max(left, right) - 1. For example, first_row 20
    // with 7 items reaches row 26, off the screen.
    const int last_row = r.first_row + std::max(left, right) - 1;
    if (r.first_row < 1 || last_row > 25) {
      problem(where, "items on rows " + std::to_string(r.first_row) + ".." + std::to_string(last_row) + ", off the screen");
    }
    auto column = [&](const char* side, int count, int col, int width) {
      // Only a side that has items is checked; its bar must end by column 80.
      if (count > 0 && (col < 1 || width < 1 || col + width - 1 > 80)) {
        problem(where, std::string(side) + " bar at column " + std::to_string(col) + ", width " + std::to_string(width) +
                           ", off the screen");
      }
    };
    column("left", left, r.left_column, r.left_width);
    column("right", right, r.right_column, r.right_width);
    const std::int32_t page = r.size[0];
    // The menu page must be between one 160-byte line and a full screen, in whole lines, and it
    // must lie inside the content area.
    if (page < issue::kLineBytes || page > issue::kScreenBytes || page % issue::kLineBytes != 0) {
      problem(where, "menu page of " + std::to_string(page) + " bytes (1 to 25 lines of 160)");
    } else {
      span_inside(where + " page", r.offset[0], page);
    }
  }

  void item(const issue::MenuRecord& r, int i, const std::string& menu_path, int depth) {
    const auto k = static_cast<std::size_t>(i);
    const std::string where = menu_path + " item " + std::to_string(i) + " (" + item_type_name(r.type[k]) + ")";
    picture(where + " picture", r.picture[k]);
    const auto info = item_type(r.type[k]);
    if (!info) return;
    const std::int64_t offset = r.offset[k];
    const std::int64_t size = r.size[k];
    switch (info->data) {
      case ItemData::kNone: return;
      case ItemData::kMenu:
      case ItemData::kLocked: {
        // For a locked menu, the low byte of size is the password's length, and the menu record
        // follows the password. A size of 5 puts the record at offset + 5.
        const std::int64_t n = info->data == ItemData::kLocked ? (size & 0xFF) : 0;
        if (info->data == ItemData::kLocked && (n < 1 || n > kMaxPasswordChars)) problem(where, "password of " + std::to_string(n) + " characters");
        if (span_inside(where, offset, n + static_cast<std::int64_t>(issue::kMenuRecordBytes))) {
          // Sub-menus are named by their item numbers down the tree: "menu 3", then "menu 3/2".
          submenu(offset + n, (menu_path == "root menu" ? "menu " : menu_path + "/") + std::to_string(i), depth + 1);
        }
        return;
      }
      case ItemData::kPassword: {
        const std::int64_t n = size & 0xFF;
        if (n < 1 || n > kMaxPasswordChars) problem(where, "password of " + std::to_string(n) + " characters");
        span_inside(where, offset, n);
        return;
      }
      default: break;
    }
    const bool sectioned = info->data == ItemData::kSectioned;
    // A sectioned item's last byte is its section table number, so only size - 1 must be whole
    // lines. A size of 1601 gives a page of 1600 bytes, which is 10 lines.
    const std::int64_t page = sectioned ? size - 1 : size;
    const bool lines = info->data == ItemData::kPage || sectioned;
    if (size < 1 || size > info->max_size || (lines && (page < 1 || page % issue::kLineBytes != 0))) {
      problem(where, "size " + std::to_string(size) + ": must be 1.." + std::to_string(info->max_size) + " bytes" +
                         (lines ? " of whole 160-byte lines" : ""));
      return;
    }
    if (!span_inside(where, offset, size)) return;
    if (info->data == ItemData::kQuiz) {
      if (const std::string p = issue::quiz_problem(issue_.read(offset, size, true)); !p.empty()) problem(where, p);
    }
    if (info->data == ItemData::kBallot) {
      if (const std::string p = issue::voting_problem(issue_.read(offset, size, true)); !p.empty()) problem(where, p);
    }
    if (sectioned) {
      // That trailing byte picks one of the four section tables.
      const std::uint8_t t = issue_.read(offset + size - 1, 1, true)[0];
      if (t < 1 || t > 4) problem(where, "section table " + std::to_string(t) + ", not 1..4");
    }
  }

  void submenu(std::int64_t offset, const std::string& where, int depth) {
    // The cycle test comes before the depth test, so a cycle is reported as a cycle rather than as
    // nesting that is too deep.
    for (const std::int64_t open : path_) {
      if (open == offset) {
        problem(where, "opens a menu that encloses it (the menu tree has a cycle)");
        return;
      }
    }
    if (depth > kMaxMenuDepth) {
      problem(where, "menus nest deeper than " + std::to_string(kMaxMenuDepth));
      return;
    }
    // A menu is checked again only when it is reached at a shallower depth, where its sub-menus
    // have more room under kMaxMenuDepth.
    if (const auto it = seen_.find(offset); it != seen_.end() && it->second >= depth) return;
    seen_[offset] = depth;
    path_.push_back(offset);
    // The push and pop around the recursion keep path_ limited to the menus enclosing the one
    // being checked.
    menu(issue_.record_at(offset), where, depth);
    path_.pop_back();
  }

  void menu(const issue::MenuRecord& r, const std::string& where, int depth) {
    layout(r, where);
    // The clamp keeps a bad count, which layout has already reported, from driving the loop below
    // 0 or past kMaxItems.
    const int count = std::clamp(r.left_count + r.right_count, 0, issue::kMaxItems);
    for (int i = 1; i <= count; ++i) item(r, i, where, depth);
  }

  const IssueView& issue_;
  std::vector<std::string> problems_;
  std::vector<std::int64_t> path_;
  std::map<std::int64_t, int> seen_;
};

}  // namespace

std::vector<std::string> check_issue(const IssueView& issue) { return Checker(issue).run(); }

}  // namespace builder
