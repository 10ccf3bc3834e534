// The sound-effect front end. Effects 1..11 play on the Sound Blaster once
// the card and the sample bank are set up; until then they are silent.
#pragma once

namespace sound {

void play_effect(int effect);
void stop_effect(int effect);
bool effect_playing(int effect);

}  // namespace sound
