// The tune tool: the notation and the RAD module format both ways, authors'
// mistakes, real modules read and written back, damaged modules, the
// first-pass timing, and the program's own thirteen tunes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "data/tunes.h"
#include "module.h"
#include "notation.h"
#include "table.h"

namespace {

namespace fs = std::filesystem;
using radmake::Module;
using radmake::Tune;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// the stream iterator starts at its end.
std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Parses under the name "t.tune", so every diagnostic starts with "t.tune:". A failed parse is
// recorded as a non-fatal failure that prints all diagnostics, and the test still gets the partly
// filled tune back.
Tune parse_ok(const std::string& text) {
  Tune tune;
  builder::Diagnostics d;
  EXPECT_TRUE(radmake::parse(text, "t.tune", tune, d)) << d.to_string();
  return tune;
}

// Same pattern as parse_ok: a failed encode records the encoder's error text, and whatever bytes
// were written are still returned.
std::vector<std::uint8_t> encode_ok(const Module& m) {
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(radmake::encode(m, out, error)) << error;
  return out;
}

// Covers, in one source, a comment line, a '#' inside a text line that stays text, escapes in the
// description, one instrument given by named operator settings and one by raw register bytes, an
// instrument number above 15, rows using several channels, and an order list ending in a jump.
const char* kSmallTune = R"(# a comment
title Test Piece
author T. Ester
speed 5
timer slow
text First line # not a comment
text Tab\x09and \\ backslash, trailing blank\x20

instrument 1 bass
  modulator mult=1 level=20 attack=15 decay=5 sustain=6 release=6 wave=1 ksr
  carrier   mult=2 ksl=3 level=2 attack=14 decay=3 sustain=4 release=7 hold tremolo vibrato
  connection fm feedback=5
instrument 17 organ   # numbers past 15 use the note byte's top bit
  bytes 21 22 03 04 F5 F6 17 18 09 02 03

pattern 2 verse
00 | C-4 bass speed=3 | C#0 organ vol=64 | off | (empty) | ... ---
01 |                  |                  |     |         | porta
05 | B-7 bass up=3    | C-8 organ down=2 | fade=49 | swell=205 | porta+fade=4
63 | D-3 porta=12     | organ            | porta+swell=1 | break=0 | fx4=99
pattern 0
00 | G-5 bass
order verse 0 verse ->1
)";

