#include "shell/intro_parts.h"

#include "audio/sound.h"
#include "render/render.h"

namespace shell {

const IntroParts& intro_parts() {
    static constexpr IntroParts parts = {render::intro_init, render::missing_gl_function, render::draw_frame,
                                         audio::sound_start};
    return parts;
}

}  // namespace shell
