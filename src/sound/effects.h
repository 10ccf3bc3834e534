// The sound-effect front end. Effects 1..11 play on the Sound Blaster once
// the card and the sample bank are set up; until then they are silent.
#pragma once

namespace sound {

void play_effect(int effect);
void stop_effect(int effect);
bool effect_playing(int effect);

// Whether a Sound Blaster was opened. There is no card support yet, so
// never: the music volume goes to the FM player and the options menu's
// sound volume stays disabled.
bool sound_blaster_active();

// Sends the music and sound volume settings where they act: to the mixer
// chip with a Sound Blaster; without one the music volume sets the player's
// master volume to 32 + 2 x volume, and volume 0 pauses the player and
// silences the chip at once.
void apply_volume_settings();

}  // namespace sound
