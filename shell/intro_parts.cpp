#include "shell/intro_parts.h"

#include "audio/sound.h"
#include "render/render.h"

namespace shell {

const IntroParts& intro_parts() {
    static const IntroParts parts = {GL_LOOKUP_IS_EXACT ? render::intro_init_exact : render::intro_init,
                                     render::missing_gl_function, render::draw_frame, audio::sound_start};
    return parts;
}

}  // namespace shell
