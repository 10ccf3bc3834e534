// The keyboard: the controller that hands scan codes to IRQ1 one byte at a
// time, the keyboard's own typematic repeat, and the BIOS handler and key
// buffer behind INT 16h.
//
// Scan-code set 1: a key sends its make code when pressed and make | 80h
// when released; the grey keys send E0h first; Pause sends E1h 1Dh 45h E1h
// 9Dh C5h on press and nothing on release. A held key repeats its make code
// after 500 ms, 10.9 times a second (the keyboard's power-on typematic
// setting). The controller keeps a byte until the IRQ1 handler ends its
// interrupt, then offers the next.
#include <array>
#include <deque>

#include "platform/private/devices.h"
#include "platform/private/machine_wiring.h"
#include "platform/timer_keyboard.h"

namespace keyboard {
namespace {

constexpr machine::Nanos kTypematicDelay = 500'000'000;
constexpr machine::Nanos kTypematicPeriod = 91'743'119;  // 10.9 per second

struct Pending {
  machine::Nanos at = 0;
  std::uint8_t byte = 0;
};

struct State {
  std::deque<Pending> queue;
  std::uint8_t port60 = 0;
  host::PcKey repeat_key{};
  bool repeating = false;
  machine::Nanos next_repeat = host::kNever;
  std::array<bool, 256> host_down{};  // by code | (extended << 7) folded
  // BIOS side.
  bool e0 = false;
  int e1_left = 0;
  bool paused = false;
  std::array<std::uint16_t, 16> buffer{};
  int head = 0;
  int tail = 0;
  std::uint8_t pending_scan = 0;  // second half of an extended read_key
};
State g;

int key_index(host::PcKey key) { return key.code | (key.extended ? 0x80 : 0); }

void send(machine::Nanos at, std::uint8_t byte) { g.queue.push_back({at, byte}); }

void send_key(machine::Nanos at, host::PcKey key, bool down) {
  if (key.code == host::kPauseKey) {
    if (down) {
      for (std::uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) send(at, b);
    }
    return;
  }
  if (key.extended) send(at, 0xE0);
  send(at, static_cast<std::uint8_t>(down ? key.code : key.code | 0x80));
}

machine::Nanos controller_next() {
  machine::Nanos t = host::kNever;
  if (!g.queue.empty() && !machine::irq_in_service(1)) t = g.queue.front().at;
  if (g.repeating && g.next_repeat < t) t = g.next_repeat;
  return t;
}

void controller_fire(machine::Nanos at) {
  if (g.repeating && g.next_repeat <= at &&
      (g.queue.empty() || machine::irq_in_service(1) || g.next_repeat < g.queue.front().at)) {
    send_key(g.next_repeat, g.repeat_key, true);
    g.next_repeat += kTypematicPeriod;
    return;
  }
  g.port60 = g.queue.front().byte;
  g.queue.pop_front();
  machine::irq_begin(1);
}

// US layout, scan codes 00h..39h: unshifted and shifted characters.
constexpr char kNormal[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
constexpr int kTableSize = sizeof(kNormal) - 1;

bool is_modifier(std::uint8_t code) {
  return code == kCtrl || code == kLeftShift || code == kRightShift || code == kAlt || code == kCapsLock ||
         code == kNumLock || code == kScrollLock;
}

void store(std::uint16_t word) {
  const int next = (g.tail + 1) % static_cast<int>(g.buffer.size());
  if (next == g.head) return;  // buffer full: the BIOS beeps and drops the key
  g.buffer[g.tail] = word;
  g.tail = next;
}

std::uint8_t translate_char(std::uint8_t code, std::uint8_t flags) {
  if (code >= kTableSize) return 0;
  const bool shift = (flags & 0x03) != 0;
  char c = shift ? kShifted[code] : kNormal[code];
  if ((flags & 0x40) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  else if ((flags & 0x40) && c >= 'A' && c <= 'Z' && shift) c = static_cast<char>(c + 32);
  if (flags & 0x04) {  // Ctrl: letters become 01h..1Ah
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
    return 0;
  }
  if (flags & 0x08) return 0;  // Alt: extended code
  return static_cast<std::uint8_t>(c);
}

void bios_make(std::uint8_t code, bool extended) {
  std::uint8_t* bda = machine::bios_data();
  std::uint8_t& flags = bda[0x17];
  switch (code) {
    case kLeftShift: flags |= 0x02; return;
    case kRightShift: flags |= 0x01; return;
    case kCtrl: flags |= 0x04; return;
    case kAlt: flags |= 0x08; return;
    case kCapsLock: flags ^= 0x40; return;
    case kNumLock: if (!extended) flags ^= 0x20; return;
    case kScrollLock: flags ^= 0x10; return;
    default: break;
  }
  if (extended && code == kEnter) return store(static_cast<std::uint16_t>((kEnter << 8) | '\r'));
  if (extended && code == 0x35) return store(static_cast<std::uint16_t>((0x35 << 8) | '/'));
  if (!extended && code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4E && (flags & 0x20)) {
    static constexpr char kPad[] = "789-456+1230.";
    return store(static_cast<std::uint16_t>((code << 8) | kPad[code - 0x47]));
  }
  if (extended || code >= kF1) {
    // Function keys, the cursor block and the keypad in cursor mode. With
    // Shift, Ctrl or Alt the function keys move to their own codes; Shift-Tab
    // is handled below.
    std::uint8_t scan = code;
    if (code >= kF1 && code <= kF10) {
      if (flags & 0x08) scan = static_cast<std::uint8_t>(code - kF1 + 0x68);
      else if (flags & 0x04) scan = static_cast<std::uint8_t>(code - kF1 + 0x5E);
      else if (flags & 0x03) scan = static_cast<std::uint8_t>(code - kF1 + 0x54);
    }
    if (code == 0x4A) return store(static_cast<std::uint16_t>((code << 8) | '-'));
    if (code == 0x4E) return store(static_cast<std::uint16_t>((code << 8) | '+'));
    return store(static_cast<std::uint16_t>(scan << 8));
  }
  if (code == kTab && (flags & 0x03)) return store(0x0F00);
  const std::uint8_t ch = translate_char(code, flags);
  if (ch == 0 && !(flags & 0x08)) return;
  store(static_cast<std::uint16_t>((code << 8) | ch));
}

void bios_break(std::uint8_t code) {
  std::uint8_t& flags = machine::bios_data()[0x17];
  switch (code) {
    case kLeftShift: flags &= static_cast<std::uint8_t>(~0x02); break;
    case kRightShift: flags &= static_cast<std::uint8_t>(~0x01); break;
    case kCtrl: flags &= static_cast<std::uint8_t>(~0x04); break;
    case kAlt: flags &= static_cast<std::uint8_t>(~0x08); break;
    default: break;
  }
}

}  // namespace

void reset() {
  g = State{};
  machine::add_event_source({&controller_next, &controller_fire});
  machine::set_vector(0x09, &bios_keyboard_handler);
}

std::uint8_t port_in(std::uint16_t port) {
  if (port == 0x60) return g.port60;
  if (port == 0x64) return g.queue.empty() ? 0x1C : 0x1D;
  return 0;
}

void host_key(host::PcKey key, bool down) {
  const int index = key_index(key);
  if (down == g.host_down[index] && key.code != host::kPauseKey) return;
  g.host_down[index] = down && key.code != host::kPauseKey;
  const machine::Nanos at = machine::now();
  send_key(at, key, down);
  if (down && key.code == host::kPauseKey) {
    g.repeating = false;  // the newest key repeats, and Pause never does
    g.next_repeat = host::kNever;
  } else if (down) {
    g.repeat_key = key;
    g.repeating = true;
    g.next_repeat = at + kTypematicDelay;
  } else if (!down && g.repeating && key_index(g.repeat_key) == index) {
    g.repeating = false;
    g.next_repeat = host::kNever;
  }
}

bool bios_paused() { return g.paused; }

void bios_keyboard_handler() {
  const std::uint8_t byte = machine::inp(0x60);
  if (byte == 0xE0) {
    g.e0 = true;
  } else if (byte == 0xE1) {
    g.e1_left = 2;
  } else if (g.e1_left > 0) {
    // The bytes after E1h: 1Dh 45h starts the Pause state; 9Dh C5h is its
    // release half and changes nothing.
    if (--g.e1_left == 0 && byte == 0x45) g.paused = true;
  } else {
    const bool extended = g.e0;
    g.e0 = false;
    const std::uint8_t code = byte & 0x7F;
    if (byte & 0x80) {
      bios_break(code);
    } else if (g.paused) {
      // The key that ends a pause is swallowed; modifiers do not end it.
      if (!is_modifier(code)) g.paused = false;
      else bios_make(code, extended);
    } else {
      bios_make(code, extended);
    }
  }
  machine::outp(0x20, 0x20);
}

bool bios_key_available() {
  machine::service();
  if (g.head != g.tail) return true;
  machine::idle_poll();
  return g.head != g.tail;
}

std::uint16_t bios_read_key() {
  machine::service();
  machine::note_activity();
  while (g.head == g.tail) machine::wait_for_interrupt();
  const std::uint16_t word = g.buffer[g.head];
  g.head = (g.head + 1) % static_cast<int>(g.buffer.size());
  return word;
}

std::uint8_t bios_shift_flags() { return machine::bios_data()[0x17]; }

bool key_pressed() { return g.pending_scan != 0 || bios_key_available(); }

std::uint8_t read_key() {
  if (g.pending_scan != 0) {
    const std::uint8_t scan = g.pending_scan;
    g.pending_scan = 0;
    return scan;
  }
  const std::uint16_t word = bios_read_key();
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  if (ch == 0) g.pending_scan = static_cast<std::uint8_t>(word >> 8);
  return ch;
}

void discard_keys() {
  machine::service();
  g.pending_scan = 0;
  g.head = g.tail;
}

}  // namespace keyboard
