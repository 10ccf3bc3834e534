#include "sound/effects.h"

namespace sound {

void play_effect(int) {}
void stop_effect(int) {}
bool effect_playing(int) { return false; }

}  // namespace sound