TEST(RadmakeNotation, RoundTripsThroughTheModuleFormat) {
  const Tune tune = parse_ok(kSmallTune);
  EXPECT_EQ(tune.title, "Test Piece");
  EXPECT_EQ(tune.author, "T. Ester");
  const std::vector<std::uint8_t> bytes = encode_ok(tune.module);

  // The stored form of a few things the notation spells out.
  EXPECT_EQ(bytes[16], radmake::kVersion);
  EXPECT_EQ(bytes[17], 0x80 | 0x40 | 5);  // description, slow timer, speed 5
  const std::string description = "First line # not a comment\x01Tab\tand \\ backslash, trailing blank ";
  // The description starts at offset 18, right after the flag byte, and ends with one zero byte.
  EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 18 + static_cast<std::ptrdiff_t>(description.size() + 1)),
            description + '\0');
  Module m;
  std::string error;
  ASSERT_TRUE(radmake::decode(bytes, m, error)) << error;
  // Pattern "verse" is number 2. The final "->1" is stored as order 1 with the top bit set, 0x81.
  EXPECT_EQ(m.orders, (std::vector<std::uint8_t>{2, 0, 2, 0x81}));
  // These follow the OPL register bit layout. For example, 0xE2 is the carrier's tremolo 0x80,
  // vibrato 0x40, hold 0x20 and mult 2. 0x11 is the modulator's ksr 0x10 and mult 1. 0x0A is
  // feedback 5 shifted left by one, with the fm connection bit clear.
  EXPECT_EQ(m.instruments[0].bytes, (radmake::InstrumentBytes{0xE2, 0x11, 0xC2, 0x14, 0xE3, 0xF5, 0x47, 0x66, 0x0A, 0x00, 0x01}));
  const radmake::Line& first = m.patterns[2].lines[0];
  ASSERT_EQ(first.cells.size(), 4u);
  EXPECT_EQ(first.cells[0].note, 12);  // C-4 is the C stored above B-3
  EXPECT_EQ(first.cells[0].octave, 3);
  EXPECT_EQ(first.cells[1].note, 1);   // C#0
  EXPECT_EQ(first.cells[1].instrument, 17);
  EXPECT_EQ(first.cells[2].note, radmake::kKeyOff);
  EXPECT_EQ(first.cells[3].note + first.cells[3].instrument + first.cells[3].effect, 0);  // stored, doing nothing
  // Skips the header and the description with its zero byte. Then come two instrument records of
  // 12 bytes each (instruments 1 and 17), two single bytes, and the four order entries, which
  // brings us to the pattern offset table.
  const std::size_t table = 18 + description.size() + 1 + 2 * 12 + 1 + 1 + 4;
  // Each table entry is a 16-bit little-endian file offset, so pattern 2's entry starts 4 bytes
  // in.
  const std::size_t pattern2 = bytes[table + 4] | (bytes[table + 5] << 8);
  EXPECT_EQ(bytes[pattern2 + 1], 0);                 // channel 0
  // The note byte holds the note in its low nibble and the octave in bits 4 to 6.
  EXPECT_EQ(bytes[pattern2 + 2], 12 | (3 << 4));     // C-4
  // The next byte holds the instrument's low four bits in its high nibble and the effect number in
  // its low nibble. The effect's parameter byte follows.
  EXPECT_EQ(bytes[pattern2 + 3], (1 << 4) | 0x0F);   // instrument 1, set speed
  EXPECT_EQ(bytes[pattern2 + 4], 3);
  // Instrument 17 is 0x10 | 1. Its 0x10 bit travels as the note byte's top bit, and the remaining
  // 1 goes into the high nibble of the next byte.
  EXPECT_EQ(bytes[pattern2 + 6], 0x80 | 1);          // C#0 with instrument bit 4
  EXPECT_EQ(bytes[pattern2 + 7], (1 << 4) | 0x0C);

  // Text again from the module, and the same bytes from that text.
  Tune back;
  // The decoded module has no title or author, so the printed text carries only what the module
  // itself holds.
  back.module = m;
  const std::string printed = radmake::print(back);
  // Printing must lose nothing: the printed text encodes to the very same bytes. Printing it again
  // must reproduce the text exactly, so print is a fixed point of parse.
  EXPECT_EQ(encode_ok(parse_ok(printed).module), bytes) << printed;
  EXPECT_EQ(radmake::print(parse_ok(printed)), printed);
}

