// The quiz page, top to bottom: line 1 empty (the reader's cursor rests at
// its first cell before the first answer), the title centred in 0Fh on line
// 2, an empty line, the introduction in 07h from column 2; then for each
// question an empty line, "NN." in 0Fh at column 2 and the question in 0Eh
// from column 6, its explanatory lines in 07h, an empty line and the four
// answers ("[ ] A) text"). The height H of a question counts the lines above
// its first answer less two, so that in the results the question stands
// right under the "You missed" panel.
#include "quiz.h"

#include <algorithm>

#include "codepage/cp437.h"
#include "format/quiz_format.h"
#include "source_head.h"
#include "text_page.h"
#include "words.h"

namespace builder {
namespace {

constexpr std::uint8_t kTitle = 0x0F;
constexpr std::uint8_t kNumber = 0x0F;
// The question attribute differs from kText so that quiz_source can tell a question's wrapped
// lines from its explanatory lines by the attribute in the question column.
constexpr std::uint8_t kQuestion = 0x0E;
constexpr std::uint8_t kText = 0x07;
constexpr std::uint8_t kLetter = 0x0F;

struct Answer {
  std::string text;  // CP437
  bool correct = false;
  int line = 0;
};

struct Question {
  // Source line of the '?' line, where errors about the whole question are reported.
  int line = 0;
  std::string text;  // CP437, whitespace collapsed
  std::vector<std::string> explanation;
  std::vector<Answer> answers;
};

// take gathers questions_ during parse; finish checks them and lays out the page only when this
// parse added no diagnostic.
class QuizParser {
 public:
  QuizParser(const std::string& file, Diagnostics& d) : file_(file), d_(d), head_(file, d, "quiz") {}

  // The quiz data, or nothing after reporting the source's mistakes.
  std::optional<std::vector<std::uint8_t>> parse(std::string_view utf8) {
    // Counting the diagnostics already present lets finish tell whether this parse added any,
    // whatever was reported before.
    before_ = d_.all().size();
    // read returns the number of the last source line, used for errors and the closing page line
    // that belong to no question.
    last_line_ = head_.read(utf8, [this](const std::string& line, int number) { take(line, number); });
    return finish();
  }

  // The page; `page_source` gets the source line of every page line.
  std::vector<std::uint8_t> lay_out(std::vector<int>* page_source = nullptr) const {
    TextPage page;
    head_.lay_out(page, kText, kTitle);
    issue::QuizHeader h;
    h.column = kQuizBoxColumn;
    for (std::size_t q = 0; q < questions_.size(); ++q) {
      const Question& question = questions_[q];
      page.add_line(kText, question.line);
      // Taken after the empty separator line, so the height below counts from the question's own
      // first line.
      const int first = page.lines();  // 0-based index of the question's first line
      const std::vector<std::string> text = wrap(question.text, kQuizQuestionWidth);
      for (std::size_t k = 0; k < text.size(); ++k) {
        const int line = page.add_line(kText, question.line);
        if (k == 0) {
          const std::string n = std::to_string(q + 1) + ".";
          page.put(line, 1, cells(n, kNumber));
        }
        page.put(line, kQuizQuestionColumn - 1, cells(text[k], kQuestion));
      }
      for (const std::string& e : question.explanation) {
        page.put(page.add_line(kText, question.line), kQuizQuestionColumn - 1, cells(e, kText));
      }
      page.add_line(kText, question.line);
      // Lines above the first answer less two: a question wrapped to two lines with one
      // explanatory line has 2 + 1 + 1 empty = 4 lines, so height 2. The header's arrays are
      // indexed from 1.
      h.height[q + 1] = static_cast<std::int16_t>(page.lines() - first - 2);
      for (std::size_t k = 0; k < question.answers.size(); ++k) {
        const Answer& a = question.answers[k];
        const int line = page.add_line(kText, a.line);
        page.put(line, kQuizBoxColumn - 2, cells("[ ]", kText));
        page.put(line, kQuizBoxColumn + 2, cells(std::string(1, static_cast<char>('A' + k)), kLetter));
        page.put(line, kQuizBoxColumn + 3, cells(")", kText));
        page.put(line, kQuizAnswerColumn - 1, cells(a.text, kText));
        // line is a 0-based page index; the header keeps 1-based line numbers, and answer k of
        // question q (both from 1) is entry (q-1)*4+k.
        h.box_line[q * 4 + k + 1] = static_cast<std::int16_t>(line + 1);
        // The correct answer is stored as 1..4 for A..D.
        if (a.correct) h.correct[q + 1] = static_cast<std::int16_t>(k + 1);
      }
    }
    // A closing empty line whose source is the file's last line.
    page.add_line(kText, last_line_);
    h.lines = static_cast<std::int16_t>(page.lines());
    if (page_source != nullptr) *page_source = page.source_lines;
    std::vector<std::uint8_t> out(issue::kQuizHeaderBytes);
    issue::encode_quiz_header(h, std::span(out).first<issue::kQuizHeaderBytes>());
    out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    return out;
  }

