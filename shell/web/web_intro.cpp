// The intro's web shell: what the page (web/page.js) calls in the module.
// The page asks the question, runs the frame loop on the display's refresh
// and keeps the sound; this side owns the WebGL2 context on the canvas and
// draws the scene.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>

#include "render/web/scene_webgl.h"

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;

// A failed shader compile or link: its log goes into the page.
EM_JS(void, show_in_page, (const char* text, const char* caption), {
    Module.showMessage(UTF8ToString(text), UTF8ToString(caption));
});

}  // namespace

extern "C" {

// What web_intro_start found.
enum WebIntroStart { STARTED = 0, NO_WEBGL2 = 1, SHADER_FAILED = 2 };

// Creates the WebGL2 context on the canvas "#scene" and builds the scene's
// program.
EMSCRIPTEN_KEEPALIVE int web_intro_start() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false;
    context = emscripten_webgl_create_context("#scene", &attributes);
    if (context <= 0) {
        context = 0;
        return NO_WEBGL2;
    }
    emscripten_webgl_make_context_current(context);
    return render::scene_webgl_init(show_in_page) ? STARTED : SHADER_FAILED;
}

// One frame of the scene at `elapsed_ms` over the canvas's drawing buffer.
EMSCRIPTEN_KEEPALIVE void web_intro_frame(std::int32_t elapsed_ms, int width, int height) {
    if (context) render::scene_webgl_draw(elapsed_ms, width, height);
}

// Lets go of the program and the context.
EMSCRIPTEN_KEEPALIVE void web_intro_end() {
    if (!context) return;
    render::scene_webgl_end();
    emscripten_webgl_destroy_context(context);
    context = 0;
}

}  // extern "C"