// Each message is matched as a substring of all diagnostics, so other reports may come with it.
// The "file:line:" prefix checks that the right line was blamed.
TEST(RadmakeNotation, ReportsEachMistakeAtItsLine) {
  struct Case {
    std::string source;
    std::string message;
  };
  const std::string ok_instrument =
      "instrument 1 lead\n modulator level=1\n carrier level=2\n connection fm\n";
  const std::vector<Case> cases = {
      {"speed 32\n", "t.tune:1: speed takes one value 0..31"},
      {"timer medium\n", "t.tune:1: timer is fast (50 Hz) or slow (18.2 Hz)"},
      {"tempo 5\n", "t.tune:1: unknown word 'tempo'"},
      {"instrument 32 x\n", "t.tune:1: write instrument N NAME, with N 1..31"},
      {ok_instrument + "instrument 1 other\n", "t.tune:5: instrument 1 is defined twice"},
      {ok_instrument + " modulator level=64\n", "t.tune:5: modulator is given twice for instrument lead"},
      {"instrument 1 x\n carrier level=64\n", "t.tune:2: level takes a value 0..63"},
      {"instrument 1 x\n carrier loud\n", "t.tune:2: 'loud' is no operator setting"},
      {"instrument 1 x\n carrier level=1\n", "t.tune:1: instrument x needs a modulator, a carrier and a connection line"},
      {"instrument 1 x\n connection fm feedback=8\n", "t.tune:2: 'feedback=8': a connection is fm or additive"},
      {"instrument 1 x\n bytes 00 11\n", "t.tune:2: bytes takes the 11 register bytes in hex"},
      {"carrier level=1\n", "t.tune:1: carrier belongs under an instrument line"},
      {"00 | C-4\n", "t.tune:1: a row belongs under a pattern line"},
      {"pattern 32\n", "t.tune:1: write pattern N [NAME], with N 0..31"},
      {"pattern 1\npattern 1\n", "t.tune:2: pattern 1 is defined twice (first on line 1)"},
      {"pattern 0\n64 | C-4\n", "t.tune:2: a row starts with its line number 0..63"},
      {"pattern 0\n04 | C-4\n02 | D-4\n", "t.tune:3: line 2 comes after line 4; rows go down the pattern"},
      {"pattern 0\n00 | C-0\n", "t.tune:2: channel 1: note C-0 is out of range (C#0 .. C-8)"},
      {"pattern 0\n00 | C#8\n", "t.tune:2: channel 1: note C#8 is out of range"},
      {"pattern 0\n00 | | H-4\n", "t.tune:2: channel 2: 'H-4' is no note, instrument or effect"},
      {"pattern 0\n00 | vol=65\n", "t.tune:2: channel 1: 'vol=65': vol takes a value 0..64"},
      {"pattern 0\n00 | break=64\n", "t.tune:2: channel 1: 'break=64': break takes a value 0..63"},
      {"pattern 0\n00 | fade=50\n", "t.tune:2: channel 1: 'fade=50': fade takes a value 0..49"},
      {"pattern 0\n00 | wobble=3\n", "t.tune:2: channel 1: 'wobble=3' is no effect"},
      {"pattern 0\n00 | C-4 piano\n", "t.tune:2: unknown instrument 'piano'"},
      {"pattern 0\n00 | vol=1 C-4\n", "t.tune:2: channel 1: the note comes first in a cell"},
      {"pattern 0\n00 |1|2|3|4|5|6|7|8|9| x\n", "t.tune:2: there are 9 channels; this row has more"},
      {"pattern 0\n00 | C-4\n", "t.tune: there is no order list"},
      {"pattern 0\n00 | C-4\norder ->0 0\n", "t.tune:3: the order list may not start with a jump"},
      {"pattern 0\n00 | C-4\norder 0 ->5\n", "t.tune:3: ->5 jumps past the end of the order list"},
      {"pattern 0\n00 | C-4\norder 0 ->2 ->1\n", "t.tune:3: ->1 jumps onto another jump"},
      {"pattern 0\n00 | C-4\norder 0 chorus\n", "t.tune:3: order names no pattern 'chorus'"},
      {"pattern 0\n00 | C-4\npattern 1\norder 0 1\n", "t.tune:4: order names pattern 1, which has no lines"},
      {"title A\ntitle B\n", "t.tune:2: title is given twice"},
      {"text caf\xc3\xa9\n", "t.tune:1: the description takes ASCII only"},
      {"text \\q\n", "t.tune:1: a backslash in the description starts \\\\ or \\xNN"},
  };
  // Every case must make parse fail and must produce its message somewhere in the diagnostics.
  for (const Case& c : cases) {
    Tune tune;
    builder::Diagnostics d;
    EXPECT_FALSE(radmake::parse(c.source, "t.tune", tune, d)) << c.source;
    EXPECT_NE(d.to_string().find(c.message), std::string::npos) << "source:\n" << c.source << "got:\n" << d.to_string();
  }
}

TEST(RadmakeNotation, ReportsEveryMistakeOfASourceAtOnce) {
  Tune tune;
  builder::Diagnostics d;
  EXPECT_FALSE(radmake::parse("speed 99\npattern 0\n00 | Q-1\norder 0\n", "t.tune", tune, d));
  EXPECT_EQ(d.all().size(), 2u) << d.to_string();
}

// Real modules from other trackers' users, where the test machine has them.
fs::path fixture(const std::string& name) { return fs::path(LQG_FIXTURES_DIR) / "rad" / name; }

