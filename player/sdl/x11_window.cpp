/*
 * Talks to the X server directly about the player's window: its id, its real size, whether a
 * window manager runs, and what happens on errors. The handles travel as void* and integers, and
 * are cast back to Xlib's types here. Xlib's error handlers take no user data, so
 * end_on_display_errors leaves what they need in the variables below before installing them.
 */
#include "player/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>

#include "player/platform.h"

namespace player::x11 {
namespace {

// Only the pointer is kept, so the text has to live as long as the handlers may run.
const char* program_name = "";
Window player_window = 0;
// Stays -1 when the server has no GLX, which turns off the GLX test in on_x_error.
int glx_error_base = -1;

// GLX's own "bad drawable", counted from the extension's first error.
constexpr int GLX_BAD_DRAWABLE = 2;

int on_x_error(Display* display, XErrorEvent* error) {
    const bool window_gone = error->error_code == BadWindow || error->error_code == BadDrawable ||
                             (glx_error_base >= 0 && error->error_code == glx_error_base + GLX_BAD_DRAWABLE) ||
                             (player_window != 0 && error->resourceid == player_window);
    if (window_gone) {
        std::fprintf(stderr, "%s: the window was destroyed by another program\n", program_name);
    } else {
        char text[160];
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "%s: the display refused a request (%s)\n", program_name, text);
    }
    end_process_now(1);
}

int on_x_connection_lost(Display*) {
    std::fprintf(stderr, "%s: the display closed its connection (the window was killed, or the display ended)\n",
                 program_name);
    // Xlib would end the process itself if this handler returned; ending here first removes an
    // unfinished file.
    end_process_now(1);
}

}  // namespace

void share_connection_between_threads() {
    XInitThreads();
}

bool window_of(SDL_Window* window, void*& display, std::uint64_t& id) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it must be set before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    id = info.info.x11.window;
    return true;
}

bool window_size(void* display, std::uint64_t id, int& width, int& height) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int got_width = 0, got_height = 0, border = 0, depth = 0;
    if (!XGetGeometry(static_cast<Display*>(display), static_cast<Window>(id), &root, &x, &y, &got_width, &got_height,
                      &border, &depth))
        return false;
    width = static_cast<int>(got_width);
    height = static_cast<int>(got_height);
    return true;
}

bool window_manager_running(void* display) {
    Display* connection = static_cast<Display*>(display);
    // True asks only for an existing atom: if nobody has ever created the name, no window manager
    // has announced itself.
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    const bool found = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &value) == Success &&
                       type == XA_WINDOW && count == 1;
    // Xlib allocates the value even when its type turns out wrong, so it is freed whatever was
    // found.
    if (value) XFree(value);
    return found;
}

void end_on_display_errors(void* display, std::uint64_t window, const char* program) {
    program_name = program;
    player_window = static_cast<Window>(window);
    int major = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(static_cast<Display*>(display), "GLX", &major, &first_event, &first_error))
        glx_error_base = first_error;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_connection_lost);
}

}  // namespace player::x11
