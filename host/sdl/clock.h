// The SDL host's clock and waits.
//
// Machine time is the monotonic clock since the program started, leaving
// out the time the host spent opening its window (see Clock::leave_out), so
// that a slow window system takes nothing from the program or its script.
//
// The lead rule. Machine time may run ahead of the real clock by at most
// kLead. A wait whose deadline lies within that lead ends at once, machine
// time jumping to the deadline; a wait beyond it sleeps until the real clock
// reaches the deadline, after which the lead builds up from nothing. The
// emulated VGA's retrace polls wait some 30 us at a time, up to 63,000 times
// a second: under this rule they cost no sleep at all, and a program that
// waits that way sleeps in chunks of about kLead, at most 1 s / kLead times
// a second, instead of waking the host at the horizontal retrace rate.
// now() never goes back and never runs more than kLead ahead of the real
// clock, so what the machine does still happens within a few milliseconds
// of when it would on the real hardware.
//
// Looking at SDL's queue costs a round trip to the window system, so it
// happens at most once per emulated frame (kLookInterval) while the program
// runs or takes short waits. A sleep that ends before the next look is due
// is a plain one; a longer sleep is a blocking SDL_WaitEventTimeout, which
// the user's input ends at once. Input is thus taken within a frame while
// the program is busy, and at once while it sleeps for longer.
#pragma once

#include <SDL.h>

#include <chrono>

#include "host/host.h"

namespace host {

inline constexpr Nanos kMillis = 1'000'000;
// How far machine time may run ahead of the real clock.
inline constexpr Nanos kLead = 4 * kMillis;
// How often SDL's queue is looked at while nothing sleeps: about one frame
// of the emulated VGA (70.086 Hz).
inline constexpr Nanos kLookInterval = 14 * kMillis;
// The longest single sleep, so that the host's own timers (a notice in the
// title, the grace period after a close) are seen in time.
inline constexpr Nanos kLongestSleep = 100 * kMillis;

// The lead rule as arithmetic on machine and real time, with no clock of
// its own.
class LeadClock {
 public:
  // Machine time when the real clock reads `real`.
  Nanos now(Nanos real) {
    if (real > machine_) machine_ = real;
    return machine_;
  }
  // How much longer the real clock must run before a wait for `deadline`
  // may end: 0 when the deadline is past or within the lead, else the whole
  // way to it.
  Nanos sleep_before(Nanos deadline, Nanos real) const {
    if (deadline <= machine_ || deadline - real <= kLead) return 0;
    return deadline - real;
  }
  // Whether machine time is ahead of the real clock reading `real`.
  bool ahead_of(Nanos real) const { return machine_ > real; }
  // A wait for `deadline` ends: machine time moves to it (never back).
  void reach(Nanos deadline) {
    if (deadline > machine_) machine_ = deadline;
  }

 private:
  Nanos machine_ = 0;
};

// Where the clock hands the events it takes from SDL's queue.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // An event from SDL's queue; true when it ends a wait (input for the
  // machine, a close of the window).
  virtual bool take_event(const SDL_Event& event) = 0;
  // SDL's queue has just been emptied (or waited on): the time for the
  // host's own housekeeping.
  virtual void looked() = 0;
};

class Clock {
 public:
  Clock() : origin_(std::chrono::steady_clock::now()) {}

  // Machine time. While it is ahead of the last reading of the real clock
  // the answer cannot change until the lead is spent, which takes
  // milliseconds, and the machine asks several times a microsecond while it
  // polls the retrace: so the clock is read only every kReadEvery calls
  // then (and at every wait). A program that asks rarely may thus see its
  // time a few questions late, as when it runs late; it never goes back.
  Nanos now() {
    if (lead_.ahead_of(last_real_) && ++unread_calls_ < kReadEvery) return lead_.now(last_real_);
    unread_calls_ = 0;
    return lead_.now(now_real());
  }

  // Takes the real time since `since` out of the clock: what the host did
  // meanwhile (opening the window) costs the program nothing. now() does
  // not go back; it stands still until the real clock has caught up.
  void leave_out(std::chrono::steady_clock::time_point since);
  // Where machine time 0 lies on the steady clock (ignoring the lead).
  std::chrono::steady_clock::time_point origin() const { return origin_; }

  // Lets machine time reach `deadline`. With `sdl` (SDL's video is up) a
  // sleep that reaches past the next look waits on SDL's queue, and an
  // event that the sink says ends the wait ends it early (false); other
  // sleeps are plain ones.
  bool wait_until(Nanos deadline, bool sdl, EventSink& sink);

  // Takes everything SDL has queued when a frame has passed since the last
  // look (by the last reading of the clock: now() is asked constantly);
  // true when an event ended the wait the caller is in.
  bool look_if_due(EventSink& sink);
  // Takes everything SDL has queued now.
  bool look(EventSink& sink);

 private:
  // Reads the real clock (and keeps the reading for look_if_due, which the
  // machine asks about far more often than the clock needs reading).
  Nanos now_real() {
    last_real_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count();
    return last_real_;
  }

  std::chrono::steady_clock::time_point origin_;
  LeadClock lead_;
  static constexpr int kReadEvery = 8;
  Nanos last_real_ = 0;  // the last reading of the real clock
  int unread_calls_ = 0;
  Nanos last_look_ = 0;  // real time
};

}  // namespace host