// Round trip: decode, print as notation, parse, encode, and compare with the original file.
// GTEST_SKIP ends the whole test at the first missing fixture, so the fixtures after it are not
// checked either.
TEST(RadmakeModules, RealModulesComeBackByteForByte) {
  for (const char* name : {"ALLEYCUT.RAD", "ALLOYRUN.RAD", "CRYSTAL2.RAD", "mindflux.rad"}) {
    if (!fs::exists(fixture(name))) GTEST_SKIP() << "no " << fixture(name);
    const std::vector<std::uint8_t> file = read_bytes(fixture(name));
    Tune tune;
    std::string error;
    ASSERT_TRUE(radmake::decode(file, tune.module, error)) << name << ": " << error;
    const std::string text = radmake::print(tune);
    EXPECT_EQ(encode_ok(parse_ok(text).module), file) << name;
  }
}

// find(...) == 0 requires the error to start with the offset, not merely contain the message.
TEST(RadmakeModules, DamagedModulesAreRefusedWithTheirOffset) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"malformed-1.rad", "offset 125: order 0 names pattern 65"},
      {"malformed-2.rad", "offset 18: instrument number 83 is past 31"},
      {"rip4.rad", "offset 894: pattern 7 runs past the end of the file"},
  };
  for (const auto& [name, message] : cases) {
    if (!fs::exists(fixture(name))) GTEST_SKIP() << "no " << fixture(name);
    Module m;
    std::string error;
    EXPECT_FALSE(radmake::decode(read_bytes(fixture(name)), m, error)) << name;
    EXPECT_EQ(error.find(message), 0u) << name << ": " << error;
  }
}

// Every cut of a module and every single damaged byte either decodes or is
// refused; the copies are exactly as long as the file, so the address
// sanitizer build catches any read past the end.
TEST(RadmakeModules, NeverReadsOutsideADamagedFile) {
  const Tune tune = parse_ok(kSmallTune);
  const std::vector<std::uint8_t> bytes = encode_ok(tune.module);
  // Every proper prefix, from zero bytes up to one byte short, must be refused with an
  // explanation.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    Module m;
    std::string error;
    EXPECT_FALSE(radmake::decode(cut, m, error)) << "cut at " << n;
    EXPECT_FALSE(error.empty());
  }
  // Each byte is replaced in turn by four values, giving four decodes per byte. Acceptance is
  // allowed, but any refusal must come with a non-empty error.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int v : {0x00, 0x7F, 0x80, 0xFF}) {
      std::vector<std::uint8_t> damaged = bytes;
      damaged[i] = static_cast<std::uint8_t>(v);
      Module m;
      std::string error;
      if (!radmake::decode(damaged, m, error)) {
        EXPECT_FALSE(error.empty());
      }
    }
  }
}

// Each case is prefixed with "speed 4", so an ordinary line lasts 4 ticks. The first case: 64
// lines × 4 = 256 ticks.
TEST(RadmakeModules, MeasuresTheFirstPassAsThePlayerStepsIt) {
  struct Case {
    std::string body;  // instruments, patterns and order
    int lines;
    long long ticks;
    bool jump;
  };
  const std::string p0 = "pattern 0\n00 | C-4\n";
  const std::vector<Case> cases = {
      {p0 + "order 0\n", 64, 64 * 4, false},
      {p0 + "order 0 0 ->1\n", 128, 128 * 4, true},
      // A break makes its line one tick longer and starts the next order at its line.
      {"pattern 0\n07 | break=60\npattern 1\n00 | C-4\norder 0 1\n", 8 + 4, 12 * 4 + 1, false},
      // Speed 0 counts as 256 ticks; a speed change holds from its own line.
      {"pattern 0\n62 | speed=0\n63 | speed=2\norder 0\n", 64, 62 * 4 + 256 + 2, false},
      // Effects after a break on the same line are not played.
      {"pattern 0\n00 | break=63 | speed=1\npattern 1\n00 | C-4\norder 0 1\n", 2, 4 + 1 + 4, false},
  };
  for (const Case& c : cases) {
    const Module m = parse_ok("speed 4\n" + c.body).module;
    const radmake::Playback pb = radmake::measure(m);
    EXPECT_EQ(pb.lines, c.lines) << c.body;
    EXPECT_EQ(pb.ticks, c.ticks) << c.body;
    EXPECT_EQ(pb.ends_in_jump, c.jump) << c.body;
  }
  // The same 256 ticks take about 14.06 s at 18.2065 Hz and about 5.12 s at 50.006 Hz, each within
  // 0.01 s.
  Module slow = parse_ok("speed 4\ntimer slow\n" + p0 + "order 0\n").module;
  EXPECT_NEAR(radmake::measure(slow).seconds, 256 / 18.2065, 0.01);
  slow.slow_timer = false;
  EXPECT_NEAR(radmake::measure(slow).seconds, 256 / 50.006, 0.01);
}

