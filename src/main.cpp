// The reader program: the magazine's logic on the emulated PC.
#include "program/startup.h"
#include "platform/entry.h"

int main(int argc, char** argv) { platform::run_program(argc, argv, &issue::program_main); }
