// The forms in the builder.
//
// Ballots (.ballot sources): a title, an introduction and up to ten groups
// of choices, laid out by the builder into the voting header and page.
//
//   ; a comment
//   title: Ballot box
//   Introduction paragraphs (joined and word-wrapped; an empty line between
//   paragraphs stays an empty line).
//
//   ? The group's question, word-wrapped; lines that follow without a
//     marker continue it.
//   - a choice
//   - another choice
//
// Reader form and application pages: ordinary pages whose fields must stand
// where the reader's fixed field tables put them; the builder checks each
// field and blanks the underscores that mark text and number fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace builder {

// The ballot page's columns: boxes in column 6 between brackets in columns
// 5 and 7, the choice's text from column 9; the question from column 6.
inline constexpr int kBallotBoxColumn = 6;
inline constexpr int kBallotChoiceColumn = 9;
inline constexpr int kBallotQuestionColumn = 6;
inline constexpr int kBallotChoiceWidth = 80 - kBallotChoiceColumn;      // up to column 79
inline constexpr int kBallotQuestionWidth = 80 - kBallotQuestionColumn;  // up to column 79

// The voting data (header and page), or nothing after reporting every
// mistake as `file`:LINE.
std::optional<std::vector<std::uint8_t>> compile_ballot(std::string_view utf8, const std::string& file,
                                                        Diagnostics& diagnostics);
// The .ballot source of built voting data (UTF-8). False with `error` when
// the data breaks the voting header's rules.
bool ballot_source(std::span<const std::uint8_t> data, std::string& out, std::string& error);
// The voting header decoded for people: the page, then one line a group.
std::string describe_ballot(std::span<const std::uint8_t> data);

// A field of a form page that is not where the table wants it: the page
// line (1-based; 0 for the page as a whole) and the reason.
struct FormProblem {
  int line = 0;
  std::string reason;
};
// The problems of a reader form (item type 11) or application (type 10)
// page of 160-byte lines; empty when every field fits.
std::vector<FormProblem> form_page_problems(std::span<const std::uint8_t> page, std::int16_t type);
// Underscores in the cells of text and number fields become spaces: the
// reader types only into blank cells.
void blank_field_marks(std::span<std::uint8_t> page, std::int16_t type);

}  // namespace builder
