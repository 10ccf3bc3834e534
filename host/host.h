// The seam between the emulated PC and the machine it runs on.
//
// A host owns the clock, shows composed frames, turns the user's input into
// PC keyboard events and carries the console output of the program. Two hosts
// exist: the SDL host (a window, real time) and the headless host (a virtual
// clock driven by a script, for tests). Nothing outside host/ knows SDL or
// the operating system; the emulated devices in src/platform talk to the host
// only through this interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/child.h"

namespace host {

using Nanos = std::int64_t;
inline constexpr Nanos kNever = INT64_MAX;

// A composed picture as the monitor shows it: pixels are 0x00RRGGBB, row by
// row. aspect_w:aspect_h is the shape of the whole picture on the monitor
// (4:3 for every VGA mode); the host scales to it unless square pixels are
// asked for.
struct Frame {
  int width = 0;
  int height = 0;
  int aspect_w = 4;
  int aspect_h = 3;
  std::vector<std::uint32_t> pixels;
};

// The 25 visible text rows at the moment of a snapshot: characters in code
// page 437 and their attributes, 80 per row. Empty in a graphics mode.
struct TextDump {
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attrs;
};

// A key of the PC keyboard by its scan-code set 1 make code; `extended` keys
// are sent with the E0h prefix (the grey cursor block, right Ctrl/Alt, keypad
// Enter). Pause is its own sequence and has the code kPauseKey.
struct PcKey {
  std::uint8_t code = 0;
  bool extended = false;
};
inline constexpr std::uint8_t kPauseKey = 0xFF;

// What the machine offers to a host: the input side of its devices and a
// look at the screen. Implemented by the platform.
class MachinePort {
 public:
  virtual ~MachinePort() = default;
  virtual void key_event(PcKey key, bool down) = 0;
  virtual void mouse_motion(int dx_mickeys, int dy_mickeys) = 0;
  // Pointer position in pixels of the composed frame (the window's view).
  virtual void mouse_position(int x, int y) = 0;
  // Pointer position in the mouse driver's coordinates (640 x 200 in the
  // text mode, 8 x 8 a cell): what a script names.
  virtual void mouse_place(int x, int y) = 0;
  virtual void mouse_button(int button, bool down) = 0;  // 0 left, 1 right
  virtual TextDump text_dump() const = 0;
};

// A stream of sound the machine makes (the FM chip; later the Sound
// Blaster), as mono 16-bit samples. Sample position p is the instant
// p / rate_hz seconds of machine time, so what the machine did at time t is
// heard at position round(t * rate_hz). Implemented by the platform; the
// host asks for it from one thread at a time: SDL's audio thread, or the
// logic thread when the headless host records.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Writes out.size() frames at rate_hz, the first at position `first`.
  // Calls normally follow on from each other; a host may start a call
  // elsewhere (to keep its stream in step with machine time), and the
  // source then goes on from there without a break in its own sound.
  virtual void render(std::int64_t first, int rate_hz, std::span<std::int16_t> out) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Machine time since start: real monotonic time (SDL) or virtual time
  // (headless). Never goes back.
  virtual Nanos now() = 0;

  // Lets time pass until `deadline`. The SDL host sleeps and may return
  // early when the user produced input; the headless host jumps to it.
  virtual void wait_until(Nanos deadline) = 0;

  // The local time of day when the machine was powered on, in nanoseconds
  // since midnight: what the emulated BIOS clock starts from. The headless
  // host answers 0 (its virtual clock starts at midnight), so that a run is
  // the same every time.
  virtual Nanos time_of_day_at_start() { return 0; }

  // When the next input is due (scripted input), or kNever.
  virtual Nanos next_input_time() = 0;

  // Hands every input that is due at `now` to the machine.
  virtual void deliver_input(Nanos now, MachinePort& machine) = 0;

  // Whether the frame of the vertical retrace at `at` may be looked at
  // before the next one at `next`. A host that shows every frame says yes;
  // the headless host only when a snapshot falls in [at, next], so that
  // frames nobody sees are never composed.
  virtual bool wants_frame(Nanos at, Nanos next) {
    (void)at;
    (void)next;
    return true;
  }

  // The program keeps calling the machine while its time stands still: a
  // loop that never waits. `caller` is where the machine was called from.
  // The headless host, whose time only moves in waits, ends the program
  // here; a host on the real clock never sees it.
  virtual void stalled(const void* caller) { (void)caller; }

  // Adds a sound stream to the host's output, mixed with the others the
  // host has; a source added twice counts once. The source must outlive
  // the host. A host without sound ignores it.
  virtual void add_audio_source(AudioSource& source) { (void)source; }

  // Starts a child program from its image and returns at once (child.h
  // tells what runs where). Unless it started, `why_not` gets one line
  // telling the user what was missing. The SDL host gives the child the
  // display; the headless host gives it SDL's dummy drivers and, while the
  // child runs, lets virtual time follow the real clock with its script
  // held.
  virtual child::Start start_child(std::span<const std::uint8_t> image, std::string* why_not);

  // Whether the child has ended (never blocks); see child::ended.
  virtual bool child_ended(child::End* end);

  // Shows a frame composed at a vertical retrace. The frame stays valid and
  // unchanged until the next call.
  virtual void present(const Frame& frame) = 0;

  // Text the program writes to its console, already mapped to UTF-8.
  virtual void console_write(std::string_view utf8) = 0;

  // Text the program writes to its error output (DOS handle 2).
  virtual void console_error(std::string_view utf8) { console_write(utf8); }

  // Closes the window (if any), then flushes the console output, so that
  // the last words of the program stand in the terminal it was started from.
  virtual void shutdown() = 0;
};

}  // namespace host
