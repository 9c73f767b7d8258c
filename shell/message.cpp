// Platform code (SDL2 message boxes).
#include "shell/message.h"

#include <cstdio>

#include "shell/shell_logic.h"

namespace shell {

bool ask_fullscreen(const char* caption) {
    static const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, BUTTON_YES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, BUTTON_NO, "No"},
    };
    // SDL has no question-mark icon; the information icon is the nearest.
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        nullptr, caption, "fullscreen?", SDL_arraysize(buttons), buttons, nullptr,
    };
    int button = -1;
    const int result = SDL_ShowMessageBox(&box, &button);
    if (result != 0) {
        // SDL's reason names only the last of the box kinds it tried.
        write_unshown_message(stderr, "fullscreen?", caption);
        std::fputs("intro: no message box can be shown to ask; running windowed\n", stderr);
    }
    return answer_means_fullscreen(result, button);
}

void show_message(Uint32 flags, const char* text, const char* caption) {
    if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) != 0) write_unshown_message(stderr, text, caption);
}

void show_plain_message(const char* text, const char* caption) {
    show_message(0, text, caption);
}

}  // namespace shell