 private:
  // The marker is read from the untrimmed line, so an indented '?', '>', '-' or '*' counts as
  // plain text and can continue a question.
  void take(const std::string& line, int number) {
    const std::string t = trim(line);
    // Comment lines are skipped first, even indented ones, and leave a question's continuation as
    // it was.
    if (!t.empty() && t[0] == ';') return;
    const char marker = line.empty() ? '\0' : line[0];
    const bool marked = marker == '?' || marker == '>' || marker == '*' || marker == '-';
    const std::string rest = marked ? line.substr(1) : line;
    // Title lines go to SourceHead, which also reports a title that comes after the first
    // question.
    if (head_.title(line, number, !questions_.empty())) return;
    if (marker == '?') {
      questions_.push_back({number, {}, {}, {}});
      join_words(questions_.back().text, rest);
      continuing_ = true;
      // Reported once, at the 11th question; later ones are still collected, but finish checks
      // only the first 10.
      if (questions_.size() == static_cast<std::size_t>(issue::kQuizQuestions) + 1) {
        d_.error(file_, number, "question 11: a quiz has exactly 10 questions");
      }
      return;
    }
    // A blank line ends a question's continuation; before the first question it separates
    // introduction paragraphs.
    if (t.empty()) {
      continuing_ = false;
      if (questions_.empty()) head_.blank(number);
      return;
    }
    if (!marked) {
      if (!questions_.empty()) {
        // Plain text continues the question only directly after it; after a blank line, an
        // explanatory line or an answer it is an error.
        if (continuing_ && questions_.back().answers.empty() && questions_.back().explanation.empty()) {
          join_words(questions_.back().text, line);
        } else {
          d_.error(file_, number, "text between questions: start a question with '?', an explanatory line with '>', "
                                  "answers with '-' or '*'");
        }
        return;
      }
      // Before the first question, unmarked text belongs to the introduction.
      head_.text(line, number);
      return;
    }
    // Any marked line ends the question's continuation.
    continuing_ = false;
    if (questions_.empty()) {
      d_.error(file_, number, std::string("'") + marker + "' before the first question ('? ...')");
      return;
    }
    Question& q = questions_.back();
    if (marker == '>') {
      std::string e = rest;
      // Only the one space after '>' is dropped, so further leading spaces stay as indentation;
      // trailing blanks are cut before the width check.
      if (!e.empty() && e[0] == ' ') e.erase(0, 1);
      while (!e.empty() && (e.back() == ' ' || e.back() == '\t')) e.pop_back();
      if (!q.answers.empty()) {
        d_.error(file_, number, "explanatory lines go between the question and its answers");
      } else if (static_cast<int>(e.size()) > kQuizQuestionWidth) {
        d_.error(file_, number, "an explanatory line has " + std::to_string(e.size()) + " characters; at most " +
                                    std::to_string(kQuizQuestionWidth) + " fit");
      } else if (e.find('\t') != std::string::npos) {
        d_.error(file_, number, "a tab in an explanatory line; use spaces");
      } else {
        q.explanation.push_back(e);
      }
      return;
    }
    // The answer is kept even when it is empty or too long, so finish still counts it toward the
    // four answers.
    Answer a{trim(rest), marker == '*', number};
    if (a.text.empty()) d_.error(file_, number, "an empty answer");
    if (static_cast<int>(a.text.size()) > kQuizAnswerWidth) {
      d_.error(file_, number, "an answer has " + std::to_string(a.text.size()) + " characters; at most " +
                                  std::to_string(kQuizAnswerWidth) + " fit");
    }
    q.answers.push_back(std::move(a));
  }

