// The tune notation: a RAD module written as text for people. A tune
// source names its instruments and their operator settings, lists its
// patterns as rows of notes per channel, and gives the order list, the
// speed, the timer and an optional description; the title and the author
// are for the program's tune table (docs/tunes.md describes it all).
// `parse` reports every mistake as FILE:LINE: reason; `print` writes any
// module that `decode` accepts so that `parse` gives it back unchanged.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics.h"
#include "module.h"

namespace radmake {

struct Tune {
  std::string title;   // empty when the source gives none
  std::string author;
  Module module;
};

// Parses `text` (the contents of `file`, which names it in messages).
// Returns false when it found mistakes; they are all in `diagnostics`.
bool parse(std::string_view text, const std::string& file, Tune& tune, builder::Diagnostics& diagnostics);

// The notation of a tune; the module's instruments are named by their
// `name` fields.
std::string print(const Tune& tune);

// How a note is written: "C-4", "F#2", "off"; the empty string for no note.
std::string note_name(int note, int octave);

}  // namespace radmake
