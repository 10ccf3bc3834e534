// The sound-effect front end: the card's settings from the BLASTER
// variable, the Sound Blaster opened and its mixer levels saved, the sample
// bank loaded into one extended-memory block, and effects 1..11 played by
// number. Volumes go to the card's mixer chip, or without a card to the
// music player.
#pragma once

#include <cstdint>
#include <string>

#include "sound/blaster.h"

namespace sound {

// The card's settings from a BLASTER value: A hexadecimal, I, D and H
// decimal, each 255 when missing or not a number. Usable when the value
// is not empty and A, I and D are all given.
struct BlasterSettings {
  int base = 255;
  int irq = 255;
  int dma = 255;
  int dma16 = 255;
  bool usable = false;
};
BlasterSettings parse_blaster(const std::string& value);

// Registers the shutdown step (program start, before the start-up unit).
void prepare_sound_effects();

// Start-up: opens the card named by BLASTER and loads the sample bank into
// extended memory (messages and 2-second pauses for a card that fails,
// no XMS, or less than 197 KB free). An issue without a bank has no
// effects and hears no message.
void initialise_sound_effects();

// Starts effect n (1..11) when effects run and the sound volume is above 0.
void play_effect(int effect);
void stop_effect(int effect);
bool effect_playing(int effect);

// Whether a Sound Blaster was opened: the options menu's sound volume works
// only then.
bool sound_blaster_active();
// Whether the sample bank is loaded and the card plays.
bool sound_effects_enabled();
// The descriptor of effect n (1..11) once the bank is loaded.
const SampleDescriptor* effect_sample(int effect);

// Sends the music and sound volume settings where they act: to the mixer
// chip with a Sound Blaster (FM level m x 11h, voice level t x 11h from the
// voice volume table); without one the music volume sets the player's
// master volume to 32 + 2 x volume, and volume 0 pauses the player and
// silences the chip at once.
void apply_volume_settings();

// The voice level nibble for a sound volume (0..16).
int voice_volume(int sound_volume);

// The mixer chip's registers (base + 4 index, base + 5 data, 1 ms waits).
void write_mixer(std::uint8_t reg, std::uint8_t value);
std::uint8_t read_mixer(std::uint8_t reg);

}  // namespace sound
