// Turning the manifest's content files into the bytes the issue stores:
// text pages from .txt/.scr/.ans/.bin, plain characters, passthrough data,
// pictures and the sound bank. Each use of a page is held to the reader's
// limits for that use (a menu page fits the screen, line 1 is left to the
// status bar, an article fits the memory the reader has for it).
#pragma once

#include "diagnostics.h"
#include "manifest.h"

namespace builder {

// Fills every menu's page_bytes, every item's bytes and manifest.files.
void compile_content(Manifest& manifest, Diagnostics& diagnostics);

}  // namespace builder
