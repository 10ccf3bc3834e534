#include "options/printing.h"

namespace options {

void print(const std::uint8_t*, std::int32_t) {}

}  // namespace options
