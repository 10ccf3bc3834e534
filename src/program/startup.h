// The program's life from the command line to the return to DOS: the
// initialisation order, the machine checks, the help box, the main
// sequence from the root menu to the end screen, and the exit procedure that
// restores the machine and says goodbye on every way out.
#pragma once

namespace issue {

// Exit code of the bare program, which carries no issue.
inline constexpr int kExitNoIssue = 2;

// Program entry: the initialisation, then the main sequence. Returns the
// exit code of a normal end.
int program_main();

}  // namespace issue
