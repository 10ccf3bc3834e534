// Locked sections: the password screen, the locked submenu (item type 9)
// that asks for the password every time it is chosen, and the password
// reveal (item type 8) that runs Girder Hoppers and shows the password to
// a winner. The password is read from the issue's content each time.
#pragma once

#include <cstdint>

#include "format/issue_format.h"

namespace issue {

inline constexpr int kPasswordLength = 24;

// The password screen: true when the typed text equals the stored password
// (at most 24 characters of it).
bool ask_password(std::int32_t offset, std::int32_t size);

void open_locked_submenu(const MenuRecord& record, int item);
void reveal_password(const MenuRecord& record, int item);

}  // namespace issue
