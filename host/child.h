// Child programs carried in an issue, run on this machine.
//
// The image decides what runs it, by its own header:
//   - "MZ": a DOS .EXE, run through DOSBox;
//   - ELF: a Linux executable, run directly with an empty command line, in
//     the reader's current directory and environment;
//   - anything else: a DOS .COM image (DOS itself runs a file without the
//     header that way), run through DOSBox.
//
// Each run gets a private folder (mode 0700, made afresh under $TMPDIR or
// /tmp) that holds the image as "lqg-temp.exe" (LQG-TEMP.EXE or
// LQG-TEMP.COM for DOS). For DOSBox the folder also holds a generated
// configuration (the user's own DOSBox settings are neither read nor
// written) and the image's own subfolder, mounted as drive C; DOSBox exits
// when the program ends, after a helper has noted the video mode the
// program left. The folder is removed when the child has ended, when it is
// abandoned, and when the reader is ended by SIGINT, SIGTERM, SIGHUP or
// SIGQUIT while the child runs (the child is then killed first).
//
// One child at a time. Nothing here blocks: the caller polls.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host::child {

enum class Kind { kDosExe, kDosCom, kNative };
Kind kind_of(std::span<const std::uint8_t> image);

enum class Start {
  kStarted,
  kNoRunner,  // DOSBox is not on the PATH
  kNoFolder,  // the private folder or the image could not be written
  kRefused,   // the system would not start the process
};

// Starts the child. `headless`: it gets SDL's dummy video and audio
// drivers, so it needs no display. Unless started, `why_not` gets one line
// (no line end) that tells the user what was missing.
Start start(std::span<const std::uint8_t> image, bool headless, std::string* why_not);

bool running();

// What a child left when it ended.
struct End {
  int video_mode = -1;  // the BIOS video mode a DOS child left; -1 unknown
  std::string note;     // a line worth telling the user (DOSBox failed), or empty
};

// Whether the child has ended (never blocks; true when none runs). The
// first time it finds the end, the folder is removed and `end` filled in.
bool ended(End* end);

// Kills a running child, waits for it and removes its folder.
void abandon();

}  // namespace host::child
