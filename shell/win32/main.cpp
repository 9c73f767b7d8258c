// The intro's entry as a native Windows program. None of the four
// arguments is used: the instance comes from GetModuleHandleA, the window
// shows itself by its style, and there is no command line.
#include <windows.h>

#include "shell/intro.h"
#include "shell/intro_parts.h"

namespace {

shell::WindowInfo window_info = {nullptr, nullptr, nullptr, nullptr, 0, "zu_"};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The render thread and the wave device are never stopped: returning
    // ends the process, and both with it.
    return shell::run_intro(&window_info, shell::intro_parts());
}