TEST(RadmakeTable, ChecksTheEntriesBeforeWritingTheTable) {
  const std::vector<std::uint8_t> module = encode_ok(parse_ok("pattern 0\n00 | C-4\norder 0\n").module);
  // Entry i gets source "t<i>.tune" and title "Tune " plus 'M' - i. Entry 0 is "Tune M" and entry
  // 12 is "Tune A", so the input arrives in reverse alphabetical order.
  auto entries = [&](int n) {
    std::vector<radmake::TableEntry> out;
    for (int i = 0; i < n; ++i) {
      radmake::TableEntry e{std::string("t"), std::string("Tune "), "A. B", module};
      e.source += std::to_string(i) + ".tune";
      e.title += static_cast<char>('M' - i);
      out.push_back(e);
    }
    return out;
  };
  std::string source;
  builder::Diagnostics d;
  ASSERT_TRUE(radmake::tune_table_source(entries(13), source, d)) << d.to_string();
  EXPECT_LT(source.find("\"Tune A\""), source.find("\"Tune M\""));  // alphabetical

  auto bad = entries(13);
  // The shown string "A Title Far Too Long!! (c) A. B" is 22 + 5 + 4 = 31 characters.
  bad[0].title = "A Title Far Too Long!!";  // 30 characters are all the menu shows
  // The duplicate is reported on the later entry, t2, not on t1, whose title was overwritten.
  bad[1].title = bad[2].title;
  bad[3].author.clear();
  // Cutting the module to 10 bytes makes it unreadable as a module.
  bad[4].module.resize(10);
  builder::Diagnostics d2;
  // All four problems must be reported from one call, not just the first.
  EXPECT_FALSE(radmake::tune_table_source(bad, source, d2));
  const std::string all = d2.to_string();
  EXPECT_NE(all.find("t0.tune: \"A Title Far Too Long!! (c) A. B\" has 31 characters"), std::string::npos) << all;
  EXPECT_NE(all.find("t2.tune: another tune has the title"), std::string::npos) << all;
  EXPECT_NE(all.find("t3.tune: the tune table needs a title and an author line"), std::string::npos) << all;
  EXPECT_NE(all.find("t4.tune: its module is no RAD version 1 file"), std::string::npos) << all;
  builder::Diagnostics d3;
  // A table of twelve entries is refused with the count in its message.
  EXPECT_FALSE(radmake::tune_table_source(entries(12), source, d3));
  EXPECT_NE(d3.to_string().find("the program carries 13 tunes; 12 were given"), std::string::npos);
}

// The program's own tunes, as the table carries them.
Module tune_module(int i) {
  // The table stores only the module body after the header. A decodable file is rebuilt by putting
  // the signature and the version byte in front of it.
  std::vector<std::uint8_t> file(radmake::signature().begin(), radmake::signature().end());
  file.push_back(radmake::kVersion);
  const auto body = data::tune(i).body;
  file.insert(file.end(), body.begin(), body.end());
  Module m;
  std::string error;
  EXPECT_TRUE(radmake::decode(file, m, error)) << data::tune(i).title << ": " << error;
  return m;
}

