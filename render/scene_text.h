// The scene text (the intro's, or a user's) rewritten to draw at any size:
// it reads each pixel's place in the 1920x1080 composition through the view
// of render/scene_view.h, set as a uniform. No GL here: this builds for every
// target, the browser's included.
#pragma once

#include <string>

namespace render {

// The uniform the rewritten text reads its view from (scene_view_uniform's
// value).
inline constexpr const char* SCENE_VIEW_UNIFORM = "scene_view";

enum class ShaderDialect {
    DESKTOP,  // the text's own version (none: the default 1.10), as the intro compiles it
    ES_300,   // GLSL ES 3.00, for WebGL2
};

// A scene text (the intro's, or a user's) rewritten to draw at any size:
// every gl_FragCoord outside comments reads the mapped position, fed from
// the "scene_view" uniform (a target that never sets it shows nothing
// sensible: set it before drawing). Whatever else the text says is kept;
// the declarations this adds go on the line of the text's first statement,
// so a compiler's log keeps the text's own line numbers. Should a
// preprocessor conditional come first, they go on lines of their own,
// followed by a #line that restores the numbering.
//
// ES_300 further puts "#version 300 es" first (in place of the text's own
// version line), declares high precision for floats and ints ("mm" counts
// beyond what medium precision holds) and writes the colour to an `out
// vec4` in place of gl_FragColor.
std::string sized_scene_text(const char* scene_text, ShaderDialect dialect);

// A GLSL ES 3.00 vertex shader for the sized ES text: one triangle that
// covers the whole viewport, drawn with glDrawArrays(GL_TRIANGLES, 0, 3)
// and no vertex attributes.
extern const char* const fullscreen_triangle_es;

}  // namespace render
