// The program's life from the command line to the return to DOS: the
// initialisation order, the machine checks, the help box, the main
// sequence from the root menu to the end screen, and the exit procedure that
// restores the machine and says goodbye on every way out.
#pragma once

#include <string>

namespace issue {

// Set by an item before it ends the program: the exit procedure prints it.
extern std::string exit_message;
// Set by the quit item: suppresses the farewell lines.
extern bool quit_message;

inline constexpr const char* kFarewell = "Thank you for your interest in Lantern Quill Gazette.";
inline constexpr const char* kContact = "Send comments to letters@lanternquill.example.";

// Program entry: the initialisation, then the main sequence. Returns the
// exit code of a normal end.
int program_main();

}  // namespace issue
