// The entry-point loader, start-up and the program builder against fake GL
// entry points that record every call.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/gl_functions.h"
#include "render/offscreen.h"
#include "render/render.h"
#include "render/scene_shader.h"
#include "render/shader_program.h"

namespace {

using render::GL_FUNCTION_COUNT;
using render::gl_function_names;
using render::gl_functions;
using render::GlCapabilities;

// Version 4.5 with ARB shader objects: enough for each entry of the table, so only the resolver
// can make a load fail.
constexpr GlCapabilities FULL_CONTEXT{4, 5, true};
// The status and log fakes tell the shader from the program by this number alone, so
// program_to_create must not be 7.
constexpr GLuint FAKE_SHADER = 7;
constexpr GLint FAKE_MM_LOCATION = 5;

// The records and the answers below are globals because a GL entry point has no parameter through
// which a test could hand in its own state. FakeGl puts them back before each of its tests.
std::vector<std::string> calls;          // every call into a fake entry point
std::vector<std::string> asked_names;    // every name the resolver was asked for
std::vector<std::pair<std::string, std::string>> shown;  // text, caption
// Null means that the resolver lacks nothing.
const char* resolver_lacks = nullptr;

GLuint program_to_create = 1;
GLint compile_status = GL_TRUE;
GLint link_status = GL_TRUE;
std::string shader_log;
std::string program_log;

void record(std::string call) {
    calls.push_back(std::move(call));
}

GLuint fake_create_program() {
    record("glCreateProgram()");
    return program_to_create;
}
GLuint fake_create_shader(GLenum type) {
    record("glCreateShader(" + std::to_string(type) + ")");
    return FAKE_SHADER;
}
void fake_shader_source(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    // Compares the pointer and not the text, so "scene_shader" in the record proves that the
    // scene's own array was passed on. strings[0] is read only when there is exactly one string.
    const bool scene = count == 1 && strings[0] == render::scene_shader;
    // Null lengths tell GL that the text ends at its zero byte, so the record shows which form the
    // builder used.
    record("glShaderSource(" + std::to_string(shader) + ", " + std::to_string(count) + ", " +
           (scene ? "scene_shader" : "other") + ", " + (lengths ? "lengths" : "null") + ")");
}
void fake_compile_shader(GLuint shader) {
    record("glCompileShader(" + std::to_string(shader) + ")");
}
void fake_attach_shader(GLuint program, GLuint shader) {
    record("glAttachShader(" + std::to_string(program) + ", " + std::to_string(shader) + ")");
}
void fake_link_program(GLuint program) {
    record("glLinkProgram(" + std::to_string(program) + ")");
}
void fake_use_program(GLuint program) {
    record("glUseProgram(" + std::to_string(program) + ")");
}
void fake_uniform_4fv(GLint location, GLsizei, const GLfloat*) {
    record("glUniform4fv(" + std::to_string(location) + ")");
}
void fake_uniform_1i(GLint location, GLint value) {
    record("glUniform1i(" + std::to_string(location) + ", " + std::to_string(value) + ")");
}
GLint fake_get_uniform_location(GLuint program, const GLchar* name) {
    record("glGetUniformLocation(" + std::to_string(program) + ", " + name + ")");
    return FAKE_MM_LOCATION;
}
// The answer depends on the object only; the parameter's name is just recorded, and the expected
// call list checks it.
void fake_get_object_parameter(GLhandleARB object, GLenum name, GLint* value) {
    record("glGetObjectParameterivARB(" + std::to_string(object) + ", " + std::to_string(name) + ")");
    *value = object == FAKE_SHADER ? compile_status : link_status;
}
void fake_get_info_log(GLhandleARB object, GLsizei max_length, GLsizei* length, GLcharARB* log) {
    record("glGetInfoLogARB(" + std::to_string(object) + ", " + std::to_string(max_length) + ")");
    const std::string& text = object == FAKE_SHADER ? shader_log : program_log;
    // As in GL, max_length counts the closing zero, so a 1024-byte buffer receives 1023 characters
    // at most. It must be at least 1 here, or the subtraction would go below zero.
    const std::size_t written = std::min(text.size(), static_cast<std::size_t>(max_length - 1));
    std::memcpy(log, text.data(), written);
    log[written] = '\0';
    // GL lets the caller pass null when it does not want the length.
    if (length) *length = static_cast<GLsizei>(written);
}

// Addresses slot for slot with gl_function_names.
void* const FAKE_ENTRIES[GL_FUNCTION_COUNT] = {
    reinterpret_cast<void*>(fake_create_program),        reinterpret_cast<void*>(fake_create_shader),
    reinterpret_cast<void*>(fake_shader_source),         reinterpret_cast<void*>(fake_compile_shader),
    reinterpret_cast<void*>(fake_attach_shader),         reinterpret_cast<void*>(fake_link_program),
    reinterpret_cast<void*>(fake_use_program),           reinterpret_cast<void*>(fake_uniform_4fv),
    reinterpret_cast<void*>(fake_uniform_1i),            reinterpret_cast<void*>(fake_get_uniform_location),
    reinterpret_cast<void*>(fake_get_object_parameter),  reinterpret_cast<void*>(fake_get_info_log),
};

void* fake_resolve(const char* name) {
    // Recorded before the answer is decided, so a name that is refused also shows up in
    // asked_names.
    asked_names.emplace_back(name);
    if (resolver_lacks && std::strcmp(name, resolver_lacks) == 0) return nullptr;
    for (int slot = 0; slot < GL_FUNCTION_COUNT; ++slot) {
        if (std::strcmp(name, gl_function_names[slot]) == 0) return FAKE_ENTRIES[slot];
    }
    return nullptr;
}

// The pair holds copies, so the text stays readable after the builder's log buffer is gone.
void capture_message(const char* text, const char* caption) {
    shown.emplace_back(text, caption);
}

// The intro's way: the log in a box with an empty caption.
const render::ShowMessage SHOW = capture_message;
// Takes SHOW's address, which is why SHOW is a named object that lives as long as the program.
const render::ShaderLog IN_A_BOX = render::shader_log_in_box(&SHOW);

class FakeGl : public ::testing::Test {
protected:
    // The function table and the program handle are the renderer's own globals and would carry one
    // test's load into the next. The loop needs a reference to the slot, as a copy would leave the
    // table filled.
    void SetUp() override {
        for (void*& slot : gl_functions) slot = nullptr;
        render::shader_program = 0;
        calls.clear();
        asked_names.clear();
        shown.clear();
        resolver_lacks = nullptr;
        program_to_create = 1;
        compile_status = GL_TRUE;
        link_status = GL_TRUE;
        shader_log.clear();
        program_log.clear();
    }
};

struct LoadCase {
    const char* resolver_lacks;
    GlCapabilities context;
    // The index of the first slot that cannot be filled, which also tells how many slots before it
    // are.
    int stop_slot;  // GL_FUNCTION_COUNT when nothing is missing
};

TEST_F(FakeGl, LoadingStopsAtTheFirstMissingNameInSlotOrder) {
    // Slot 0 needs GL 2.0, so 1.5 stops there although the resolver answers, and 2.1 without ARB
    // shader objects gets as far as slot 10, the first ARB name. With two gaps the earlier wins:
    // lacking glLinkProgram on 2.0 stops at 5, not at 10. The fourth field, lookup_is_exact, makes
    // the version and the extension irrelevant.
    const LoadCase cases[] = {
        {nullptr, FULL_CONTEXT, GL_FUNCTION_COUNT},
        {"glCreateProgram", FULL_CONTEXT, 0},
        {"glCompileShader", FULL_CONTEXT, 3},
        {"glUniform4fv", FULL_CONTEXT, 7},  // never called, still required
        {"glGetInfoLogARB", FULL_CONTEXT, 11},
        // The resolver answers every name; the context decides.
        {nullptr, {1, 5, true}, 0},
        {nullptr, {2, 1, false}, 10},
        {nullptr, {0, 0, false}, 0},  // no context current
        {"glLinkProgram", {2, 0, false}, 5},
        // A lookup that answers null for what the context lacks decides alone.
        {nullptr, {0, 0, false, true}, GL_FUNCTION_COUNT},
        {"glUniform4fv", {0, 0, false, true}, 7},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string("lacking ") + (c.resolver_lacks ? c.resolver_lacks : "nothing") + ", GL " +
                     std::to_string(c.context.major_version) + "." + std::to_string(c.context.minor_version) +
                     (c.context.arb_shader_objects ? " with" : " without") + " ARB shader objects" +
                     (c.context.lookup_is_exact ? ", exact lookup" : ""));
        // A full load first, so that entries kept from it would show.
        ASSERT_EQ(render::load_gl_functions(fake_resolve, FULL_CONTEXT), 1);
        // Forgets the names that the full load asked for, so that only the load under test is
        // compared.
        asked_names.clear();

        resolver_lacks = c.resolver_lacks;
        const int loaded = render::load_gl_functions(fake_resolve, c.context);
        resolver_lacks = nullptr;

        EXPECT_EQ(loaded, c.stop_slot == GL_FUNCTION_COUNT ? 1 : 0);
        // The name that stops the load is asked for too, even where the context decides: stop slot
        // 3 means four names. The minimum keeps a complete load from counting one past the table.
        const int asked = std::min(c.stop_slot + 1, GL_FUNCTION_COUNT);
        EXPECT_EQ(asked_names, std::vector<std::string>(gl_function_names, gl_function_names + asked));
        for (int slot = 0; slot < GL_FUNCTION_COUNT; ++slot) {
            // From the stopping slot on the table must be empty although the full load had just
            // filled it, so a failed load has to clear old entries and not merely leave them.
            EXPECT_EQ(gl_functions[slot], slot < c.stop_slot ? FAKE_ENTRIES[slot] : nullptr) << "slot " << slot;
        }
        if (c.stop_slot == GL_FUNCTION_COUNT) {
            EXPECT_EQ(render::missing_gl_function(), nullptr);
        } else {
            EXPECT_STREQ(render::missing_gl_function(), gl_function_names[c.stop_slot]);
        }
        EXPECT_TRUE(calls.empty()) << "loading calls no entry point";
    }
}

