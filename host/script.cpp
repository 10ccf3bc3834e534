// The script language parser and what its commands do.
//
// The script is parsed once into commands stamped with their time: `wait`
// moves the stamp on, `press`, `type` and `click` take 100 ms a key or click
// (down at the stamp, up 50 ms later), everything else happens at its stamp.
#include "host/script.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/keys.h"
#include "host/out_dir.h"
#include "host/png.h"
#include "codepage/cp437.h"

namespace host {
namespace {

constexpr Nanos kMs = 1'000'000;
constexpr Nanos kKeyHold = 50 * kMs;
constexpr Nanos kKeyStep = 100 * kMs;

// Reads a number with an optional unit of ms, s or us, where no unit means ms: "1.5s" gives
// 1,500,000,000 ns. A negative value, a missing number or any other suffix fails.
bool parse_duration(const std::string& text, Nanos& out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || v < 0) return false;
  const std::string unit(end);
  if (unit == "ms" || unit.empty()) out = static_cast<Nanos>(v * 1e6);
  else if (unit == "s") out = static_cast<Nanos>(v * 1e9);
  else if (unit == "us") out = static_cast<Nanos>(v * 1e3);
  else return false;
  return true;
}

}  // namespace

bool Script::load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the script";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), path, error);
}

// Starts over with an empty command list and playback at the first command, keeps one clock t
// across all lines, and numbers lines from 1 for the error text.
bool Script::parse(std::string_view text, const std::string& name, std::string* error) {
  commands_.clear();
  next_ = 0;
  Nanos t = 0;
  int number = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++number;
    if (!parse_line(line, t)) {
      *error = name + ":" + std::to_string(number) + ": " + reason_;
      return false;
    }
  }
  end_ = t;
  return true;
}

// Hands out at most one command per call and moves past it, so a player calls it until nullptr to
// take every command due at `now`.
const ScriptCommand* Script::take_due(Nanos now) {
  if (next_ >= commands_.size() || commands_[next_].at > now) return nullptr;
  return &commands_[next_++];
}

bool Script::parse_line(std::string_view raw, Nanos& t) {
  std::string line(raw);
  // A file with CRLF line ends yields lines ending in '\r', which is removed here before the words
  // are read.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream words(line);
  std::string verb;
  // A blank line, or one whose first word starts with '#', adds nothing.
  if (!(words >> verb) || verb[0] == '#') return true;
  std::string rest;
  std::getline(words, rest);
  // Only the one space after the verb is dropped, so `type` sends the rest as written: "type  hi"
  // types a space, h and i.
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  std::istringstream args(rest);
  if (verb == "wait") {
    Nanos d = 0;
    std::string text;
    if (!(args >> text) || !parse_duration(text, d)) return bad("wait needs a duration such as 500ms or 2s");
    t += d;
  } else if (verb == "press" || verb == "down" || verb == "up") {
    std::string name;
    PcKey key{};
    if (!(args >> name) || !key_by_name(name, key)) return bad("unknown key '" + name + "'");
    // press holds the key 50 ms and moves the clock on 100 ms; down and up send one event at the
    // stamp and leave the clock where it is.
    if (verb == "press") {
      add_key(t, key, true);
      // Pause sends no break code on a PC keyboard.
      if (key.code != kPauseKey) add_key(t + kKeyHold, key, false);
      t += kKeyStep;
    } else {
      add_key(t, key, verb == "down");
    }
  } else if (verb == "type") {
    for (char c : rest) {
      PcKey key{};
      bool shift = false;
      if (!key_for_char(c, key, shift)) return bad(std::string("cannot type '") + c + "'");
      const PcKey lshift{0x2A, false};
      // Left shift goes down at the same stamp just before the key and comes up at the same stamp
      // just after the key's break.
      if (shift) add_key(t, lshift, true);
      add_key(t, key, true);
      add_key(t + kKeyHold, key, false);
      if (shift) add_key(t + kKeyHold, lshift, false);
      t += kKeyStep;
    }
  } else if (verb == "snap") {
    std::string name;
    if (!(args >> name)) return bad("snap needs a name");
    ScriptCommand c;
    c.at = t;
    c.op = ScriptCommand::Op::kSnap;
    c.name = name;
    commands_.push_back(c);
  } else if (verb == "click") {
    ScriptCommand c;
    std::string button = "left";
    if (!(args >> c.x >> c.y)) return bad("click needs x and y");
    // The button word is optional; when none follows, button stays "left".
    args >> button;
    if (button != "left" && button != "right") return bad("click button is left or right");
    c.op = ScriptCommand::Op::kClick;
    c.button = button == "left" ? 0 : 1;
    c.at = t;
    c.down = true;
    commands_.push_back(c);
    c.at = t + kKeyHold;
    c.down = false;
    commands_.push_back(c);
    t += kKeyStep;
  } else if (verb == "move") {
    ScriptCommand c;
    // A move is relative, happens at the stamp and takes no time.
    if (!(args >> c.x >> c.y)) return bad("move needs dx and dy in mickeys");
    c.op = ScriptCommand::Op::kMove;
    c.at = t;
    commands_.push_back(c);
  } else {
    return bad("unknown command '" + verb + "'");
  }
  return true;
}