  // Every remaining mistake is reported before layout, so lay_out never sees wrong counts; the
  // page's length is checked only after a layout.
  std::optional<std::vector<std::uint8_t>> finish() {
    const std::size_t before = before_;
    head_.finish();
    if (questions_.size() < static_cast<std::size_t>(issue::kQuizQuestions)) {
      // With no question at all, the error points at the last source line.
      d_.error(file_, questions_.empty() ? last_line_ : questions_.back().line,
               "the quiz has " + std::to_string(questions_.size()) + " questions; it needs exactly 10");
    }
    for (std::size_t k = 0; k < questions_.size() && k < static_cast<std::size_t>(issue::kQuizQuestions); ++k) {
      const Question& q = questions_[k];
      const std::string name = "question " + std::to_string(k + 1);
      if (q.text.empty()) d_.error(file_, q.line, name + " has no text");
      if (q.answers.size() != 4) {
        d_.error(file_, q.line, name + " has " + std::to_string(q.answers.size()) + " answers; each question has four");
      }
      const auto right = std::count_if(q.answers.begin(), q.answers.end(), [](const Answer& a) { return a.correct; });
      if (right != 1) {
        d_.error(file_, q.line, name + " marks " + std::to_string(right) +
                                    " answers as correct ('*'); exactly one must be");
      }
      // Lines of question and explanation; the stored height is one less, so 3 wrapped lines and 2
      // explanatory lines give above 5 and height 4, which must not exceed kQuizMaxHeight.
      const int above = static_cast<int>(wrap(q.text, kQuizQuestionWidth).size() + q.explanation.size());
      // Skipped for a question without text, which is already reported above.
      if (!q.text.empty() && above - 1 > issue::kQuizMaxHeight) {
        d_.error(file_, q.line, name + " takes " + std::to_string(above) +
                                    " lines of question and explanation; the results view has room for " +
                                    std::to_string(issue::kQuizMaxHeight + 1));
      }
    }
    // Any diagnostic added since parse began, SourceHead's included, stops the build here.
    if (d_.all().size() != before) return std::nullopt;
    std::vector<int> source;
    std::vector<std::uint8_t> data = lay_out(&source);
    // The page's line count, from the bytes after the header.
    const int lines = static_cast<int>((data.size() - issue::kQuizHeaderBytes) / kLineBytes);
    if (!head_.page_fits(lines, issue::kQuizMaxLines, source, last_line_)) return std::nullopt;
    return data;
  }

