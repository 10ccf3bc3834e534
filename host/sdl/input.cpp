// SDL's keyboard and mouse events to PC keys, mouse motion and buttons.
#include "host/sdl/input.h"

#include <algorithm>

#include "host/sdl/keys.h"

namespace host {

// The queued flag compares the queue's length before and after, so a handler that drops an event
// (a repeat, an unmapped key, an unchanged button) reports nothing for the machine. Only a key
// press can yield a host key.
InputQueue::Taken InputQueue::take(const SDL_Event& e, const FramePlacement* frame, Nanos at) {
  const std::size_t before = pending_.size();
  Taken taken;
  switch (e.type) {
    case SDL_KEYDOWN: taken.host_key = key_down(e.key, at); break;
    case SDL_KEYUP: key_up(e.key, at); break;
    case SDL_MOUSEMOTION:
      // Motion is dropped while no frame is shown, since nothing gives its scale. Buttons still
      // pass and keep the last pointer position.
      if (frame != nullptr) motion(e.motion, *frame, at);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: button(e.button, frame, at); break;
    default: break;
  }
  taken.queued = pending_.size() > before;
  return taken;
}

HostKey InputQueue::key_down(const SDL_KeyboardEvent& k, Nanos at) {
  // SDL's auto-repeat presses are dropped here; only the first press of a held key is queued.
  if (k.repeat != 0) return HostKey::kNone;
  const SDL_Scancode sc = k.keysym.scancode;
  // Alt+Enter and F12 return before keys_down_ is set, so their releases later find the key not
  // held and key_up drops them. The Alt press itself has already gone to the machine.
  if (sc == SDL_SCANCODE_RETURN && (k.keysym.mod & KMOD_ALT) != 0) return HostKey::kFullScreen;
  if (sc == SDL_SCANCODE_F12) return HostKey::kScreenshot;
  if (sc == SDL_SCANCODE_PAUSE) {
    // Pause has no break code; it is never "held".
    queue_key({kPauseKey, false}, true, at);
    return HostKey::kNone;
  }
  PcKey key{};
  // A key already marked held is not pressed again, and a key with no PC equivalent is neither
  // queued nor marked held.
  if (!pc_key_for(sc, key) || keys_down_[sc]) return HostKey::kNone;
  keys_down_[sc] = true;
  queue_key(key, true, at);
  return HostKey::kNone;
}

void InputQueue::key_up(const SDL_KeyboardEvent& k, Nanos at) {
  const SDL_Scancode sc = k.keysym.scancode;
  if (!keys_down_[sc]) return;
  keys_down_[sc] = false;
  PcKey key{};
  if (pc_key_for(sc, key)) queue_key(key, false, at);
}

// Each queued button release keeps the default down = false and carries the last known pointer
// position. The result is true only if something was queued.
bool InputQueue::release_all(Nanos at) {
  const std::size_t before = pending_.size();
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (!keys_down_[sc]) continue;
    keys_down_[sc] = false;
    PcKey key{};
    if (pc_key_for(static_cast<SDL_Scancode>(sc), key)) queue_key(key, false, at);
  }
  for (int b = 0; b < 2; ++b) {
    if (!buttons_down_[b]) continue;
    buttons_down_[b] = false;
    Input in;
    in.kind = Input::Kind::kButton;
    in.button = b;
    in.x = last_x_;
    in.y = last_y_;
    queue(in, at);
  }
  return pending_.size() > before;
}

HostKey InputQueue::script_key(PcKey key, bool down) {
  constexpr PcKey kF12{0x58, false}, kEnter{0x1C, false};
  constexpr std::uint8_t kAlt = 0x38;
  const auto is = [&](PcKey k) { return key.code == k.code && key.extended == k.extended; };
  // Alt's code matches either Alt key, and the extended flag tells which of the two flags to set.
  if (key.code == kAlt) (key.extended ? script_ralt_ : script_lalt_) = down;
  if (is(kF12)) return down ? HostKey::kScreenshot : HostKey::kNone;
  // An Enter press counts as Alt+Enter only while a scripted Alt is held, and it marks Enter as
  // taken. The next Enter release then returns kNone and clears the mark. A plain Enter falls
  // through to kNone both ways.
  if (is(kEnter) && (down ? (script_lalt_ || script_ralt_) : script_enter_taken_)) {
    script_enter_taken_ = down;
    return down ? HostKey::kFullScreen : HostKey::kNone;
  }
  return HostKey::kNone;
}

