// Linked into the programs of an AddressSanitizer build only.
//
// SDL loads the X11 and GL libraries at run time and unloads them when it
// shuts down. LeakSanitizer checks for leaks at exit, after that, and can
// then neither name nor suppress what those libraries leaked: their frames
// read "<unknown module>", whatever GL stack the display runs on. Keeping
// every library mapped until the process ends lets the suppressions in
// tests/lsan.supp name them, while leaks in our own code are still caught.
// The executable's dlclose comes before libc's in symbol lookup, for the
// libraries loaded later too, because the program exports it.
extern "C" int dlclose(void*) { return 0; }