  const std::string& file_;
  Diagnostics& d_;
  SourceHead head_;
  int last_line_ = 0;
  std::size_t before_ = 0;
  bool continuing_ = false;
  std::vector<Question> questions_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> compile_quiz(std::string_view utf8, const std::string& file,
                                                      Diagnostics& diagnostics) {
  return QuizParser(file, diagnostics).parse(utf8);
}

bool quiz_source(std::span<const std::uint8_t> data, std::string& out, std::string& error) {
  // The header is checked first, so the positions decoded below are ones quiz_problem accepted.
  error = issue::quiz_problem(data);
  if (!error.empty()) return false;
  const issue::QuizHeader h = issue::decode_quiz_header(data.first<issue::kQuizHeaderBytes>());
  // The page follows the header as h.lines lines of 160 bytes each.
  const auto page = data.subspan(issue::kQuizHeaderBytes, static_cast<std::size_t>(h.lines) * 160);
  out = "title: " + utf8(trim(page_text(page, std::min<int>(2, h.lines), 1))) + "\n";
  // The introduction: from line 4 to the empty line before question 1.
  const int first_question = h.box_line[1] - h.height[1] - 2;
  std::string paragraph;
  bool intro = false;
  auto flush = [&] {
    if (!paragraph.empty()) out += utf8(paragraph) + "\n";
    paragraph.clear();
  };
  for (int line = 4; line <= first_question - 2; ++line) {
    const std::string text = trim(page_text(page, line, 1));
    // One empty line separates the title from a non-empty introduction in the source.
    if (!intro) out += "\n";
    intro = true;
    // An empty page line ends a paragraph and stays an empty line in the source.
    if (text.empty()) {
      flush();
      out += "\n";
    } else {
      join_words(paragraph, text);
    }
  }
  flush();
  for (int q = 1; q <= issue::kQuizQuestions; ++q) {
    const int answer = h.box_line[static_cast<std::size_t>((q - 1) * 4 + 1)];
    const int start = answer - h.height[static_cast<std::size_t>(q)] - 2;
    std::string question;
    std::vector<std::string> explanation;
    for (int line = std::max(1, start); line <= answer - 2; ++line) {
      const std::string text = page_text(page, line, kQuizQuestionColumn);
      // Lines in the question attribute are question text until the first explanatory line; after
      // that every line is explanation, whatever its attribute.
      if (explanation.empty() && page_attr(page, line, kQuizQuestionColumn) == kQuestion) {
        join_words(question, text);
      } else {
        explanation.push_back(text);
      }
    }
    out += "\n? " + utf8(question) + "\n";
    // An empty explanatory line is written as a bare '>'.
    for (const std::string& e : explanation) out += (e.empty() ? ">" : "> " + utf8(e)) + "\n";
    for (int k = 1; k <= 4; ++k) {
      const int line = h.box_line[static_cast<std::size_t>((q - 1) * 4 + k)];
      // correct holds 1..4, so it compares directly with k.
      out += (k == h.correct[static_cast<std::size_t>(q)] ? "* " : "- ") +
             utf8(trim(page_text(page, line, kQuizAnswerColumn))) + "\n";
    }
  }
  return true;
}

std::string describe_quiz(std::span<const std::uint8_t> data) {
  const std::string problem = issue::quiz_problem(data);
  if (!problem.empty()) return "quiz header broken: " + problem + "\n";
  const issue::QuizHeader h = issue::decode_quiz_header(data.first<issue::kQuizHeaderBytes>());
  std::string out = "quiz: " + std::to_string(h.lines) + " lines, answer boxes in column " + std::to_string(h.column) + "\n";
  for (int q = 1; q <= issue::kQuizQuestions; ++q) {
    const auto qi = static_cast<std::size_t>(q);
    // One-digit numbers get a leading space so the ten lines align.
    std::string line = "question " + std::string(q < 10 ? " " : "") + std::to_string(q) + ": boxes on lines";
    for (int k = 1; k <= 4; ++k) {
      line += ' ';
      line += std::to_string(h.box_line[static_cast<std::size_t>((q - 1) * 4 + k)]);
    }
    line += ", height " + std::to_string(h.height[qi]) + ", correct ";
    // 'A' + correct - 1 turns 1..4 into A..D.
    line.push_back(static_cast<char>('A' + h.correct[qi] - 1));
    out += line + "\n";
  }
  return out;
}

}  // namespace builder
