/*
 * Sets up sound effects from the BLASTER variable and the issue's sample bank, and routes the
 * volume settings to either the card's mixer or the music player. prepare_sound_effects resets the
 * module state and registers the exit procedure; initialise_sound_effects parses BLASTER, opens
 * the card, saves two mixer registers and, with enough extended memory free, copies the bank's
 * samples into one extended block before starting output. play_effect then starts a voice keyed by
 * the effect's number, and the exit procedure restores the mixer and releases the card and memory.
 */
#include "sound/effects.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "format/issue_format.h"
#include "format/sample_bank.h"
#include "issue/container.h"
#include "issue/extended_memory.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "sound/rad_player.h"

namespace sound {
namespace {

constexpr machine::Nanos kMillisecond = 1'000'000;
constexpr machine::Nanos kMessagePause = 2'000'000'000;
constexpr std::uint16_t kEffectsKilobytes = 197;
constexpr std::uint16_t kPieceBytes = 2048;
// Indexed by sound volume less one: e.g. 2 gives level 8, 12 gives 13 and 16 gives 15.
constexpr std::array<int, 16> kVoiceVolume{0, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15};

struct State {
  bool blaster_active = false;
  bool effects_enabled = false;
  BlasterSettings card;
  std::uint8_t saved_fm = 0;
  std::uint8_t saved_voice = 0;
  std::array<SampleDescriptor, issue::kEffects> descriptors{};
  // Points into descriptors once a sample is loaded; null otherwise.
  std::array<const SampleDescriptor*, issue::kEffects> table{};
  std::uint16_t shared = 0;
  // Bytes placed in the shared extended block so far; each new sample starts at this offset.
  std::uint32_t running = 0;
};
State g;

void message(const char* text) {
  std::string line(text);
  line += "\r\n";
  dos::write_console(line);
  // Each message stays two seconds on the console before the program goes on.
  machine::wait_until(machine::now() + kMessagePause);
}

// One field of BLASTER: the text after the letter's first occurrence up
// to the first blank, as a number; 255 when missing or not a number (or
// not one of this design's 8-bit values, for I, D and H).
int field(const std::string& value, char letter, bool hexadecimal) {
  const std::size_t at = value.find(letter);
  if (at == std::string::npos) return 255;
  const std::size_t end = value.find(' ', at + 1);
  const std::string text = value.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  // An empty field or one of more than eight characters counts as missing.
  if (text.empty() || text.size() > 8) return 255;
  char* stop = nullptr;
  const long n = std::strtol(text.c_str(), &stop, hexadecimal ? 16 : 10);
  // Hex fields accept only upper-case letters, which parse_blaster ensures; a sign or any other
  // character rejects the field.
  const bool digits_only = std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (hexadecimal && c >= 'A' && c <= 'F');
  });
  if (*stop != '\0' || !digits_only) return 255;
  // Decimal fields above 255 and hex fields above FFFFh count as missing.
  if (!hexadecimal && n > 255) return 255;
  if (n > 0xFFFF) return 255;
  return static_cast<int>(n);
}

void shutdown_step() {
  if (g.blaster_active) {
    // The FM and voice volumes saved at start-up are put back.
    write_mixer(0x26, g.saved_fm);
    write_mixer(0x04, g.saved_voice);
    if (g.effects_enabled) {
      stop_output();
      // The table is cleared before the extended block is released, so no entry points at freed
      // sample data.
      g.table.fill(nullptr);
      issue::release_extended(g.shared);
      g.shared = 0;
      g.effects_enabled = false;
    }
    close_card();
    g.blaster_active = false;
  }
}

[[noreturn]] void bank_read_failed() { dos::terminate(1); }