TEST_F(FakeGl, StartUpReportsTheMissingEntryAndNeverCallsThroughAnEmptySlot) {
    // The names run from the first slot to the last. Lacking glGetInfoLogARB, slot 11, is the
    // hardest case: everything before it is filled and could be called, and still nothing may be.
    for (const char* lacking : {"glCreateProgram", "glLinkProgram", "glUseProgram", "glUniform4fv",
                                "glGetUniformLocation", "glGetInfoLogARB"}) {
        SCOPED_TRACE(lacking);
        calls.clear();
        resolver_lacks = lacking;
        // The return value reports the failure and no box is shown, since a missing entry is not a
        // shader's log.
        EXPECT_EQ(render::intro_init_with(fake_resolve, FULL_CONTEXT, IN_A_BOX), 0);
        EXPECT_STREQ(render::missing_gl_function(), lacking);
        // Neither the builder nor a frame may use the half-filled table.
        render::build_shader_program(&render::shader_program, render::scene_shader, IN_A_BOX);
        // Called although start-up failed, to show that a frame does nothing then instead of
        // calling through a null slot.
        render::draw_frame(1000);
        EXPECT_EQ(calls, std::vector<std::string>{});
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(FakeGl, BuildsInOrderAndDrawsWithTheWholeProgramHandle) {
    // Cut to 16 bits, 70000 would become 4464, so a shortened handle would show in the attach,
    // link and use calls below.
    program_to_create = 70000;  // beyond what a 16-bit view keeps
    ASSERT_EQ(render::intro_init_with(fake_resolve, FULL_CONTEXT, IN_A_BOX), 1);
    EXPECT_EQ(render::shader_program, 70000u);
    render::draw_frame(0);
    render::draw_frame(165710);
    // The order is fixed: the shader is attached and the program linked before either status is
    // asked. The shader's log is fetched even after a good compile, the program's only when
    // linking fails, so it is absent here. Each frame then makes three calls and hands its time
    // unchanged to glUniform1i.
    const std::vector<std::string> expected = {
        "glCreateProgram()",
        "glCreateShader(35632)",  // GL_FRAGMENT_SHADER
        "glShaderSource(7, 1, scene_shader, null)",
        "glCompileShader(7)",
        "glAttachShader(70000, 7)",
        "glLinkProgram(70000)",
        "glGetObjectParameterivARB(7, 35713)",  // GL_OBJECT_COMPILE_STATUS_ARB
        "glGetInfoLogARB(7, 1024)",
        "glGetObjectParameterivARB(70000, 35714)",  // GL_OBJECT_LINK_STATUS_ARB
        "glUseProgram(70000)",
        "glGetUniformLocation(70000, mm)",
        "glUniform1i(5, 0)",
        "glUseProgram(70000)",
        "glGetUniformLocation(70000, mm)",  // looked up anew every frame
        "glUniform1i(5, 165710)",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(shown.empty());
}

struct BuildCase {
    const char* what;
    GLint compile_status;
    GLint link_status;
    std::string shader_log;
    std::string program_log;
    // The boxes expected, which also give the expected result: the build succeeds exactly when
    // this is empty.
    std::vector<std::pair<std::string, std::string>> shown;
};

TEST_F(FakeGl, AFailedCompileOrLinkShowsItsLogWithAnEmptyCaption) {
    const std::string long_log(2000, 'e');
    // When both steps fail only the compiler's log is shown, so "link log" must not appear. A
    // failed compile fails the build even if the link reports success, as in the fourth row. A
    // warning from a good compile is fetched but shown to nobody. The long logs lose 977 of their
    // 2000 characters to the 1024-byte buffer.
    const BuildCase cases[] = {
        {"compile fails", GL_FALSE, GL_FALSE, "0:3(1): error: syntax error", "link log", {{"0:3(1): error: syntax error", ""}}},
        {"link fails after a good compile", GL_TRUE, GL_FALSE, "", "error: main() missing", {{"error: main() missing", ""}}},
        {"compile warns, link succeeds", GL_TRUE, GL_TRUE, "0:1(1): warning: unused", "", {}},
        {"a long log is cut to 1023 characters", GL_FALSE, GL_TRUE, long_log, "", {{long_log.substr(0, 1023), ""}}},
        {"a long link log is cut the same way", GL_TRUE, GL_FALSE, "", long_log, {{long_log.substr(0, 1023), ""}}},
    };
    // One load serves all the rows, because a build reads the table without changing it; only the
    // answers of the fakes differ from row to row.
    ASSERT_EQ(render::load_gl_functions(fake_resolve, FULL_CONTEXT), 1);
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        compile_status = c.compile_status;
        link_status = c.link_status;
        shader_log = c.shader_log;
        program_log = c.program_log;
        std::uint32_t handle = 0;
        // The handle is not looked at here; success is told by the return value alone.
        EXPECT_EQ(render::build_shader_program(&handle, "void main() {}", IN_A_BOX), c.shown.empty());
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(FakeGl, TheLogReachesItsReceiverWithTheCallersContext) {
    struct Receiver {
        int calls = 0;
        std::string log;
    };
    // It captures nothing, so it can turn into a plain function pointer; the context is then its
    // only way to the receiver it should fill.
    const auto receive = [](void* context, const char* log) {
        Receiver& receiver = *static_cast<Receiver*>(context);
        ++receiver.calls;
        // Copies the text, since the buffer behind the pointer belongs to the builder or to its
        // caller.
        receiver.log = log;
    };
    ASSERT_EQ(render::load_gl_functions(fake_resolve, FULL_CONTEXT), 1);
    compile_status = GL_FALSE;
    shader_log = "0:12(3): error: `brightness' undeclared";
    // Two receivers with the same function: one call in each proves that the context is passed
    // through per build and not remembered from the one before.
    Receiver first;
    Receiver second;
    std::uint32_t handle = 0;
    EXPECT_FALSE(render::build_shader_program(&handle, "void main() {}", {receive, &first}));
    EXPECT_FALSE(render::build_shader_program(&handle, "void main() {}", {receive, &second}));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.log, shader_log);

    // A longer log fetched into the caller's buffer arrives whole.
    shader_log = std::string(3000, 'e');
    char buffer[4096];
    // 3000 characters and the closing zero fit into 4096 bytes, where the builder's usual 1024
    // would have cut them to 1023.
    EXPECT_FALSE(render::build_shader_program_logged(&handle, "void main() {}", {receive, &first}, buffer, 4096));
    EXPECT_EQ(first.log, shader_log);
    // No receiver: the failure is still returned.
    EXPECT_FALSE(render::build_shader_program(&handle, "void main() {}", {}));
    // A log given to a receiver of the caller's own must not open a box as well.
    EXPECT_TRUE(shown.empty());
}

// A lookup that answers every name but one, as GLX answers.
const char* lookup_lacks = nullptr;
// Only its address is used, as a non-null answer to compare with; it is no function, so nothing
// may call through it.
int any_entry = 0;
void* answer_every_name(const char* name) {
    return lookup_lacks && std::strcmp(name, lookup_lacks) == 0 ? nullptr : &any_entry;
}

// These functions have a table, a loader and a missing name of their own, with the same rules as
// the main ones: stop at the first gap and leave the rest empty.
TEST(FramebufferEntryPoints, LoadOnlyWhereTheContextOffersFramebufferObjects) {
    struct Case {
        GlCapabilities context;
        const char* lookup_lacks;
        const char* missing;
    };
    // The extension is set by name on a 2.1 context, the very version that fails without it in the
    // first row, so it alone makes the difference.
    GlCapabilities with_extension{2, 1, true};
    with_extension.arb_framebuffer_object = true;
    const Case cases[] = {
        {{2, 1, true}, nullptr, "glGenFramebuffers"},  // the lookup's answers prove nothing
        {{3, 0, true}, nullptr, nullptr},
        {with_extension, nullptr, nullptr},
        {{4, 5, true}, "glBlitFramebuffer", "glBlitFramebuffer"},
        {{0, 0, false, true}, nullptr, nullptr},  // an exact lookup decides alone
        {{0, 0, false, true}, "glCheckFramebufferStatus", "glCheckFramebufferStatus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("GL ") + std::to_string(c.context.major_version) + "." +
                     std::to_string(c.context.minor_version) + ", lookup lacking " +
                     (c.lookup_lacks ? c.lookup_lacks : "nothing"));
        lookup_lacks = c.lookup_lacks;
        EXPECT_EQ(render::load_framebuffer_functions(answer_every_name, c.context), c.missing ? 0 : 1);
        // Reset at once, before the checks, so that a name lacking in this case cannot reach a
        // later load.
        lookup_lacks = nullptr;
        if (c.missing) {
            EXPECT_STREQ(render::missing_framebuffer_function(), c.missing);
        } else {
            EXPECT_EQ(render::missing_framebuffer_function(), nullptr);
        }
        // Starts at the count, meaning that nothing is missing and all slots should be filled; the
        // loop turns a missing name into its slot.
        int stop_slot = render::FRAMEBUFFER_FUNCTION_COUNT;
        for (int slot = 0; slot < render::FRAMEBUFFER_FUNCTION_COUNT; ++slot) {
            if (c.missing && std::strcmp(render::framebuffer_function_names[slot], c.missing) == 0) stop_slot = slot;
        }
        for (int slot = 0; slot < render::FRAMEBUFFER_FUNCTION_COUNT; ++slot) {
            // The glBlitFramebuffer row follows a complete load, so null from that slot on proves
            // that the old entries were cleared.
            EXPECT_EQ(render::framebuffer_functions[slot], slot < stop_slot ? &any_entry : nullptr) << "slot " << slot;
        }
    }
}

}  // namespace
