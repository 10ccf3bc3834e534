// The ballot page, top to bottom: line 1 empty (the reader's cursor rests
// at its first cell before the first box), the title centred in 0Fh on line
// 2, an empty line, the introduction in 07h from column 2; then for each
// group an empty line, "N." in 0Fh at column 2 and the question in 0Eh from
// column 6, an empty line and the choices ("[ ] text"); a last empty line.
//
// Form pages are checked against the reader's field tables.
#include "forms.h"

#include <algorithm>

#include "codepage/cp437.h"
#include "format/form_format.h"
#include "format/issue_format.h"
#include "source_head.h"
#include "text_page.h"
#include "words.h"

namespace builder {
namespace {

// Text attributes: 0Fh bright white for the title and group numbers, 0Eh yellow for questions, 07h
// grey for everything else.
constexpr std::uint8_t kTitle = 0x0F;
constexpr std::uint8_t kNumber = 0x0F;
constexpr std::uint8_t kQuestion = 0x0E;
constexpr std::uint8_t kText = 0x07;

// The line is the source line, used for mistakes and for mapping page lines back to the source.
struct Choice {
  std::string text;  // CP437
  int line = 0;
};

struct Group {
  int line = 0;
  std::string text;  // CP437, whitespace collapsed
  std::vector<Choice> choices;
};

// head_ handles the title, the introduction and its blank lines, and the page-size check, while
// this class handles groups and choices. parse() feeds each source line to take(), and finish()
// checks the whole ballot and lays out the page only if no mistake was reported.
class BallotParser {
 public:
  BallotParser(const std::string& file, Diagnostics& d) : file_(file), d_(d), head_(file, d, "ballot") {}

  // The voting data, or nothing after reporting the source's mistakes.
  std::optional<std::vector<std::uint8_t>> parse(std::string_view source) {
    // Errors already recorded before this ballot are counted, so finish() can tell whether this
    // ballot added any.
    before_ = d_.all().size();
    last_line_ = head_.read(source, [this](const std::string& line, int number) { take(line, number); });
    return finish();
  }

  // The page; `page_source` gets the source line of every page line.
  std::vector<std::uint8_t> lay_out(std::vector<int>* page_source = nullptr) const {
    TextPage page;
    head_.lay_out(page, kText, kTitle);
    issue::VotingHeader h;
    h.column = kBallotBoxColumn;
    h.groups = static_cast<std::int16_t>(groups_.size());
    int box = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const Group& group = groups_[g];
      page.add_line(kText, group.line);
      // A long question wraps over several lines; only the first gets the number.
      const std::vector<std::string> text = wrap(group.text, kBallotQuestionWidth);
      for (std::size_t k = 0; k < text.size(); ++k) {
        const int line = page.add_line(kText, group.line);
        // put() takes a column counted from 0 here, so 1 puts "N." at column 2 and each column
        // constant is reduced by one.
        if (k == 0) page.put(line, 1, cells(std::to_string(g + 1) + ".", kNumber));
        page.put(line, kBallotQuestionColumn - 1, cells(text[k], kQuestion));
      }
      page.add_line(kText, group.line);
      for (const Choice& c : group.choices) {
        const int line = page.add_line(kText, c.line);
        // '[' lands one column before kBallotBoxColumn and ']' one after it, the shape the form
        // checker asks of a check box.
        page.put(line, kBallotBoxColumn - 2, cells("[ ]", kText));
        page.put(line, kBallotChoiceColumn - 1, cells(c.text, kText));
        ++box;
        // The bound keeps the index inside box_line; a ballot with more boxes has already been
        // reported in take().
        if (box <= issue::kVotingMaxBoxes) h.box_line[static_cast<std::size_t>(box)] = static_cast<std::int16_t>(line + 1);
      }
      h.last_box[g + 1] = static_cast<std::int16_t>(box);
    }
    page.add_line(kText, last_line_);
    // The line count is clamped to what an int16_t holds.
    h.lines = static_cast<std::int16_t>(std::min(page.lines(), 32767));
    if (page_source != nullptr) *page_source = page.source_lines;
    // The data is the encoded voting header followed directly by the page's cells.
    std::vector<std::uint8_t> out(issue::kVotingHeaderBytes);
    issue::encode_voting_header(h, std::span(out).first<issue::kVotingHeaderBytes>());
    out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    return out;
  }

