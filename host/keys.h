// PC keys by name and by character (US layout), for scripts and hosts.
#pragma once

#include <string_view>

#include "host/host.h"

namespace host {

// Names: Esc Enter Space Tab Backspace Up Down Left Right Home End PgUp PgDn
// Ins Del F1..F12 Pause LShift RShift LCtrl RCtrl LAlt RAlt CapsLock, the
// letters A..Z, the digits 0..9, and any printable ASCII character. Names
// are case-insensitive.
bool key_by_name(std::string_view name, PcKey& key);

// The key that types `c` on a US keyboard and whether Shift is needed.
bool key_for_char(char c, PcKey& key, bool& shift);

}  // namespace host