TEST(HouseTunes, EveryTunePlaysForAMinuteWithWhatItDefines) {
  std::set<int> effects;
  int slow = 0, fast = 0, jumps = 0;
  std::string previous;
  for (int i = 0; i < data::kTuneCount; ++i) {
    const data::Tune& t = data::tune(i);
    SCOPED_TRACE(t.title);
    // The title and author as displayed must fit in kDisplayMax characters.
    const std::string shown = radmake::display_string(t.title, t.author);
    EXPECT_LE(shown.size(), radmake::kDisplayMax) << shown;
    std::string lower = t.title;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-cased titles must rise strictly, so duplicates fail too. The first title only has to
    // be greater than the empty string.
    EXPECT_LT(previous, lower) << "not in alphabetical order";
    previous = lower;

    const Module m = tune_module(i);
    // An empty list means the module has no playability problem.
    EXPECT_EQ(radmake::playability_problems(m), std::vector<std::string>{});
    const radmake::Playback pb = radmake::measure(m);
    // The first pass, up to its end or jump, must last at least a minute.
    EXPECT_GE(pb.seconds, 60.0) << "plays " << pb.seconds << " s before it loops";
    EXPECT_GE(std::set<std::uint8_t>(m.orders.begin(), m.orders.end()).size(), 4u) << "too few patterns";
    (m.slow_timer ? slow : fast) += 1;
    jumps += pb.ends_in_jump ? 1 : 0;
    for (const auto& p : m.patterns)
      for (const auto& l : p.lines)
        for (const auto& c : l.cells) {
          // Effect 0 means no effect, so only real effects are collected.
          if (c.effect) effects.insert(c.effect);
          // Notes stay where FM instruments sound like themselves.
          if (c.note >= 1 && c.note <= 12) {
            // Notes 1 to 12 must sit in octaves 1 to 6.
            EXPECT_TRUE(c.octave >= 1 && c.octave <= 6) << radmake::note_name(c.note, c.octave);
          }
        }
  }
  // Taken together, the tunes must use both timers and include at least one tune that loops by a
  // jump.
  EXPECT_GE(slow, 1);
  EXPECT_GE(fast, 1);
  EXPECT_GE(jumps, 1);
  // Each of these seven effects must appear in at least one tune.
  for (int e : {radmake::kSlideUp, radmake::kSlideDown, radmake::kPortamento, radmake::kVolumeSlide,
                radmake::kSetVolume, radmake::kPatternBreak, radmake::kSetSpeed}) {
    EXPECT_TRUE(effects.count(e)) << "no tune uses effect " << e;
  }
  // Indexes outside 0..kTuneCount-1 give an empty body rather than a tune.
  EXPECT_TRUE(data::tune(data::kTuneCount).body.empty());
  EXPECT_TRUE(data::tune(-1).body.empty());
}

TEST(HouseTunes, TheTableCarriesWhatTheSourcesSay) {
  std::vector<fs::path> sources;
  // Only files with the .tune extension count, and there must be one per table entry.
  for (const auto& e : fs::directory_iterator(fs::path(LQG_SOURCE_DIR) / "data" / "tunes")) {
    if (e.path().extension() == ".tune") sources.push_back(e.path());
  }
  ASSERT_EQ(sources.size(), static_cast<std::size_t>(data::kTuneCount));
  for (const fs::path& source : sources) {
    const std::vector<std::uint8_t> text = read_bytes(source);
    const Tune tune = parse_ok(std::string(text.begin(), text.end()));
    const std::vector<std::uint8_t> module = encode_ok(tune.module);
    int found = -1;
    for (int i = 0; i < data::kTuneCount; ++i) {
      // Matches the table entry by title. If titles repeated, the last match would win, but the
      // test above forbids duplicates.
      if (data::tune(i).title == tune.title) found = i;
    }
    ASSERT_GE(found, 0) << source;
    EXPECT_EQ(data::tune(found).author, tune.author);
    const auto body = data::tune(found).body;
    // The four-iterator std::equal also demands equal lengths, so the stored body must be exactly
    // the encoded module minus its header.
    EXPECT_TRUE(std::equal(body.begin(), body.end(), module.begin() + radmake::kHeaderSize, module.end())) << source;
  }
}

}  // namespace
