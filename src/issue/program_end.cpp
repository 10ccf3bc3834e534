/*
 * Holds the exit message and the flag that silences the farewell lines.
 */
#include "issue/program_end.h"

namespace issue {

std::string exit_message;
bool quit_message = false;

}  // namespace issue