void load_sample_bank(std::int32_t bank) {
  const std::int64_t at = static_cast<std::int64_t>(issue::content_start) + bank;
  // A negative bank offset, one past 32-bit positions or a failed seek ends the program with code
  // 1, as does any later read failure.
  if (bank < 0 || at > INT32_MAX || !dos::seek(issue::issue_file, static_cast<std::int32_t>(at))) bank_read_failed();
  // The piece buffer: conventional memory, so the driver can move from it.
  std::uint8_t* piece = dos::allocate(kPieceBytes / 16);
  if (piece == nullptr) bank_read_failed();
  const std::uint32_t piece_address = issue::conventional_address(piece);
  std::uint32_t position = 0;  // in the bank
  for (int n = 0; n < issue::kEffects; ++n) {
    std::uint8_t field_bytes[4];
    if (!dos::read(issue::issue_file, field_bytes, 4)) bank_read_failed();
    // Each sample starts with a 4-byte little-endian stored length.
    const std::uint32_t stored = static_cast<std::uint32_t>(field_bytes[0]) | (static_cast<std::uint32_t>(field_bytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(field_bytes[2]) << 16) |
                                 (static_cast<std::uint32_t>(field_bytes[3]) << 24);
    // The stored length is unscrambled with the sample's position in the bank; position then
    // advances past the 4 length bytes and the samples, e.g. from 0 to 1,004 after a 1,000-byte
    // sample.
    const std::uint32_t length = issue::unscramble_sample_length(stored, position);
    // A length beyond the content area cannot be read: a damaged bank.
    if (length > static_cast<std::uint32_t>(issue::directory.content_length)) bank_read_failed();
    position += 4 + length;
    SampleDescriptor& d = g.descriptors[static_cast<std::size_t>(n)];
    // Samples lie end to end in the one shared block: the second of two 1,000-byte samples starts
    // at offset 1,000.
    d = {g.shared, g.running, length};
    g.running += length;
    // One byte more than the samples: a fetch or a copy of odd length
    // moves the byte after its end too.
    issue::reallocate_extended(g.shared, static_cast<std::uint16_t>((g.running + 1 + 1023) / 1024));
    for (std::uint32_t copied = 0; copied < length;) {
      const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(kPieceBytes, length - copied));
      if (!dos::read(issue::issue_file, piece, count)) bank_read_failed();
      const std::uint32_t even = (count + 1u) & ~1u;
      issue::move_extended({even, 0, piece_address, g.shared, d.offset + copied});
      copied += count;
    }
    // The table entry is set only once the sample is fully copied.
    g.table[static_cast<std::size_t>(n)] = &d;
  }
  dos::release(piece);
}

}  // namespace