 private:
  // Lines whose trimmed text starts with ';' are comments. head_ sees each remaining line first
  // and is told whether a group has begun. Otherwise '?' opens a group, a blank line ends a
  // question, unmarked text continues a question that has no choices yet or otherwise belongs to
  // the introduction, and '-' adds a choice.
  void take(const std::string& line, int number) {
    const std::string t = trim(line);
    if (!t.empty() && t[0] == ';') return;
    const char marker = line.empty() ? '\0' : line[0];
    const bool marked = marker == '?' || marker == '-';
    const std::string rest = marked ? line.substr(1) : line;
    if (head_.title(line, number, !groups_.empty())) return;
    if (marker == '?') {
      groups_.push_back({number, {}, {}});
      join_words(groups_.back().text, rest);
      continuing_ = true;
      // Reported once, when the eleventh group appears; later groups add no further errors.
      if (groups_.size() == static_cast<std::size_t>(issue::kVotingMaxGroups) + 1) {
        d_.error(file_, number, "group 11: a ballot has at most 10 groups");
      }
      return;
    }
    if (t.empty()) {
      continuing_ = false;
      // Before the first group, blank lines belong to the introduction and go to head_.
      if (groups_.empty()) head_.blank(number);
      return;
    }
    if (!marked) {
      if (!groups_.empty()) {
        // A question may run over several lines until a blank line or its first choice; text after
        // a group's choices is a mistake.
        if (continuing_ && groups_.back().choices.empty()) {
          join_words(groups_.back().text, line);
        } else {
          d_.error(file_, number, "text between groups: start a group's question with '?' and its choices with '-'");
        }
        return;
      }
      head_.text(line, number);
      return;
    }
    continuing_ = false;
    if (groups_.empty()) {
      d_.error(file_, number, "a choice before the first group's question ('? ...')");
      return;
    }
    Choice c{trim(rest), number};
    ++choices_;
    // As with groups, only the first choice past the limit reports it.
    if (choices_ == issue::kVotingMaxBoxes + 1) {
      d_.error(file_, number, "choice 101: a ballot has at most " + std::to_string(issue::kVotingMaxBoxes) + " choices");
    }
    if (c.text.empty()) d_.error(file_, number, "an empty choice");
    // The width is compared against the choice text's size in bytes.
    if (static_cast<int>(c.text.size()) > kBallotChoiceWidth) {
      d_.error(file_, number, "a choice has " + std::to_string(c.text.size()) + " characters; at most " +
                                  std::to_string(kBallotChoiceWidth) + " fit");
    }
    groups_.back().choices.push_back(std::move(c));
  }

  // Every mistake in the groups is reported before giving up, so one build lists them all. The
  // page is laid out only when this ballot added no error, and then it must fit kFormMaxLines; the
  // source lines let head_ point an overflow at the line that caused it.
  std::optional<std::vector<std::uint8_t>> finish() {
    head_.finish();
    if (groups_.empty()) d_.error(file_, last_line_, "the ballot has no groups; start one with '? question'");
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const Group& group = groups_[g];
      const std::string name = "group " + std::to_string(g + 1);
      if (group.text.empty()) d_.error(file_, group.line, name + " has no question");
      if (group.choices.size() < 2) {
        d_.error(file_, group.line, name + " offers " + std::to_string(group.choices.size()) +
                                        (group.choices.size() == 1 ? " choice" : " choices") +
                                        "; a group needs at least two");
      }
    }
    if (d_.all().size() != before_) return std::nullopt;
    std::vector<int> source;
    std::vector<std::uint8_t> data = lay_out(&source);
    // The page's line count is the bytes after the header divided by the bytes of one line.
    const int lines = static_cast<int>((data.size() - issue::kVotingHeaderBytes) / kLineBytes);
    if (!head_.page_fits(lines, issue::kFormMaxLines, source, last_line_)) return std::nullopt;
    return data;
  }

  const std::string& file_;
  Diagnostics& d_;
  SourceHead head_;
  int last_line_ = 0;
  int choices_ = 0;
  std::size_t before_ = 0;
  bool continuing_ = false;
  std::vector<Group> groups_;
};

// ------------------------------------------------------------ form pages

bool blank(std::uint8_t c) { return c == ' ' || c == 0; }

// Shows one CP437 character as UTF-8 for messages.
std::string shown(std::uint8_t c) { return cp437::to_utf8(std::span(&c, 1)); }

std::string describe(int f, const issue::FormField& at) {
  std::string what = "field " + std::to_string(f) + " (";
  switch (at.kind) {
    case issue::FieldKind::kCheck: what += "a check box"; break;
    case issue::FieldKind::kText: what += "a text field of " + std::to_string(at.length) + " cells"; break;
    case issue::FieldKind::kNumber: what += "a number field of " + std::to_string(at.length) + " digits"; break;
    default: what += "a resting place"; break;
  }
  what += at.kind == issue::FieldKind::kCheck ? " in column " : " from column ";
  what += std::to_string(at.column) + " of line " + std::to_string(at.line) + ")";
  return what;
}

// Checks a form page's cells against one field entry at a time and appends each problem found to
// out.
class FormChecker {
 public:
  FormChecker(std::span<const std::uint8_t> page, std::vector<FormProblem>& out)
      : page_(page), lines_(static_cast<int>(page.size() / kLineBytes)), out_(out) {}

