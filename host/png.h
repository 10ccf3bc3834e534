// PNG files of composed frames (snapshots and screenshots).
#pragma once

#include <string>

#include "host/host.h"

namespace host {

// Writes the frame at its own resolution, 8-bit RGB.
bool write_png(const std::string& path, const Frame& frame, std::string* error);

// Reads an 8-bit RGB or RGBA PNG into a frame (used by tests to compare).
bool read_png(const std::string& path, Frame& frame, std::string* error);

}  // namespace host
