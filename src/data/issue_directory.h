// The issue directory carried in the reader's initialised data. The issue
// builder finds its magic string in a copy of the reader and writes the
// directory behind it; the reader reads it through volatile storage so the
// compiler cannot fold the unpatched values into the code.
#pragma once

#include <array>
#include <cstdint>

#include "format/issue_format.h"

namespace data {

// A copy of the directory bytes as they stand in the program file.
std::array<std::uint8_t, issue::kDirectoryBytes> issue_directory_bytes();

// False for the bare program, whose directory the builder never wrote (all
// bytes zero): it carries no issue.
bool issue_directory_written();

}  // namespace data
