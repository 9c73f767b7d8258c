#include "render/headless_context.h"

#include <GL/gl.h>
#include <SDL.h>
#include <cstddef>

#include "render/offscreen.h"

namespace render {

namespace {

bool video_started = false;

// The video subsystem and the GL library are started once and kept until
// the process ends: the driver (and the compiler inside it) does not take
// well to being unloaded and loaded again, and while it stays loaded its own
// memory stays reachable instead of showing up as leaks.
bool start_video(std::string& error) {
    if (video_started) return true;
    // The offscreen driver draws through EGL into a surface of the window's
    // size and needs no display.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL's offscreen video driver: ") + SDL_GetError();
        return false;
    }
    // A reference of our own, so that destroying the last window does not
    // unload the library.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        error = std::string("cannot load the OpenGL library: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    video_started = true;
    return true;
}

}  // namespace

bool headless_open(HeadlessContext& context, int width, int height, std::string& error) {
    context = HeadlessContext{};
    if (!start_video(error)) return false;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    SDL_Window* window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        error = "cannot create an offscreen GL surface of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels: " + SDL_GetError();
        return false;
    }
    SDL_GLContext gl_context = SDL_GL_CreateContext(window);
    if (!gl_context) {
        error = std::string("no OpenGL context available: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return false;
    }
    int drawable_width = 0;
    int drawable_height = 0;
    SDL_GL_GetDrawableSize(window, &drawable_width, &drawable_height);
    if (drawable_width != width || drawable_height != height) {
        error = "the GL surface is " + std::to_string(drawable_width) + "x" + std::to_string(drawable_height) +
                ", not the " + std::to_string(width) + "x" + std::to_string(height) + " asked for";
        SDL_GL_DeleteContext(gl_context);
        SDL_DestroyWindow(window);
        return false;
    }
    glViewport(0, 0, width, height);
    context.window = window;
    context.gl_context = gl_context;
    context.width = width;
    context.height = height;
    return true;
}

void headless_close(HeadlessContext& context) {
    if (context.gl_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context.gl_context));
    if (context.window) SDL_DestroyWindow(static_cast<SDL_Window*>(context.window));
    context = HeadlessContext{};
}

void* headless_resolve(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

void headless_start_drawing() {
    glFlush();
}

void headless_read_rgba_bottom_up(const HeadlessContext& context, std::uint8_t* pixels) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, context.width, context.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

std::vector<std::uint8_t> headless_read_rgba(const HeadlessContext& context) {
    std::vector<std::uint8_t> rgba(std::size_t(context.width) * std::size_t(context.height) * 4);
    glFinish();
    headless_read_rgba_bottom_up(context, rgba.data());
    // GL counts rows from the bottom; images start at the top.
    flip_rows(rgba.data(), context.width, context.height);
    return rgba;
}

}  // namespace render
