// The SDL host's waits: the lead rule (clock.h), sleeps on SDL's queue, and
// looks at the queue no more often than the emulated machine needs.
#include "host/sdl/clock.h"

#include <algorithm>
#include <thread>

namespace host {

void Clock::leave_out(std::chrono::steady_clock::time_point since) {
  const auto spent = std::chrono::steady_clock::now() - since;
  if (spent > std::chrono::steady_clock::duration::zero()) origin_ += spent;
  last_look_ = now_real();
}

bool Clock::look(EventSink& sink) {
  last_look_ = now_real();
  bool woken = false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) woken = sink.take_event(e) || woken;
  sink.looked();
  return woken;
}

bool Clock::look_if_due(EventSink& sink) {
  if (last_real_ - last_look_ < kLookInterval) return false;
  return look(sink);
}

bool Clock::wait_until(Nanos deadline, bool sdl, EventSink& sink) {
  if (sdl && look_if_due(sink)) return false;
  for (;;) {
    const Nanos t = now_real();
    lead_.now(t);
    const Nanos sleep = std::min(lead_.sleep_before(deadline, t), kLongestSleep);
    if (sleep == 0) {
      lead_.reach(deadline);
      return true;
    }
    // A sleep that ends before the next look is due is a plain one: asking
    // the window system costs more than the sleep, and input can wait that
    // long while the program is busy too. A longer one waits on SDL's queue.
    if (!sdl || t + sleep < last_look_ + kLookInterval) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(sleep));
      continue;
    }
    // Whole milliseconds, rounded down: what is left is within the lead.
    SDL_Event e;
    const bool got = SDL_WaitEventTimeout(&e, static_cast<int>(sleep / kMillis)) != 0;
    last_look_ = now_real();
    if (got) {
      const bool woken = sink.take_event(e);
      if (look(sink) || woken) return false;
    } else {
      sink.looked();
    }
  }
}

}  // namespace host
