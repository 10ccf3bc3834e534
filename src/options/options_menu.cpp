#include "options/options_menu.h"

namespace options {

// The dialog arrives with its own change; until then F1 returns at once.
void open_options_menu(const PrintContext*) {}

}  // namespace options
