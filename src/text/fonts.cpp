#include "text/fonts.h"

namespace text {

void load_font() {}

}  // namespace text
