/*
 * Builds fragment-shader programs through GL entry points kept as plain addresses in slots, and
 * draws the intro's frames with one of them. Both kinds of program go through build(), which
 * checks its slots, compiles, links and hands a failure's log to the caller's receiver. The
 * intro's program sits in shader_program, and draw_frame uses it once intro_init_with has set
 * `started`. Owned programs are built and released in pairs and need load_release_functions to
 * have succeeded first. The GL calls act on the context current on the calling thread.
 */
#include "render/shader_program.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <iterator>

#include "render/scene_shader.h"

namespace render {

std::uint32_t shader_program = 0;

namespace {

// Set by a successful start-up; a failed one leaves nothing to draw with.
bool started = false;

// The slots hold plain addresses; each call uses its entry's GL signature.
template <typename Entry>
Entry entry(GlSlot slot) {
    return reinterpret_cast<Entry>(gl_functions[slot]);
}

bool slots_loaded(const GlSlot* slots, int count) {
    for (int i = 0; i < count; ++i) {
        if (!gl_functions[slots[i]]) return false;
    }
    return true;
}

// Every slot build() calls is listed here; a call added there needs its slot added too, or it
// could go through a null address.
constexpr GlSlot BUILD_SLOTS[] = {
    SLOT_CREATE_PROGRAM, SLOT_CREATE_SHADER, SLOT_SHADER_SOURCE, SLOT_COMPILE_SHADER,
    SLOT_ATTACH_SHADER,  SLOT_LINK_PROGRAM,  SLOT_GET_OBJECT_PARAMETER_IV_ARB, SLOT_GET_INFO_LOG_ARB,
};
constexpr GlSlot FRAME_SLOTS[] = {SLOT_USE_PROGRAM, SLOT_GET_UNIFORM_LOCATION, SLOT_UNIFORM_1I};

// At most this many characters of a log are fetched, the terminating zero
// included; the buffer is larger than that.
constexpr GLsizei INFO_LOG_LIMIT = 1024;
constexpr int INFO_BUFFER_SIZE = 1536;

void show_log_in_box(void* show, const char* log) {
    const ShowMessage shown_by = *static_cast<const ShowMessage*>(show);
    if (shown_by) shown_by(log, "");
}

void hand_over(const ShaderLog& log, const char* text) {
    if (log.receive) log.receive(log.context, text);
}

// The values index release_functions, so they must keep the order of release_function_names: 1 is
// glDeleteShader in both.
enum ReleaseSlot : int { SLOT_DETACH_SHADER = 0, SLOT_DELETE_SHADER = 1, SLOT_DELETE_PROGRAM = 2 };

bool release_loaded() {
    for (const void* address : release_functions) {
        if (!address) return false;
    }
    return true;
}

// The index goes unused because all three functions are core since OpenGL 2.0, so one answer fits
// each of them.
bool context_provides_release(const GlCapabilities& context, int) {
    return context.lookup_is_exact || context.major_version >= 2;
}

template <typename Entry>
Entry release_entry(ReleaseSlot slot) {
    return reinterpret_cast<Entry>(release_functions[slot]);
}

// The build itself; `*shader_made` is the shader it made (0: none).
bool build(std::uint32_t* handle, std::uint32_t* shader_made, const char* source, ShaderLog log, char* info,
           int log_capacity) {
    *shader_made = 0;
    if (!slots_loaded(BUILD_SLOTS, static_cast<int>(std::size(BUILD_SLOTS)))) return false;
    const auto get_parameter = entry<PFNGLGETOBJECTPARAMETERIVARBPROC>(SLOT_GET_OBJECT_PARAMETER_IV_ARB);
    const auto get_info_log = entry<PFNGLGETINFOLOGARBPROC>(SLOT_GET_INFO_LOG_ARB);

    *handle = entry<PFNGLCREATEPROGRAMPROC>(SLOT_CREATE_PROGRAM)();
    const GLuint shader = entry<PFNGLCREATESHADERPROC>(SLOT_CREATE_SHADER)(GL_FRAGMENT_SHADER);
    *shader_made = shader;
    entry<PFNGLSHADERSOURCEPROC>(SLOT_SHADER_SOURCE)(shader, 1, &source, nullptr);
    entry<PFNGLCOMPILESHADERPROC>(SLOT_COMPILE_SHADER)(shader);
    entry<PFNGLATTACHSHADERPROC>(SLOT_ATTACH_SHADER)(*handle, shader);
    entry<PFNGLLINKPROGRAMPROC>(SLOT_LINK_PROGRAM)(*handle);

    GLint result = 0;
    // No length is asked for, so the text ends at its zero; starting empty keeps the buffer
    // readable even if the call writes nothing.
    info[0] = '\0';
    get_parameter(shader, GL_OBJECT_COMPILE_STATUS_ARB, &result);
    get_info_log(shader, log_capacity, nullptr, info);
    if (result == 0) {
        hand_over(log, info);
        return false;
    }
    // A program that compiled but did not link would leave a window that
    // never draws; say why instead.
    get_parameter(*handle, GL_OBJECT_LINK_STATUS_ARB, &result);
    if (result != 0) return true;
    // The buffer may still hold warnings from the successful compile, which must not pass for the
    // link log.
    info[0] = '\0';
    get_info_log(*handle, log_capacity, nullptr, info);
    hand_over(log, info);
    return false;
}

}  // namespace

const char* const release_function_names[RELEASE_FUNCTION_COUNT] = {"glDetachShader", "glDeleteShader",
                                                                    "glDeleteProgram"};
void* release_functions[RELEASE_FUNCTION_COUNT] = {};

const char* load_release_functions(GlResolver resolve, const GlCapabilities& context) {
    return load_entry_points(
        {release_function_names, release_functions, RELEASE_FUNCTION_COUNT, context_provides_release}, resolve,
        context);
}

bool build_shader_program_logged(std::uint32_t* handle, const char* source, ShaderLog log, char* info,
                                 int log_capacity) {
    std::uint32_t shader = 0;
    return build(handle, &shader, source, log, info, log_capacity);
}

bool build_owned_shader_program(std::uint32_t* handle, const char* source, ShaderLog log, char* info,
                                int log_capacity) {
    *handle = 0;
    // Checked before anything is created, since without these entries a failed build could not be
    // undone. The handle is zeroed first because build() can return before writing it, and the
    // release below would then act on a stale name.
    if (!release_loaded()) return false;
    std::uint32_t shader = 0;
    const bool built = build(handle, &shader, source, log, info, log_capacity);
    if (shader) {
        // A linked program keeps its own copy of what the shader compiled to.
        if (*handle) release_entry<PFNGLDETACHSHADERPROC>(SLOT_DETACH_SHADER)(*handle, shader);
        // GL only marks an attached shader for deletion, so the detach above is what lets it go
        // now.
        release_entry<PFNGLDELETESHADERPROC>(SLOT_DELETE_SHADER)(shader);
    }
    if (!built) release_shader_program(handle);
    return built;
}

void release_shader_program(std::uint32_t* handle) {
    if (*handle && release_functions[SLOT_DELETE_PROGRAM])
        release_entry<PFNGLDELETEPROGRAMPROC>(SLOT_DELETE_PROGRAM)(*handle);
    *handle = 0;
}

bool build_shader_program(std::uint32_t* handle, const char* source, ShaderLog log) {
    char info[INFO_BUFFER_SIZE];
    return build_shader_program_logged(handle, source, log, info, INFO_LOG_LIMIT);
}

// Keeps the address of the ShowMessage, not a copy, so it must outlive the build; intro_init can
// pass its own parameter because the build ends before it returns.
ShaderLog shader_log_in_box(const ShowMessage* show) {
    ShaderLog log;
    log.receive = show_log_in_box;
    log.context = const_cast<ShowMessage*>(show);
    return log;
}

// Returns 0 only when the entry points fail to load. The build's result does not change the return
// value; a failure there is told through `log`.
int intro_init_with(GlResolver resolve, const GlCapabilities& context, ShaderLog log) {
    started = false;
    shader_program = 0;
    if (!load_gl_functions(resolve, context)) return 0;
    build_shader_program(&shader_program, scene_shader, log);
    started = true;
    return 1;
}

int intro_init(GlResolver resolve, ShowMessage show) {
    return intro_init_with(resolve, current_gl_capabilities(resolve), shader_log_in_box(&show));
}

int intro_init_exact(GlResolver resolve, ShowMessage show) {
    GlCapabilities exact;
    exact.lookup_is_exact = true;
    return intro_init_with(resolve, exact, shader_log_in_box(&show));
}

void draw_frame(std::int32_t elapsed_ms) {
    // After a failed start-up nothing is drawn, and nothing is ever called
    // through an empty slot (the table may have been reloaded since).
    if (!started || !slots_loaded(FRAME_SLOTS, static_cast<int>(std::size(FRAME_SLOTS)))) return;
    entry<PFNGLUSEPROGRAMPROC>(SLOT_USE_PROGRAM)(shader_program);
    const GLint location = entry<PFNGLGETUNIFORMLOCATIONPROC>(SLOT_GET_UNIFORM_LOCATION)(shader_program, "mm");
    entry<PFNGLUNIFORM1IPROC>(SLOT_UNIFORM_1I)(location, elapsed_ms);
    // No vertex shader is attached, so the fixed pipeline places the rectangle: with the matrices
    // at their initial identity, -1 to 1 covers the whole viewport.
    glRects(-1, -1, 1, 1);
}

}  // namespace render
