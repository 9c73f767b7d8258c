#include "render/web/scene_webgl.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <string>

#include "render/scene_shader.h"

namespace render {
namespace {

GLuint program = 0;
GLint mm_location = -1;
GLint view_location = -1;

// One triangle whose middle covers the viewport, made from the vertex
// number alone: no buffer or attribute is needed.
constexpr const char* VERTEX_SHADER = R"glsl(#version 300 es
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)glsl";

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The scene as GLSL ES 3.00 text, its window position mapped through the
// uniform "scene_view" (x, y: scale; z, w: offset) onto the 1920x1080 composition.
// TEMPORARY until the sized scene text lands in render/: the desktop text
// with the ES declarations put in front and the window position mapped.
std::string scene_fragment_source() {
    std::string text = scene_shader;
    replace_all(text, "gl_FragCoord.xy", "(gl_FragCoord.xy * scene_view.xy + scene_view.zw)");
    replace_all(text, "gl_FragColor", "fragment_colour");
    return "#version 300 es\nprecision highp float;\nprecision highp int;\nuniform vec4 scene_view;\n"
           "out vec4 fragment_colour;\n" +
           text;
}

// The uniform "scene_view" for a viewport of width×height pixels.
// TEMPORARY until the mapping lands in render/.
void scene_view(int width, int height, float view[4]) {
    const float scale = std::max(1920.0f / static_cast<float>(width), 1080.0f / static_cast<float>(height));
    view[0] = scale;
    view[1] = scale;
    view[2] = 960.0f - 0.5f * static_cast<float>(width) * scale;
    view[3] = 540.0f - 0.5f * static_cast<float>(height) * scale;
}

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
    scene_webgl_end();
    const std::string fragment_source = scene_fragment_source();
    const GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SHADER, show);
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
    view_location = glGetUniformLocation(program, "scene_view");
    return 1;
}

void scene_webgl_draw(std::int32_t elapsed_ms, int width, int height) {
    if (!program || width <= 0 || height <= 0) return;
    float view[4];
    scene_view(width, height, view);
    glViewport(0, 0, width, height);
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
