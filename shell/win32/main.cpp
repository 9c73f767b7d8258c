// The intro's entry as a native Windows program. None of the four
// arguments is used: the instance comes from GetModuleHandleA, the window
// shows itself by its style, and the command line is ignored, as a program
// started by a double click must (there is no console to answer on).
#include <windows.h>

#include "shell/intro.h"
#include "shell/intro_parts.h"

namespace {

shell::WindowInfo window_info = shell::WINDOW_INFO_AT_START;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The render thread and the wave device are never stopped: returning
    // ends the process, and both with it. The result is the exit code: 1 when
    // no window could be opened or drawn in.
    return shell::run_intro(&window_info, shell::intro_parts());
}
