// What the program says when it ends. Any part may set the exit message
// before it ends the program; the exit procedure (program/startup.cpp)
// prints the farewell lines, unless the quit item asked for silence, and
// then the exit message, on every way out.
#pragma once

#include <string>

namespace issue {

extern std::string exit_message;
// Set by the quit item: suppresses the farewell lines.
extern bool quit_message;

inline constexpr const char* kFarewell = "Thank you for your interest in Lantern Quill Gazette.";
inline constexpr const char* kContact = "Send comments to letters@lanternquill.example.";

}  // namespace issue
