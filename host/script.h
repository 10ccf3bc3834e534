// The input script shared by the hosts: keys, mouse clicks and moves, and
// snapshots, each stamped with the time it happens. The headless host plays
// it on its virtual clock, the SDL host in real time since start (so a test
// can drive a window). docs/headless.md describes the language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace host {

struct ScriptCommand {
  enum class Op { kKey, kSnap, kClick, kMove };
  Nanos at = 0;
  Op op = Op::kKey;
  PcKey key{};
  bool down = false;   // kKey, kClick
  std::string name;    // kSnap
  int x = 0;           // kClick: position; kMove: dx in mickeys
  int y = 0;           // kClick: position; kMove: dy in mickeys
  int button = 0;      // kClick: 0 left, 1 right
};

class Script {
 public:
  // Reads and parses a script file; on failure `error` is "file:line: reason".
  bool load(const std::string& path, std::string* error);
  // Parses script text; `name` stands for the file in error messages.
  bool parse(std::string_view text, const std::string& name, std::string* error);

  // Every command in time order (commands at the same instant keep their
  // order in the script).
  const std::vector<ScriptCommand>& commands() const { return commands_; }
  // The script's clock after its last line: where a trailing `wait` ends.
  Nanos end() const { return end_; }

  // Playing: the time of the next command not yet taken, or kNever.
  Nanos next_time() const { return next_ < commands_.size() ? commands_[next_].at : kNever; }
  bool finished() const { return next_ >= commands_.size(); }
  // The next command if it is due at `now`, else nullptr.
  const ScriptCommand* take_due(Nanos now);

 private:
  bool parse_line(std::string_view raw, Nanos& t);
  void add_key(Nanos at, PcKey key, bool down);
  bool bad(std::string reason);

  std::vector<ScriptCommand> commands_;
  std::size_t next_ = 0;
  Nanos end_ = 0;
  std::string reason_;
};

// Writes a snapshot as `base`.txt, `base`.attr and `base`.png: the text rows
// from the machine and `frame` (when there is one yet).
void write_snapshot(const std::string& base, const MachinePort& machine, const Frame* frame);

// Does what a played command asks of the machine; a snapshot goes to
// `out_dir`/NAME.*.
void perform(const ScriptCommand& command, MachinePort& machine, const std::string& out_dir,
             const Frame* frame);

}  // namespace host