  // Column and line count from 1; each cell takes two bytes and the character is the first one.
  // The caller must keep both inside the page.
  std::uint8_t ch(int column, int line) const {
    return page_[static_cast<std::size_t>((line - 1) * kLineBytes + (column - 1) * 2)];
  }

  void field(int f, const issue::FormField& at) {
    if (at.line > lines_) {
      out_.push_back({0, describe(f, at) + " lies below the page's " + std::to_string(lines_) + " lines"});
      return;
    }
    if (at.kind == issue::FieldKind::kCheck) {
      const std::uint8_t c = ch(at.column, at.line);
      // 0xFB is CP437's tick character.
      if (!blank(c) && c != 0xFB) {
        out_.push_back({at.line, describe(f, at) + " holds '" + shown(c) + "'; a box starts blank or ticked (√)"});
      }
      // The column is bounds-checked before the neighbouring cells are read; the short-circuit
      // keeps ch() inside the line.
      if (at.column < 2 || at.column > 79 || ch(at.column - 1, at.line) != '[' || ch(at.column + 1, at.line) != ']') {
        out_.push_back({at.line, describe(f, at) + " needs '[' in column " + std::to_string(at.column - 1) +
                                     " and ']' in column " + std::to_string(at.column + 1)});
      }
      return;
    }
    // Resting places need no particular cell content.
    if (at.kind != issue::FieldKind::kText && at.kind != issue::FieldKind::kNumber) return;
    for (int x = at.column; x < at.column + at.length; ++x) {
      const std::uint8_t c = ch(x, at.line);
      if (!blank(c) && c != '_') {
        out_.push_back({at.line, describe(f, at) + " holds '" + shown(c) + "' in column " + std::to_string(x) +
                                     "; a field's cells are blanks or underscores"});
        // Only the first bad cell of a field is reported.
        return;
      }
    }
  }

  int lines() const { return lines_; }