void InputQueue::to_frame(int wx, int wy, const FramePlacement& f) {
  // Window coordinates become frame pixels, clamped so that a pointer beyond the picture sits on
  // its edge. Example: with x=40, w=640 and frame_w=320, wx=360 gives (360-40)*320/640 = 160.
  last_x_ = std::clamp(static_cast<int>((wx - f.x) * f.frame_w / f.w), 0, f.frame_w - 1);
  last_y_ = std::clamp(static_cast<int>((wy - f.y) * f.frame_h / f.h), 0, f.frame_h - 1);
}

void InputQueue::motion(const SDL_MouseMotionEvent& m, const FramePlacement& f, Nanos at) {
  to_frame(m.x, m.y, f);
  // Relative moves are scaled the same way and summed as doubles.
  motion_x_ += m.xrel * f.frame_w / f.w;
  motion_y_ += m.yrel * f.frame_h / f.h;
  Input in;
  in.kind = Input::Kind::kMotion;
  // The whole part is sent and the remainder kept, so slow moves add up. At 0.25 frame pixels per
  // event, the fourth event yields dx=1. Truncation is toward zero, so leftovers of either sign
  // carry over.
  in.dx = static_cast<int>(motion_x_);
  in.dy = static_cast<int>(motion_y_);
  motion_x_ -= in.dx;
  motion_y_ -= in.dy;
  in.x = last_x_;
  in.y = last_y_;
  queue(in, at);
}

void InputQueue::button(const SDL_MouseButtonEvent& b, const FramePlacement* frame, Nanos at) {
  int button = 0;
  // Only the left and right buttons map, to 0 and 1; any other button is ignored.
  if (b.button == SDL_BUTTON_LEFT) button = 0;
  else if (b.button == SDL_BUTTON_RIGHT) button = 1;
  else return;
  const bool down = b.type == SDL_MOUSEBUTTONDOWN;
  // A press or release that does not change the held state queues nothing.
  if (buttons_down_[button] == down) return;
  buttons_down_[button] = down;
  // Without a frame, the last known position is reused.
  if (frame != nullptr) to_frame(b.x, b.y, *frame);
  Input in;
  in.kind = Input::Kind::kButton;
  in.button = button;
  in.down = down;
  in.x = last_x_;
  in.y = last_y_;
  queue(in, at);
}

void InputQueue::queue_key(PcKey key, bool down, Nanos at) {
  Input in;
  in.kind = Input::Kind::kKey;
  in.key = key;
  in.down = down;
  queue(in, at);
}

void InputQueue::queue(Input in, Nanos at) {
  in.at = at;
  pending_.push_back(in);
}

bool InputQueue::take_due(Nanos now, Input& input) {
  // Only the front is examined, so input leaves in the order it was taken.
  if (pending_.empty() || pending_.front().at > now) return false;
  input = pending_.front();
  pending_.pop_front();
  return true;
}

void InputQueue::apply(const Input& in, MachinePort& machine) {
  switch (in.kind) {
    case Input::Kind::kKey: machine.key_event(in.key, in.down); break;
    case Input::Kind::kMotion:
      // A motion with no whole-pixel delta still updates the absolute position.
      if (in.dx != 0 || in.dy != 0) machine.mouse_motion(in.dx, in.dy);
      machine.mouse_position(in.x, in.y);
      break;
    case Input::Kind::kButton:
      machine.mouse_position(in.x, in.y);
      machine.mouse_button(in.button, in.down);
      break;
  }
}

}  // namespace host
