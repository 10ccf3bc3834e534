// A library that leaks, for the LeakSanitizer probe (ASan builds only).
#include <cstdlib>

extern "C" void leak_once() {
  void* p = std::malloc(128);
  p = std::realloc(p, 256);
  (void)p;
}
