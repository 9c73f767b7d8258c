#include "render/sized_scene.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <string>

#include "render/scene_file.h"
#include "render/scene_text.h"
#include "render/shader_program.h"

namespace render {

namespace {

template <typename Entry>
Entry entry(GlSlot slot) {
    return reinterpret_cast<Entry>(gl_functions[slot]);
}

// A user's shader with many errors has a long log; all of it is worth
// reading.
constexpr int SIZED_LOG_CAPACITY = 16384;

// A failed build's log, kept to be told in its file's lines.
struct KeptShaderLog {
    bool failed = false;
    std::string text;
};

ShaderLog keep_shader_log(KeptShaderLog& kept) {
    ShaderLog log;
    log.receive = [](void* context, const char* text) {
        KeptShaderLog& kept_log = *static_cast<KeptShaderLog*>(context);
        kept_log.failed = true;
        kept_log.text = text;
    };
    log.context = &kept;
    return log;
}

}  // namespace

int load_sized_drawing(GlResolver resolve, const GlCapabilities& context, const char** missing) {
    *missing = nullptr;
    if (!load_gl_functions(resolve, context)) {
        *missing = missing_gl_function();
        return 0;
    }
    if (!load_framebuffer_functions(resolve, context)) {
        *missing = missing_framebuffer_function();
        return 0;
    }
    if (const char* lacking = load_release_functions(resolve, context)) {
        *missing = lacking;
        return 0;
    }
    return 1;
}

bool sized_scene_build(SizedScene& scene, const char* scene_text, ShaderLog log) {
    scene = SizedScene{};
    const std::string text = sized_scene_text(scene_text, ShaderDialect::DESKTOP);
    char info[SIZED_LOG_CAPACITY];
    if (!build_owned_shader_program(&scene.program, text.c_str(), log, info, SIZED_LOG_CAPACITY) ||
        !gl_functions[SLOT_GET_UNIFORM_LOCATION]) {
        sized_scene_release(scene);  // nothing to draw with
        return false;
    }
    const auto location_of = entry<PFNGLGETUNIFORMLOCATIONPROC>(SLOT_GET_UNIFORM_LOCATION);
    scene.view_location = location_of(scene.program, SCENE_VIEW_UNIFORM);
    scene.mm_location = location_of(scene.program, "mm");
    return true;
}

void sized_scene_release(SizedScene& scene) {
    release_shader_program(&scene.program);
    scene = SizedScene{};
}

void sized_scene_draw(const SizedScene& scene, const SceneView& view, std::int32_t mm) {
    if (!scene.program || !gl_functions[SLOT_USE_PROGRAM] || !gl_functions[SLOT_UNIFORM_4FV] ||
        !gl_functions[SLOT_UNIFORM_1I])
        return;
    float value[4];
    scene_view_uniform(view, value);
    entry<PFNGLUSEPROGRAMPROC>(SLOT_USE_PROGRAM)(scene.program);
    // A scene that reads neither has no location for it (-1), and setting
    // location -1 does nothing.
    entry<PFNGLUNIFORM4FVPROC>(SLOT_UNIFORM_4FV)(scene.view_location, 1, value);
    entry<PFNGLUNIFORM1IPROC>(SLOT_UNIFORM_1I)(scene.mm_location, mm);
    glRects(-1, -1, 1, 1);
}

void draw_scene_rgba(const SizedScene& scene, const OffscreenTarget& target, std::int32_t mm, int supersample,
                     SampleSums& sums, std::uint8_t* rgba) {
    draw_scene_rgba(scene, target, std::span<const std::int32_t>(&mm, 1), supersample, sums, rgba);
}

void draw_scene_rgba(const SizedScene& scene, const OffscreenTarget& target, std::span<const std::int32_t> times,
                     int supersample, SampleSums& sums, std::uint8_t* rgba) {
    const SceneView view = scene_view(target.width, target.height);
    offscreen_bind(target);
    if (supersample <= 1 && times.size() == 1) {
        sized_scene_draw(scene, view, times[0]);
        offscreen_read_rgba(target, rgba);
        return;
    }
    // Each pass is read into `rgba` and added up in GL's row order; the
    // average is then turned top row first.
    sample_sums_start(sums, target.width, target.height);
    for (const std::int32_t mm : times) {
        for (int row = 0; row < supersample; ++row) {
            for (int column = 0; column < supersample; ++column) {
                const SceneView sample = supersample <= 1
                                             ? view
                                             : scene_view_shifted(view, supersample_offset(column, supersample),
                                                                  supersample_offset(row, supersample));
                sized_scene_draw(scene, sample, mm);
                offscreen_read_rgba_bottom_up(target, rgba);
                sample_sums_add(sums, rgba);
            }
        }
    }
    sample_sums_average(sums, rgba);
    flip_rows(rgba, target.width, target.height);
}

bool sized_scene_build_text(SizedScene& scene, const std::string& text, const std::string& file, std::string& log) {
    KeptShaderLog failure;
    if (sized_scene_build(scene, text.c_str(), keep_shader_log(failure))) return true;
    // The text is rewritten to draw at any size with its own line numbers
    // kept: none are added before the file's first.
    if (!failure.failed)
        log = "no program was made";
    else
        log = file.empty() ? failure.text : log_in_file_lines(failure.text, file, 0);
    return false;
}

}  // namespace render