 private:
  std::span<const std::uint8_t> page_;
  int lines_;
  std::vector<FormProblem>& out_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> compile_ballot(std::string_view utf8_text, const std::string& file,
                                                        Diagnostics& diagnostics) {
  return BallotParser(file, diagnostics).parse(utf8_text);
}

bool ballot_source(std::span<const std::uint8_t> data, std::string& out, std::string& error) {
  error = issue::voting_problem(data);
  if (!error.empty()) return false;
  const issue::VotingHeader h = issue::decode_voting_header(data.first<issue::kVotingHeaderBytes>());
  const auto page = data.subspan(issue::kVotingHeaderBytes, static_cast<std::size_t>(h.lines) * kLineBytes);
  out = "title: " + utf8(trim(page_text(page, std::min<int>(2, h.lines), 1))) + "\n";
  // Where each group's question starts: the lines in the question's colour
  // above its first box.
  auto question_start = [&](int g) {
    int line = h.box_line[static_cast<std::size_t>(h.last_box[static_cast<std::size_t>(g - 1)] + 1)] - 2;
    while (line > 1 && page_attr(page, line - 1, kBallotQuestionColumn) == kQuestion &&
           !page_text(page, line - 1, kBallotQuestionColumn).empty()) {
      --line;
    }
    return line;
  };
  std::string paragraph;
  auto flush = [&] {
    if (!paragraph.empty()) out += utf8(paragraph) + "\n";
    paragraph.clear();
  };
  // The line just above a question is the group's blank line, so the introduction ends two lines
  // above it.
  for (int line = 4; line <= question_start(1) - 2; ++line) {
    const std::string text = trim(page_text(page, line, 1));
    if (text.empty()) {
      flush();
      out += "\n";
    } else {
      join_words(paragraph, text);
    }
  }
  flush();
  for (int g = 1; g <= h.groups; ++g) {
    const int first_box = h.last_box[static_cast<std::size_t>(g - 1)] + 1;
    std::string question;
    for (int line = question_start(g); line <= h.box_line[static_cast<std::size_t>(first_box)] - 2; ++line) {
      join_words(question, page_text(page, line, kBallotQuestionColumn));
    }
    out += "\n? " + utf8(question) + "\n";
    for (int b = first_box; b <= h.last_box[static_cast<std::size_t>(g)]; ++b) {
      out += "- " + utf8(trim(page_text(page, h.box_line[static_cast<std::size_t>(b)], kBallotChoiceColumn))) + "\n";
    }
  }
  return true;
}

// A summary of the voting header, or the reason the data does not hold together.
std::string describe_ballot(std::span<const std::uint8_t> data) {
  if (const std::string problem = issue::voting_problem(data); !problem.empty()) return "(no sound ballot: " + problem + ")\n";
  const issue::VotingHeader h = issue::decode_voting_header(data.first<issue::kVotingHeaderBytes>());
  std::string out = "ballot: " + std::to_string(h.lines) + " lines, boxes in column " + std::to_string(h.column) + ", " +
                    std::to_string(h.groups) + " groups, " +
                    std::to_string(h.last_box[static_cast<std::size_t>(h.groups)]) + " boxes\n";
  for (int g = 1; g <= h.groups; ++g) {
    // Appended piece by piece: GCC 12 warns, wrongly (-Wrestrict, at -O3),
    // about "literal" + std::string.
    out += "group ";
    out += std::to_string(g);
    out += ": boxes on lines";
    for (int b = h.last_box[static_cast<std::size_t>(g - 1)] + 1; b <= h.last_box[static_cast<std::size_t>(g)]; ++b) {
      out += ' ';
      out += std::to_string(h.box_line[static_cast<std::size_t>(b)]);
    }
    out += "\n";
  }
  return out;
}

// A reader form page must have kReaderFormMinLines through kFormMaxLines lines, and its fields 2
// through kReaderFormFields - 1 are checked. An application page must have kApplicationMinLines
// through kApplicationMaxLines lines, its fields 1 through kApplicationFirstFree are checked, its
// free-text line needs the rule character, and its lines past the minimum must be empty. Other
// item types yield no problems.
std::vector<FormProblem> form_page_problems(std::span<const std::uint8_t> page, std::int16_t type) {
  std::vector<FormProblem> out;
  FormChecker check(page, out);
  const int n = check.lines();
  if (type == issue::kReaderForm) {
    if (n < issue::kReaderFormMinLines || n > issue::kFormMaxLines) {
      out.push_back({0, "a reader form page has " + std::to_string(issue::kReaderFormMinLines) + ".." +
                            std::to_string(issue::kFormMaxLines) + " lines (the form ends on line " +
                            std::to_string(issue::kReaderFormMinLines) + "); this one has " + std::to_string(n)});
    }
    for (int f = 2; f < issue::kReaderFormFields; ++f) check.field(f, issue::kReaderFormTable[static_cast<std::size_t>(f)]);
    return out;
  }
  if (type != issue::kApplication) return out;
  if (n < issue::kApplicationMinLines || n > issue::kApplicationMaxLines) {
    out.push_back({0, "an application page has " + std::to_string(issue::kApplicationMinLines) + ".." +
                          std::to_string(issue::kApplicationMaxLines) +
                          " lines (the free-text area and its three closing lines end on line 44, and it may grow by " +
                          std::to_string(issue::kApplicationMaxAdded) + "); this one has " + std::to_string(n)});
  }
  for (int f = 1; f <= issue::kApplicationFirstFree; ++f) check.field(f, issue::application_field(f));
  const int area = issue::kApplicationFreeLine;
  // Checked only when the page reaches the free-text line; 0xB3 is CP437's '│'.
  if (area <= n && check.ch(issue::kApplicationRuleColumn, area) != 0xB3) {
    out.push_back({area, "the free-text area's line " + std::to_string(area) + " needs '│' in column " +
                             std::to_string(issue::kApplicationRuleColumn) + ", as every line added to it gets"});
  }
  for (int line = issue::kApplicationMinLines + 1; line <= n; ++line) {
    for (int x = 1; x <= 80; ++x) {
      // One problem for each line that holds text, at its first non-blank cell.
      if (!blank(check.ch(x, line))) {
        out.push_back({line, "line " + std::to_string(line) + " holds text; the free-text area grows over the lines "
                                 "below line " + std::to_string(issue::kApplicationMinLines) + ", so they stay empty"});
        break;
      }
    }
  }
  return out;
}

// Turns the underscores that mark text and number fields into spaces, in place, for the same field
// ranges as the checks (the reader form's through its last field); other cells, check boxes,
// fields below the page and cells past column 80 are left as they are.
void blank_field_marks(std::span<std::uint8_t> page, std::int16_t type) {
  const int n = static_cast<int>(page.size() / kLineBytes);
  auto blank_run = [&](const issue::FormField& at) {
    if (at.kind != issue::FieldKind::kText && at.kind != issue::FieldKind::kNumber) return;
    if (at.line > n) return;
    for (int x = at.column; x < at.column + at.length && x <= 80; ++x) {
      std::uint8_t& c = page[static_cast<std::size_t>((at.line - 1) * kLineBytes + (x - 1) * 2)];
      if (c == '_') c = ' ';
    }
  };
  if (type == issue::kReaderForm) {
    for (int f = 1; f <= issue::kReaderFormFields; ++f) blank_run(issue::kReaderFormTable[static_cast<std::size_t>(f)]);
  } else if (type == issue::kApplication) {
    for (int f = 1; f <= issue::kApplicationFirstFree; ++f) blank_run(issue::application_field(f));
  }
}

}  // namespace builder
