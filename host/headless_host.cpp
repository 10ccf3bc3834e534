// The headless host: virtual time, scripted input, snapshots.
//
// The script is parsed once into commands stamped with their virtual time;
// `wait` moves the stamp on, `press` and `type` take 100 ms a key (make at
// the stamp, break 50 ms later), everything else happens at its stamp.
// Virtual time only moves when the machine waits, and then jumps straight to
// the next event.
#include "host/headless_host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/keys.h"
#include "host/png.h"
#include "platform/cp437.h"

namespace host {
namespace {

constexpr Nanos kMs = 1'000'000;
constexpr Nanos kKeyHold = 50 * kMs;
constexpr Nanos kKeyStep = 100 * kMs;

enum class Op { kKey, kSnap, kClick, kMove };

struct Command {
  Nanos at = 0;
  Op op = Op::kKey;
  PcKey key{};
  bool down = false;
  std::string name;
  int x = 0;
  int y = 0;
  int button = 0;
};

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

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const Options& options)
      : out_dir_(options.out_dir), hang_timeout_(options.hang_timeout) {}

  bool load_script(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
      *error = path + ": cannot read the script";
      return false;
    }
    std::string line;
    int number = 0;
    Nanos t = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!parse_line(line, t)) {
        *error = path + ":" + std::to_string(number) + ": " + reason_;
        return false;
      }
    }
    script_end_ = t;
    return true;
  }

  Nanos now() override { return now_; }

  void wait_until(Nanos deadline) override {
    if (deadline <= now_) return;
    const Nanos give_up = hang_timeout_ == kNever ? kNever : script_end_ + hang_timeout_;
    if (next_ >= commands_.size() && deadline > give_up) {
      now_ = give_up;
      std::fflush(stdout);
      std::fprintf(stderr, "lqg: the script ended %.3f s ago and the program has not exited\n",
                   static_cast<double>(hang_timeout_) / 1e9);
      std::_Exit(kHangExitCode);
    }
    now_ = deadline;
  }

  Nanos next_input_time() override {
    return next_ < commands_.size() ? commands_[next_].at : kNever;
  }

  void deliver_input(Nanos now, MachinePort& machine) override {
    while (next_ < commands_.size() && commands_[next_].at <= now) {
      const Command& c = commands_[next_++];
      switch (c.op) {
        case Op::kKey: machine.key_event(c.key, c.down); break;
        case Op::kSnap: snap(c.name, machine); break;
        case Op::kClick:
          machine.mouse_position(c.x, c.y);
          machine.mouse_button(c.button, c.down);
          break;
        case Op::kMove: machine.mouse_motion(c.x, c.y); break;
      }
    }
  }

  void present(const Frame& frame) override { last_frame_ = &frame; }

  void console_write(std::string_view utf8) override {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }

  void shutdown() override { std::fflush(stdout); }

 private:
  bool parse_line(const std::string& raw, Nanos& t) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') return true;
    std::string rest;
    std::getline(words, rest);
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
      if (verb == "press") {
        add_key(t, key, true);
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
        if (shift) add_key(t, lshift, true);
        add_key(t, key, true);
        add_key(t + kKeyHold, key, false);
        if (shift) add_key(t + kKeyHold, lshift, false);
        t += kKeyStep;
      }
    } else if (verb == "snap") {
      std::string name;
      if (!(args >> name)) return bad("snap needs a name");
      Command c;
      c.at = t;
      c.op = Op::kSnap;
      c.name = name;
      commands_.push_back(c);
    } else if (verb == "click") {
      Command c;
      std::string button = "left";
      if (!(args >> c.x >> c.y)) return bad("click needs x and y");
      args >> button;
      if (button != "left" && button != "right") return bad("click button is left or right");
      c.op = Op::kClick;
      c.button = button == "left" ? 0 : 1;
      c.at = t;
      c.down = true;
      commands_.push_back(c);
      c.at = t + kKeyHold;
      c.down = false;
      commands_.push_back(c);
      t += kKeyStep;
    } else if (verb == "move") {
      Command c;
      if (!(args >> c.x >> c.y)) return bad("move needs dx and dy in mickeys");
      c.op = Op::kMove;
      c.at = t;
      commands_.push_back(c);
    } else {
      return bad("unknown command '" + verb + "'");
    }
    return true;
  }

  void add_key(Nanos at, PcKey key, bool down) {
    Command c;
    c.at = at;
    c.op = Op::kKey;
    c.key = key;
    c.down = down;
    // Keep the list in time order: a break may fall after a later command.
    auto it = commands_.end();
    while (it != commands_.begin() && (it - 1)->at > at) --it;
    commands_.insert(it, c);
  }

  bool bad(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  void snap(const std::string& name, MachinePort& machine) {
    const std::string base = out_dir_ + "/" + name;
    const TextDump dump = machine.text_dump();
    std::ofstream txt(base + ".txt", std::ios::binary);
    std::ofstream attr(base + ".attr", std::ios::binary);
    if (!dump.chars.empty()) {
      for (int row = 0; row < 25; ++row) {
        std::string line = cp437::to_utf8(std::span<const std::uint8_t>(&dump.chars[row * 80], 80));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        txt << line << '\n';
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (int col = 0; col < 80; ++col) {
          const std::uint8_t a = dump.attrs[row * 80 + col];
          attr << kHex[a >> 4] << kHex[a & 15];
        }
        attr << '\n';
      }
    }
    std::string error;
    if (last_frame_ != nullptr && !write_png(base + ".png", *last_frame_, &error)) {
      std::fprintf(stderr, "lqg: %s\n", error.c_str());
    }
  }

  std::string out_dir_;
  Nanos hang_timeout_ = kNever;
  std::vector<Command> commands_;
  std::size_t next_ = 0;
  Nanos now_ = 0;
  Nanos script_end_ = 0;
  const Frame* last_frame_ = nullptr;
  std::string reason_;
};

}  // namespace

std::unique_ptr<Host> create_headless_host(const Options& options, std::string* error) {
  auto h = std::make_unique<HeadlessHost>(options);
  if (!options.script.empty() && !h->load_script(options.script, error)) return nullptr;
  return h;
}

}  // namespace host
