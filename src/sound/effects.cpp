#include "sound/effects.h"

#include "settings/settings.h"
#include "sound/rad_player.h"

namespace sound {

void play_effect(int) {}
void stop_effect(int) {}
bool effect_playing(int) { return false; }

bool sound_blaster_active() { return false; }

void apply_volume_settings() {
  const int music = options::settings.music_volume;
  if (sound_blaster_active()) return;  // the mixer arrives with the card
  set_master_volume(32 + 2 * music);
  player_paused = music == 0;
  if (player_paused && is_playing()) silence_chip();
}

}  // namespace sound
