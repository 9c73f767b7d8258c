/*
 * Draws the page's frames with one shader program kept in file-level globals, so one scene exists
 * at a time. Init builds the program and looks up its two uniforms, draw sets both for each frame,
 * and end deletes the program and resets the globals. A program of 0 means nothing is built, and
 * draw then returns before any GL call.
 */
#include "render/web/scene_webgl.h"

#include <GLES3/gl3.h>

#include <string>

#include "render/scene_shader.h"
#include "render/scene_text.h"
#include "render/scene_view.h"

namespace render {
namespace {

GLuint program = 0;
GLint mm_location = -1;
GLint view_location = -1;

// Where the page's scene comes from: the intro's scene text in its GLSL ES
// 3.00 form for any size, and the view of a viewport, both from render/.
std::string scene_fragment_source() { return sized_scene_text(scene_shader, ShaderDialect::ES_300); }

void scene_view_value(int width, int height, float value[4]) { scene_view_uniform(scene_view(width, height), value); }

// Compiles one stage; on failure shows its log and returns 0.
GLuint compile(GLenum stage, const char* source, ShowMessage show) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (show) show(log, "");
    glDeleteShader(shader);
    return 0;
}

}  // namespace

int scene_webgl_init(ShowMessage show) {
    // Frees the program of an earlier init, so a repeated init does not leak it, and a failed
    // compile leaves 0 for draw to test.
    scene_webgl_end();
    const std::string fragment_source = scene_fragment_source();
    const GLuint vertex = compile(GL_VERTEX_SHADER, fullscreen_triangle_es, show);
    if (!vertex) return 0;
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_source.c_str(), show);
    if (!fragment) {
        glDeleteShader(vertex);
        return 0;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A shader still attached is only marked for deletion; GL frees it when the program goes, so
    // deleting the program later is enough.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        if (show) show(log, "");
        scene_webgl_end();
        return 0;
    }
    mm_location = glGetUniformLocation(program, "mm");
    view_location = glGetUniformLocation(program, SCENE_VIEW_UNIFORM);
    return 1;
}

void scene_webgl_draw(std::int32_t elapsed_ms, int width, int height) {
    if (!program || width <= 0 || height <= 0) return;
    float view[4];
    scene_view_value(width, height, view);
    glViewport(0, 0, width, height);
    // Must come before the uniform calls, which write to the program in use.
    glUseProgram(program);
    glUniform1i(mm_location, elapsed_ms);
    glUniform4fv(view_location, 1, view);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void scene_webgl_end() {
    if (program) glDeleteProgram(program);
    program = 0;
    mm_location = view_location = -1;
}

}  // namespace render
