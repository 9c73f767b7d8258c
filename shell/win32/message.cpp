// Platform code (Win32 message boxes).
#include <windows.h>

#include <cstdio>

#include "shell/platform.h"
#include "shell/shell_logic.h"

namespace shell {

// True only for a Yes. MessageBoxA gives 0 when it cannot open a box, which is not IDYES, so a
// failure also means windowed.
bool ask_fullscreen(const char* caption) {
    const int answer = MessageBoxA(nullptr, "fullscreen?", caption, MB_YESNO | MB_ICONQUESTION);
    if (answer == 0) {
        write_unshown_message(stderr, "fullscreen?", caption);
        std::fputs("intro: no message box can be shown to ask; running windowed\n", stderr);
    }
    return answer == IDYES;
}

// Blocks until the user dismisses the box; a 0 result means none appeared, so the text goes to
// standard error instead.
void show_message(MessageIcon icon, const char* text, const char* caption) {
    const UINT type = icon == ICON_WARNING ? MB_OK | MB_ICONWARNING : MB_OK;
    if (MessageBoxA(nullptr, text, caption, type) == 0) write_unshown_message(stderr, text, caption);
}

}  // namespace shell
