// Playing a RAD version 1 module: the order list and patterns, instruments
// loaded into the OPL2's operator registers, notes, the effects of the
// format, and the channel volumes under the master volume.
//
// Call order: play_tune sets up the state; player_tick (from the timer
// handler in fm_chip.cpp) runs the volume fade, a new line every `speed`
// ticks (play_line -> note_entry -> load_instrument / effects, then
// pattern_break or advance_order) and the per-tick effects.
//
// Pitch is kept as a linear frequency L = block × 344 + F-number − 342, so
// slides and portamentos run smoothly across octave (block) boundaries.
//
// Module bodies are the program's own data, but the player never trusts an
// offset: every byte it reads is checked against the body's end. A line cut
// short ends its pattern, an offset outside the body (or 0) names an empty
// pattern, an instrument that does not fit is not taken, and a chain of
// jump entries that never reaches a pattern plays an empty one.
#include <array>

#include "settings/settings.h"
#include "sound/music.h"
#include "sound/private/rad_player_state.h"
#include "sound/rad_player.h"

namespace sound {

RadPlayer player;

namespace {

// Register offset (from 20h) of each channel's modulator; the carrier is 3
// above it.
constexpr std::array<std::uint8_t, kChannels> kOperator = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
// F-numbers of notes 1..12 (C# .. C).
constexpr std::array<std::uint16_t, 12> kFNumber = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
// File offsets count the 16-byte signature and the version byte.
constexpr std::size_t kHeaderBytes = 17;
constexpr int kLines = 64;
constexpr int kPatterns = 32;
constexpr std::uint8_t kNoteKeyOff = 15;

std::uint8_t modulator(int c) { return kOperator[static_cast<std::size_t>(c)]; }
std::uint8_t carrier(int c) { return static_cast<std::uint8_t>(kOperator[static_cast<std::size_t>(c)] + 3); }

bool in_body(std::size_t at) { return at < player.body.size(); }
std::uint8_t body_byte(std::size_t at) { return player.body[at]; }

std::uint16_t linear_frequency(const RadChannel& ch) {
  const int f_number = (ch.b0 & 3) * 256 + ch.a0;
  const int block = (ch.b0 >> 2) & 7;
  return static_cast<std::uint16_t>(block * 344 + f_number - 342);
}

void set_frequency(int c, std::uint16_t l) {
  RadChannel& ch = player.channels[static_cast<std::size_t>(c)];
  const int block = l / 344;
  const int f_number = l % 344 + 342;
  ch.b0 = static_cast<std::uint8_t>((ch.b0 & 0xE0) | (block << 2) | (f_number >> 8));
  chip_write(static_cast<std::uint8_t>(0xB0 + c), ch.b0);
  ch.a0 = static_cast<std::uint8_t>(f_number & 0xFF);
  chip_write(static_cast<std::uint8_t>(0xA0 + c), ch.a0);
}

void set_channel_volume(int c, int v) {
  RadChannel& ch = player.channels[static_cast<std::size_t>(c)];
  int level = (player.master * v) >> 6;
  if (level > 63) level = 63;
  const int attenuation = 63 - level;
  ch.carrier_level = static_cast<std::uint8_t>((ch.carrier_level & 0xC0) | attenuation);
  chip_write(static_cast<std::uint8_t>(0x40 + carrier(c)), ch.carrier_level);
  if ((ch.connection & 1) != 0) {
    ch.modulator_level = static_cast<std::uint8_t>((ch.modulator_level & 0xC0) | attenuation);
    chip_write(static_cast<std::uint8_t>(0x40 + modulator(c)), ch.modulator_level);
  }
}

// The level read back already holds the master scaling of the last write,
// so every reapplication below master 64 scales the channel down again.
void reapply_channel_volume(int c) {
  set_channel_volume(c, 63 - (player.channels[static_cast<std::size_t>(c)].carrier_level & 0x3F));
}

void reapply_all_volumes() {
  for (int c = kChannels - 1; c >= 0; --c) reapply_channel_volume(c);
}

void load_instrument(int c, const std::uint8_t* ins) {
  const std::uint8_t mod = modulator(c);
  const std::uint8_t car = carrier(c);
  for (int group = 0; group < 4; ++group) {  // 20h, 40h, 60h, 80h
    const int reg = 0x20 + group * 0x20;
    chip_write(static_cast<std::uint8_t>(reg + mod), ins[group * 2 + 1]);
    chip_write(static_cast<std::uint8_t>(reg + car), ins[group * 2]);
  }
  chip_write(static_cast<std::uint8_t>(0xE0 + mod), ins[10]);
  chip_write(static_cast<std::uint8_t>(0xE0 + car), ins[9]);
  chip_write(static_cast<std::uint8_t>(0xC0 + c), ins[8]);
  RadChannel& ch = player.channels[static_cast<std::size_t>(c)];
  ch.carrier_level = ins[2];
  ch.modulator_level = ins[3];
  ch.connection = ins[8];
}

// Body index of the pattern that order entry `position` names, or kNoLine
// for an empty pattern (offset 0, a number above 31, or an offset outside
// the body).
std::size_t pattern_start(std::uint8_t position) {
  if (position >= player.order_length) return kNoLine;
  const std::uint8_t pattern = body_byte(player.order_list + position);
  if (pattern >= kPatterns) return kNoLine;
  const std::size_t at = player.pattern_offsets + pattern * 2u;
  if (!in_body(at + 1)) return kNoLine;
  const std::size_t offset = body_byte(at) | (body_byte(at + 1) << 8);
  if (offset < kHeaderBytes || !in_body(offset - kHeaderBytes)) return kNoLine;
  return offset - kHeaderBytes;
}

// The position of the first pattern entry from `position` on, following
// jump entries. A jump to a place outside the list goes to its start; a
// chain of jumps that never reaches a pattern ends on the list's end (an
// empty pattern) instead of looping.
int follow_jumps(int position, bool& jumped) {
  for (int hops = 0; position < player.order_length; ++hops) {
    const std::uint8_t entry = body_byte(player.order_list + static_cast<std::size_t>(position));
    if (entry < 0x80) break;
    jumped = true;
    if (hops == player.order_length) return player.order_length;
    position = entry - 0x80;
    if (position >= player.order_length) position = 0;
  }
  return position;
}

void advance_order() {
  bool wrapped = false;
  int position = player.order_position + 1;
  if (position >= player.order_length) {
    position = 0;
    wrapped = true;
  }
  position = follow_jumps(position, wrapped);
  player.order_position = static_cast<std::uint8_t>(position);
  player.line_pointer = pattern_start(player.order_position);
  if (wrapped && options::settings.rotate_music) begin_tune_change();
}

// One channel entry as read from a line.
struct Entry {
  int channel = 0;
  std::uint8_t note = 0;
  std::uint8_t instrument_effect = 0;
  std::uint8_t parameter = 0;
  bool last = false;
};

// Reads the entry at `at`; false when the body ends inside it.
bool read_entry(std::size_t& at, Entry& e) {
  if (!in_body(at + 2)) return false;
  const std::uint8_t channel = body_byte(at);
  e.channel = channel & 0x0F;
  e.last = (channel & 0x80) != 0;
  e.note = body_byte(at + 1);
  e.instrument_effect = body_byte(at + 2);
  at += 3;
  e.parameter = 0;
  if ((e.instrument_effect & 0x0F) != 0) {
    if (!in_body(at)) return false;
    e.parameter = body_byte(at++);
  }
  return true;
}

std::int8_t volume_slide_from(std::uint8_t p) {
  return static_cast<std::int8_t>(p >= 50 ? -(p - 50) : p);
}

// Plays one entry; answers the line a pattern break asks for, or -1.
int note_entry(const Entry& e) {
  RadChannel& ch = player.channels[static_cast<std::size_t>(e.channel)];
  const int effect = e.instrument_effect & 0x0F;
  const std::uint8_t p = e.parameter;
  if (e.note != 0) {
    const int note = e.note & 0x0F;
    const int octave = (e.note >> 4) & 7;
    if (effect == 3) {
      if (note >= 1 && note <= 12) {
        ch.portamento_target = static_cast<std::uint16_t>(octave * 344 + kFNumber[static_cast<std::size_t>(note - 1)] - 342);
        ch.portamento_active = true;
        if (p != 0) ch.portamento_speed = p;
      }
      return -1;
    }
    ch.b0 = static_cast<std::uint8_t>(ch.b0 & ~0x20);
    chip_write(static_cast<std::uint8_t>(0xB0 + e.channel), ch.b0);
    const int instrument = ((e.note >> 7) << 4) | (e.instrument_effect >> 4);
    if (instrument != 0 && player.instruments[static_cast<std::size_t>(instrument - 1)] != nullptr) {
      load_instrument(e.channel, player.instruments[static_cast<std::size_t>(instrument - 1)]);
    }
    // Only notes 1..12 have an F-number: the others end at the key off.
    if (note >= 1 && note <= 12) {
      reapply_channel_volume(e.channel);
      const int f_number = kFNumber[static_cast<std::size_t>(note - 1)];
      ch.a0 = static_cast<std::uint8_t>(f_number & 0xFF);
      chip_write(static_cast<std::uint8_t>(0xA0 + e.channel), ch.a0);
      ch.b0 = static_cast<std::uint8_t>(0x20 | (octave << 2) | (f_number >> 8));
      chip_write(static_cast<std::uint8_t>(0xB0 + e.channel), ch.b0);
    }
  }
  switch (effect) {
    case 0x1: ch.slide = static_cast<std::int8_t>(p); break;
    case 0x2: ch.slide = static_cast<std::int8_t>(-p); break;
    case 0x3:
      if (p != 0) ch.portamento_speed = p;
      ch.portamento_active = true;
      break;
    case 0x5:
      ch.volume_slide = volume_slide_from(p);
      ch.portamento_active = true;
      break;
    case 0xA: ch.volume_slide = volume_slide_from(p); break;
    case 0xC: set_channel_volume(e.channel, p); break;
    case 0xD:
      if (p < kLines) return p;
      break;
    case 0xF: player.speed = p; break;
    default: break;
  }
  return -1;
}

void per_tick_effects() {
  for (int c = 0; c < kChannels; ++c) {
    RadChannel& ch = player.channels[static_cast<std::size_t>(c)];
    if (ch.slide != 0) set_frequency(c, static_cast<std::uint16_t>(linear_frequency(ch) + ch.slide));
    if (ch.volume_slide != 0) {
      int v = 63 - (ch.carrier_level & 0x3F) - ch.volume_slide;
      if (ch.volume_slide < 0 && v > 63) v = 63;
      if (ch.volume_slide > 0 && v < 0) v = 0;
      set_channel_volume(c, v);
    }
    if (ch.portamento_active) {
      const std::int8_t d = static_cast<std::int8_t>(ch.portamento_speed);
      std::uint16_t f = linear_frequency(ch);
      const std::uint16_t target = ch.portamento_target;
      if (f == target) {
        ch.portamento_active = false;
      } else if (f > target) {
        f = static_cast<std::uint16_t>(f - d);
        if (!(f > target)) {
          f = target;
          ch.portamento_active = false;
        }
      } else {
        f = static_cast<std::uint16_t>(f + d);
        if (!(f < target)) {
          f = target;
          ch.portamento_active = false;
        }
      }
      set_frequency(c, f);
    }
  }
}

// Moves `at` over the line that starts there; false when the pattern ends
// with it (its last-line mark, or the body ending inside it).
bool skip_line(std::size_t& at) {
  const bool last_line = (body_byte(at) & 0x80) != 0;
  ++at;
  Entry e;
  do {
    if (!read_entry(at, e)) return false;
  } while (!e.last);
  return !last_line && in_body(at);
}

void pattern_break(int line) {
  player.tick_countdown = player.speed;  // the break's line lasts one tick longer
  player.line_number = static_cast<std::uint8_t>(line);
  advance_order();
  std::size_t at = player.line_pointer;
  while (at != kNoLine && (body_byte(at) & 0x7F) < line) {
    if (!skip_line(at)) at = kNoLine;
  }
  player.line_pointer = at;
}

// Plays the line at the line pointer; answers the line a pattern break
// asks for, or -1.
int play_line() {
  std::size_t at = player.line_pointer;
  const bool last_line = (body_byte(at) & 0x80) != 0;
  ++at;
  Entry e;
  do {
    if (!read_entry(at, e)) {
      player.line_pointer = kNoLine;  // cut short: the pattern ends here
      return -1;
    }
    if (e.channel >= kChannels) continue;
    const int break_to = note_entry(e);
    if (break_to >= 0) return break_to;
  } while (!e.last);
  player.line_pointer = last_line || !in_body(at) ? kNoLine : at;
  return -1;
}

bool advance_volume_fade() {
  const int s = player.fade_rate;
  const int t = player.fade_target;
  bool ended = false;
  if (s >= 0) {
    const int x = player.fade_fraction + s;
    player.fade_fraction = static_cast<std::uint8_t>(x & 0xFF);
    player.master -= x >> 8;
    ended = player.master < 0 || player.master < t;
  } else {
    const int x = player.fade_fraction - s;
    player.fade_fraction = static_cast<std::uint8_t>(x & 0xFF);
    player.master += x >> 8;
    ended = player.master > 255 || player.master > t;
  }
  if (ended) {
    player.master = t;
    player.fade_rate = 0;
  }
  return ended;
}

}  // namespace

bool player_paused = false;

void player_tick() {
  if (player.fade_rate != 0) {
    const bool ended = advance_volume_fade();
    if (ended && next_tune_after_fade) {
      next_tune();
      return;
    }
    reapply_all_volumes();
  }
  if (!player.playing) return;
  if (player.tick_countdown != 0) {
    --player.tick_countdown;
    per_tick_effects();
    return;
  }
  for (RadChannel& ch : player.channels) {
    ch.slide = 0;
    ch.volume_slide = 0;
    ch.portamento_active = false;
  }
  if (player.line_pointer != kNoLine && (body_byte(player.line_pointer) & 0x7F) == player.line_number) {
    const int break_to = play_line();
    if (break_to >= 0) {
      pattern_break(break_to);
      per_tick_effects();
      return;
    }
  }
  player.tick_countdown = static_cast<std::uint8_t>(player.speed - 1);
  if (++player.line_number == kLines) {
    player.line_number = 0;
    advance_order();
  }
  per_tick_effects();
}

PlayStatus play_tune(std::span<const std::uint8_t> body) {
  if (!chip_present()) return PlayStatus::kNoChip;
  if (!timer_installed()) return PlayStatus::kTimerRemoved;
  stop_player();
  chip_write(0x01, 0x20);  // wave select on
  chip_write(0x08, 0x00);
  chip_write(0xBD, 0x00);

  player.body = body;
  std::size_t at = 0;
  const std::uint8_t flags = in_body(at) ? body_byte(at++) : 0;
  player.speed = flags & 0x1F;
  player.fast_tune = (flags & 0x40) == 0;
  if ((flags & 0x80) != 0) {
    while (in_body(at) && body_byte(at) != 0) ++at;
    ++at;
  }
  while (in_body(at) && body_byte(at) != 0) {
    const std::uint8_t number = body_byte(at);
    if (number > 31 || !in_body(at + kInstrumentBytes)) {
      at = player.body.size();  // a damaged list: no order list follows
      break;
    }
    player.instruments[static_cast<std::size_t>(number - 1)] = &body[at + 1];
    at += 1 + kInstrumentBytes;
  }
  ++at;
  // The order list and the pattern table must lie inside the body; what
  // does not fit plays as an empty tune.
  player.order_length = in_body(at) ? body_byte(at) : 0;
  player.order_list = at + 1;
  player.pattern_offsets = player.order_list + player.order_length;
  if (!in_body(player.pattern_offsets + kPatterns * 2 - 1)) {
    player.order_length = 0;
    player.pattern_offsets = 0;
  }
  bool jumped = false;  // starting is not a wrap
  player.order_position = static_cast<std::uint8_t>(follow_jumps(0, jumped));
  player.line_pointer = pattern_start(player.order_position);
  player.tick_countdown = 0;
  player.line_number = 0;
  player.playing = true;
  return PlayStatus::kStarted;
}

void stop_player() {
  player.playing = false;
  silence_chip();
}

bool is_playing() { return player.playing; }

void set_master_volume(int v) {
  if (v < 0 || v > kMaxMasterVolume) return;
  player.fade_rate = 0;
  player.master = v;
  reapply_all_volumes();
}

int master_volume() { return player.master; }

void start_volume_fade(int target, int ticks) {
  if (!player.playing || ticks == 0 || player.master == target || target < 0 || target > kMaxMasterVolume) {
    stop_player();
    return;
  }
  player.fade_fraction = 0;
  player.fade_rate = static_cast<std::int16_t>((player.master - target) * 256 / ticks);
  player.fade_target = static_cast<std::uint8_t>(target);
}

}  // namespace sound