BlasterSettings parse_blaster(const std::string& raw) {
  std::string value = raw;
  for (char& c : value) {
    // ASCII lower-case letters become upper-case, so letters and hex digits match in either case.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  BlasterSettings s;
  s.base = field(value, 'A', true);
  s.irq = field(value, 'I', false);
  s.dma = field(value, 'D', false);
  s.dma16 = field(value, 'H', false);
  s.usable = !value.empty() && s.base != 255 && s.irq != 255 && s.dma != 255;
  return s;
}

void prepare_sound_effects() {
  g = State{};
  options::settings.music_volume = 12;
  options::settings.sound_volume = 12;
  // The exit procedure is added on every call; its step does nothing while no card is active.
  dos::add_exit_procedure(&shutdown_step);
}

void initialise_sound_effects() {
  const std::int32_t bank = issue::directory.well_known[issue::kSoundBank];
  // An issue without a sound bank sets up nothing, not even the volumes.
  if (bank == 0) return;
  // A repeated call first shuts down the card opened by the previous one.
  if (g.blaster_active) shutdown_step();
  g.card = parse_blaster(dos::get_env("BLASTER"));
  if (!g.card.usable) {
    // Without a usable BLASTER the volumes go to the music player instead of the mixer.
    apply_volume_settings();
    return;
  }
  if (!open_card(static_cast<std::uint16_t>(g.card.base), static_cast<std::uint8_t>(g.card.irq),
                 static_cast<std::uint8_t>(g.card.dma))) {
    apply_volume_settings();
    message("Error initializing sound card");
    return;
  }
  g.blaster_active = true;
  // The mixer's values are saved before apply_volume_settings changes them, so the exit step can
  // put them back.
  g.saved_fm = read_mixer(0x26);
  g.saved_voice = read_mixer(0x04);
  apply_volume_settings();
  // Without XMS the card stays open for the mixer but no effects are loaded.
  if (!issue::xms_present()) {
    message("No XMS found: sound FX disabled");
    return;
  }
  issue::get_driver_entry();
  const std::uint16_t free = issue::free_extended_memory();
  // E.g. 150 KB free prints "47K more XMS required".
  if (free < kEffectsKilobytes) {
    std::string text = "Not enough XMS for sound FX: ";
    text += std::to_string(kEffectsKilobytes - free);
    text += "K more XMS required";
    message(text.c_str());
    return;
  }
  // The block starts empty and grows sample by sample in load_sample_bank.
  g.shared = issue::allocate_extended(0);
  g.running = 0;
  load_sample_bank(bank);
  // Output starts only after the whole bank is in extended memory.
  start_output();
  g.effects_enabled = true;
}

void play_effect(int effect) {
  // Silent while effects are disabled or the sound volume is 0; numbers outside 1..kEffects are
  // ignored.
  if (!g.effects_enabled || options::settings.sound_volume == 0) return;
  if (effect < 1 || effect > issue::kEffects) return;
  // The effect number itself is the voice key, so stop_effect and effect_playing find the same
  // voices.
  start_voice(g.table[static_cast<std::size_t>(effect - 1)], static_cast<std::uint8_t>(effect));
}

void stop_effect(int effect) { stop_voices(static_cast<std::uint8_t>(effect)); }
bool effect_playing(int effect) { return key_playing(static_cast<std::uint8_t>(effect)); }

bool sound_blaster_active() { return g.blaster_active; }
bool sound_effects_enabled() { return g.effects_enabled; }

const SampleDescriptor* effect_sample(int effect) {
  if (effect < 1 || effect > issue::kEffects) return nullptr;
  return g.table[static_cast<std::size_t>(effect - 1)];
}

int voice_volume(int sound_volume) {
  const int s = sound_volume > 0 ? sound_volume - 1 : 0;
  // Volumes 0 and 1 both use index 0, which is level 0.
  return kVoiceVolume[static_cast<std::size_t>(std::clamp(s, 0, 15))];
}

void apply_volume_settings() {
  const int music = options::settings.music_volume;
  const int m = music > 0 ? music - 1 : 0;
  if (g.blaster_active) {
    // A 0..15 level times 11h fills both nibbles, left and right: music 12 becomes level 11,
    // written as BBh.
    write_mixer(0x26, static_cast<std::uint8_t>(std::min(m, 15) * 0x11));
    write_mixer(0x04, static_cast<std::uint8_t>(voice_volume(options::settings.sound_volume) * 0x11));
    return;
  }
  // Without a card the music player takes the volume, 32 at 0 up to 64 at 16; music 0 also pauses
  // it and silences the chip if it is playing.
  set_master_volume(32 + 2 * music);
  player_paused = music == 0;
  if (player_paused && is_playing()) silence_chip();
}

void write_mixer(std::uint8_t reg, std::uint8_t value) {
  const auto base = static_cast<std::uint16_t>(g.card.base);
  machine::outp(base + 4, reg);
  // The index goes to base+4 and the value to base+5, each followed by a millisecond's wait.
  machine::wait_until(machine::now() + kMillisecond);
  machine::outp(base + 5, value);
  machine::wait_until(machine::now() + kMillisecond);
}

std::uint8_t read_mixer(std::uint8_t reg) {
  const auto base = static_cast<std::uint16_t>(g.card.base);
  machine::outp(base + 4, reg);
  machine::wait_until(machine::now() + kMillisecond);
  const std::uint8_t value = machine::inp(base + 5);
  machine::wait_until(machine::now() + kMillisecond);
  return value;
}

}  // namespace sound
