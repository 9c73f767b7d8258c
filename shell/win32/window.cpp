// Platform code (Win32, GDI, WGL, the multimedia clock): the window, its GL
// context, the window procedure, the message pump and the clock.
#include <windows.h>
#include <GL/gl.h>

#include <cstdio>

#include "shell/platform.h"
#include "shell/shell_logic.h"

namespace shell {
namespace {

// Double-buffered RGBA, 32 colour bits with 8 of alpha, 32 depth bits;
// everything else zero. Used both to choose the format and to set it.
const PIXELFORMATDESCRIPTOR pixel_format = [] {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    return format;
}();
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
static_assert(sizeof(DEVMODEA) == 156);

HWND hwnd(const WindowInfo* info) {
    return static_cast<HWND>(info->window);
}
HDC hdc(const WindowInfo* info) {
    return static_cast<HDC>(info->device_context);
}
HGLRC hglrc(const WindowInfo* info) {
    return static_cast<HGLRC>(info->gl_context);
}

// Says on standard error (where there is one) at which call window_init
// stops; the user sees the "window_init()!" box.
bool fail(const char* call, long result) {
    std::fprintf(stderr, "intro: window_init: %s failed (result %ld, error %lu)\n", call, result,
                 static_cast<unsigned long>(GetLastError()));
    return false;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Neither the screen saver nor the monitor's power-down starts through
    // this window.
    if (message == WM_SYSCOMMAND && (wparam == SC_SCREENSAVE || wparam == SC_MONITORPOWER)) return 0;
    // Closing only asks to quit: window_end destroys the window.
    if (message == WM_CLOSE || message == WM_DESTROY || (message == WM_KEYDOWN && wparam == VK_ESCAPE)) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_SIZE) {
        const auto size = static_cast<std::int32_t>(lparam);
        glViewport(0, 0, size & 0xFFFF, size >> 16);
    }
    if (message == WM_CHAR && wparam == 27) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

void* platform_instance() {
    return GetModuleHandleA(nullptr);
}

bool window_init(WindowInfo* info) {
    const HINSTANCE instance = static_cast<HINSTANCE>(info->instance);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = info->class_name;
    wc.hbrBackground = CreateSolidBrush(RGB(WINDOW_BACKGROUND.red, WINDOW_BACKGROUND.green, WINDOW_BACKGROUND.blue));
    if (RegisterClassA(&wc) == 0) return fail("RegisterClassA", 0);

    DWORD extended_style = 0;
    DWORD style = WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    if (info->fullscreen) {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmBitsPerPel = 32;
        mode.dmPelsWidth = WINDOW_WIDTH;
        mode.dmPelsHeight = WINDOW_HEIGHT;
        const LONG changed = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
        if (changed != DISP_CHANGE_SUCCESSFUL) return fail("ChangeDisplaySettingsA to 1920x1080x32", changed);
        extended_style = WS_EX_APPWINDOW;
        style = WS_POPUP | WS_VISIBLE;
        while (ShowCursor(FALSE) >= 0) {
        }
    }
    // The windowed rectangle grows by the frame and the caption, so that the
    // client area is 1920x1080; in fullscreen the screen size is read after
    // the mode change, so the window covers it from (0, 0).
    RECT rec = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    AdjustWindowRect(&rec, style, FALSE);
    const WindowPlacement place = window_placement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                                   rec.right - rec.left, rec.bottom - rec.top);

    info->window = CreateWindowExA(extended_style, info->class_name, "", style, place.x, place.y, place.width,
                                   place.height, nullptr, nullptr, instance, nullptr);
    if (info->window == nullptr) return fail("CreateWindowExA", 0);
    info->device_context = GetDC(hwnd(info));
    if (info->device_context == nullptr) return fail("GetDC", 0);
    const int format = ChoosePixelFormat(hdc(info), &pixel_format);
    if (format == 0) return fail("ChoosePixelFormat", 0);
    if (!SetPixelFormat(hdc(info), format, &pixel_format)) return fail("SetPixelFormat", format);
    info->gl_context = wglCreateContext(hdc(info));
    if (info->gl_context == nullptr) return fail("wglCreateContext", 0);
    if (!wglMakeCurrent(hdc(info), hglrc(info))) return fail("wglMakeCurrent", 0);
    return true;
}

void window_end(WindowInfo* info) {
    if (info->gl_context != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(hglrc(info));
    }
    if (info->device_context != nullptr) ReleaseDC(hwnd(info), hdc(info));
    // The window procedure answers WM_DESTROY with a quit message that
    // nobody reads any more.
    if (info->window != nullptr) DestroyWindow(hwnd(info));
    UnregisterClassA(info->class_name, static_cast<HINSTANCE>(info->instance));
    if (info->fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        while (ShowCursor(TRUE) < 0) {
        }
    }
}

// wglGetProcAddress answers null for what the current context lacks.
const bool GL_LOOKUP_IS_EXACT = true;

void* resolve_gl_function(const char* name) {
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

bool pump_messages(WindowInfo*) {
    bool quit = false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) quit = true;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return quit;
}

void swap_buffers(const WindowInfo* info) {
    SwapBuffers(hdc(info));
}

std::uint32_t clock_ms() {
    return timeGetTime();
}

void sleep_ms(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

}  // namespace shell