void Script::add_key(Nanos at, PcKey key, bool down) {
  ScriptCommand c;
  c.at = at;
  c.op = ScriptCommand::Op::kKey;
  c.key = key;
  c.down = down;
  // Keep the list in time order: a break may fall after a later command.
  auto it = commands_.end();
  while (it != commands_.begin() && (it - 1)->at > at) --it;
  commands_.insert(it, c);
}

// Stores the message for parse and returns false, so a failing check can be a single return.
bool Script::bad(std::string reason) {
  reason_ = std::move(reason);
  return false;
}

void write_snapshot(const std::string& base, const MachinePort& machine, const Frame* frame) {
  std::string error;
  if (!make_out_dir(std::filesystem::path(base).parent_path().string(), &error)) {
    std::fprintf(stderr, "lqg: cannot make the output folder %s\n", error.c_str());
    return;
  }
  const TextDump dump = machine.text_dump();
  std::ofstream txt(base + ".txt", std::ios::binary);
  std::ofstream attr(base + ".attr", std::ios::binary);
  // An empty dump still leaves empty .txt and .attr files. Otherwise 25 rows of 80 cells are read,
  // so the dump needs at least 2000 characters and attributes.
  if (!dump.chars.empty()) {
    for (int row = 0; row < 25; ++row) {
      std::string line = cp437::to_utf8(std::span<const std::uint8_t>(&dump.chars[row * 80], 80));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      txt << line << '\n';
      // Only the text rows are trimmed; each .attr row always holds 160 hex digits, so attribute
      // 0x1E is written as "1E".
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (int col = 0; col < 80; ++col) {
        const std::uint8_t a = dump.attrs[row * 80 + col];
        attr << kHex[a >> 4] << kHex[a & 15];
      }
      attr << '\n';
    }
  }
  // This failure, like a failure to make the folder, is only reported on stderr; the caller gets
  // no result.
  if (frame != nullptr && !write_png(base + ".png", *frame, &error)) {
    std::fprintf(stderr, "lqg: %s\n", error.c_str());
  }
}

void perform(const ScriptCommand& c, MachinePort& machine, const std::string& out_dir, const Frame* frame) {
  switch (c.op) {
    case ScriptCommand::Op::kKey: machine.key_event(c.key, c.down); break;
    case ScriptCommand::Op::kSnap: write_snapshot(out_dir + "/" + c.name, machine, frame); break;
    case ScriptCommand::Op::kClick:
      // The pointer is placed at the click's position before the button changes, so the press
      // lands there.
      machine.mouse_place(c.x, c.y);
      machine.mouse_button(c.button, c.down);
      break;
    case ScriptCommand::Op::kMove: machine.mouse_motion(c.x, c.y); break;
  }
}

}  // namespace host
