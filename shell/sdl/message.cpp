// Platform code (SDL2 message boxes).
#include <SDL.h>

#include <cstdio>

#include "shell/platform.h"
#include "shell/sdl/box_signals.h"
#include "shell/sdl/sdl_logic.h"
#include "shell/shell_logic.h"

namespace shell {

// Must come before SDL video starts: some video drivers make the box fail
// afterwards.
bool ask_fullscreen(const char* caption) {
    static const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, sdl::BUTTON_YES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, sdl::BUTTON_NO, "No"},
    };
    // SDL has no question-mark icon; the information icon is the nearest.
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        nullptr, caption, "fullscreen?", SDL_arraysize(buttons), buttons, nullptr,
    };
    int button = -1;
    sdl::box_signals_arm();
    const int result = SDL_ShowMessageBox(&box, &button);
    sdl::box_signals_disarm();
    if (result != 0) {
        // SDL's reason names only the last of the box kinds it tried.
        write_unshown_message(stderr, "fullscreen?", caption);
        std::fputs("intro: no message box can be shown to ask; running windowed\n", stderr);
    }
    return sdl::answer_means_fullscreen(result, button);
}

void show_message(MessageIcon icon, const char* text, const char* caption) {
    const Uint32 flags = icon == ICON_WARNING ? SDL_MESSAGEBOX_WARNING : 0;
    sdl::box_signals_arm();
    const int result = SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
    sdl::box_signals_disarm();
    if (result != 0) write_unshown_message(stderr, text, caption);
}

}  // namespace shell
