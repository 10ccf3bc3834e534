// The user's keyboard and mouse, as the emulated PC's devices take them.
//
// Keys reach the program as PC scan codes, without SDL's key repeat (the
// emulated keyboard repeats held keys itself). Alt+Enter (full screen) and
// F12 (a screenshot) belong to the host and never reach the program; a key
// the program never saw go down does not come up for it either. When the
// window loses the focus every key and button still held is released, so
// none stays stuck. Mouse motion is counted in pixels of the composed frame
// (the mickeys of a mouse at that resolution), the fractions carried over so
// that slow moves count.
//
// Input is stamped with the machine time at which it was taken from SDL's
// queue and waits in a queue of its own until the machine takes it.
#pragma once

#include <SDL.h>

#include <array>
#include <deque>

#include "host/host.h"

namespace host {

// What the machine is handed: a key, a motion or a button.
struct Input {
  enum class Kind { kKey, kMotion, kButton };
  Nanos at = 0;
  Kind kind = Kind::kKey;
  PcKey key{};
  bool down = false;
  int dx = 0;
  int dy = 0;
  int x = 0;  // pointer position in frame pixels
  int y = 0;
  int button = 0;  // 0 left, 1 right
};

// Where the frame is shown, in window coordinates (which differ from pixels
// on a high-density display), and its size in frame pixels.
struct FramePlacement {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  int frame_w = 0;
  int frame_h = 0;
};

// Keys that belong to the host.
enum class HostKey { kNone, kFullScreen, kScreenshot };

class InputQueue {
 public:
  struct Taken {
    HostKey host_key = HostKey::kNone;
    bool queued = false;  // something for the machine came of it
  };

  // Takes a keyboard or mouse event from the window at machine time `at`;
  // other events are left alone. `frame` is null while no frame is shown.
  Taken take(const SDL_Event& event, const FramePlacement* frame, Nanos at);

  // Releases every key and button still held (the focus went elsewhere).
  bool release_all(Nanos at);

  // A script's key, which acts as the user's: F12 and Alt+Enter are the
  // host's. kNone when the key is the program's.
  HostKey script_key(PcKey key, bool down);

  Nanos next_time() const { return pending_.empty() ? kNever : pending_.front().at; }
  // The first waiting input if it is due at `now`.
  bool take_due(Nanos now, Input& input);

  static void apply(const Input& input, MachinePort& machine);

 private:
  HostKey key_down(const SDL_KeyboardEvent& k, Nanos at);
  void key_up(const SDL_KeyboardEvent& k, Nanos at);
  void motion(const SDL_MouseMotionEvent& m, const FramePlacement& frame, Nanos at);
  void button(const SDL_MouseButtonEvent& b, const FramePlacement* frame, Nanos at);
  void to_frame(int wx, int wy, const FramePlacement& frame);
  void queue_key(PcKey key, bool down, Nanos at);
  void queue(Input input, Nanos at);

  std::deque<Input> pending_;
  std::array<bool, SDL_NUM_SCANCODES> keys_down_{};
  std::array<bool, 2> buttons_down_{};
  int last_x_ = 0;
  int last_y_ = 0;
  double motion_x_ = 0;
  double motion_y_ = 0;
  // Scripted Alt and Enter, to tell Alt+Enter from the program's Enter.
  bool script_lalt_ = false;
  bool script_ralt_ = false;
  bool script_enter_taken_ = false;
};

}  // namespace host
