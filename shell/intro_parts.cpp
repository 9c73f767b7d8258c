#include "shell/intro_parts.h"

#include <cstdio>

#include "audio/sound.h"
#include "render/render.h"

namespace shell {
namespace {

// The sound starts whatever fails, and the intro runs on: a part that did
// not start is said in a line of its own.
void start_sound() {
    const audio::SoundStart start = audio::sound_start();
    if (!start.render_failure.empty())
        std::fprintf(stderr, "intro: cannot start the synthesizer thread (%s); the intro plays silence\n",
                     start.render_failure.c_str());
    if (!start.device_failure.empty())
        std::fprintf(stderr, "intro: no sound (%s); the intro runs silent\n", start.device_failure.c_str());
}

}  // namespace

const IntroParts& intro_parts() {
    static const IntroParts parts = {GL_LOOKUP_IS_EXACT ? render::intro_init_exact : render::intro_init,
                                     render::missing_gl_function, render::draw_frame, start_sound};
    return parts;
}

}  // namespace shell
