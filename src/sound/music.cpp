// The tune table and the tune changes. Rotation is driven from the player's
// tick: a wrap of the order list begins a fade of the master volume to 32
// over 32 ticks (33 ticks at one step a tick, the channels dying away
// sooner because every tick rescales their already scaled levels), and the
// fade's end starts the tune after the current tune index.
#include "sound/music.h"

#include <array>

#include "data/tunes.h"
#include "settings/settings.h"
#include "sound/rad_player.h"

namespace sound {
namespace {

constexpr int kRotationFadeTarget = 32;
constexpr int kRotationFadeTicks = 32;

// Length byte and text, as the options menu keeps it.
using DisplaySlot = std::array<char, kDisplayStringChars + 1>;

DisplaySlot make_display_string(const data::Tune& t) {
  DisplaySlot slot{};
  int n = 0;
  for (const char* part : {t.title, " (c) ", t.author}) {
    for (const char* c = part; *c != '\0' && n < kDisplayStringChars; ++c) slot[static_cast<std::size_t>(++n)] = *c;
  }
  slot[0] = static_cast<char>(n);
  return slot;
}

const std::array<DisplaySlot, kTunes>& display_strings() {
  static const std::array<DisplaySlot, kTunes> table = [] {
    std::array<DisplaySlot, kTunes> t{};
    for (int i = 0; i < kTunes; ++i) t[static_cast<std::size_t>(i)] = make_display_string(data::tune(i));
    return t;
  }();
  return table;
}

}  // namespace

bool next_tune_after_fade = false;

void select_tune(int n) {
  if (n == kTuneIndexSetting) n = options::settings.tune;
  if (n < 0 || n >= kTunes) return;
  play_tune(data::tune(n).body);  // without a chip nothing plays
}

void begin_tune_change() {
  start_volume_fade(kRotationFadeTarget, kRotationFadeTicks);
  next_tune_after_fade = true;
}

void next_tune() {
  next_tune_after_fade = false;
  stop_player();
  set_master_volume(kMaxMasterVolume);
  options::settings.tune = static_cast<std::int16_t>((options::settings.tune + 1) % kTunes);
  select_tune(options::settings.tune);
}

std::string_view display_string(int n) {
  if (n < 0 || n >= kTunes) return {};
  const DisplaySlot& slot = display_strings()[static_cast<std::size_t>(n)];
  return {slot.data() + 1, static_cast<std::size_t>(slot[0])};
}

}  // namespace sound
