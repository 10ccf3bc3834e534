// Loads the leaky library, calls it and unloads it, as SDL does with the X11
// and GL libraries (ASan builds only). With the program's own dlclose the
// library stays mapped, so LeakSanitizer can name it and a suppression can
// match it.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  const auto leak_once = reinterpret_cast<void (*)()>(dlsym(library, "leak_once"));
  if (leak_once == nullptr) return 2;
  leak_once();
  dlclose(library);
  return 0;
}
