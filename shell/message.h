// Message boxes, and standard error where no box can be shown.
#pragma once

#include <SDL.h>

namespace shell {

// Asks "fullscreen?" under `caption` with Yes (Return) and No (Escape).
// Returns true only for Yes. Must come before SDL video starts: some video
// drivers make the box fail afterwards.
bool ask_fullscreen(const char* caption);

// A box with one OK button; `flags` picks the icon (SDL_MESSAGEBOX_WARNING
// for the exclamation mark, 0 for none). Returns when the user dismissed it.
void show_message(Uint32 flags, const char* text, const char* caption);

// show_message without an icon, in the shape the renderer reports through.
void show_plain_message(const char* text, const char* caption);

}  // namespace shell
