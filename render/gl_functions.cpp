/*
 * Reads what the current GL context offers and fills a table of function addresses by name. With a
 * context current, current_gl_capabilities comes first and its result goes to load_gl_functions,
 * which runs the general load_entry_points over the table here. The name that stopped the latest
 * load stays in missing_name for missing_gl_function to return.
 */
#include "render/gl_functions.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdio>
#include <cstring>

namespace render {

// The order must match GlSlot, since an address is stored under the index of its name.
const char* const gl_function_names[GL_FUNCTION_COUNT] = {
    "glCreateProgram",
    "glCreateShader",
    "glShaderSource",
    "glCompileShader",
    "glAttachShader",
    "glLinkProgram",
    "glUseProgram",
    // The intro never calls it; the scene drawn at any size sets its view
    // with it (render/sized_scene.cpp), through this same table.
    "glUniform4fv",
    "glUniform1i",
    "glGetUniformLocation",
    "glGetObjectParameterivARB",
    "glGetInfoLogARB",
};

void* gl_functions[GL_FUNCTION_COUNT] = {};

namespace {

// Also null before the first load, so null alone does not show that the table is filled.
const char* missing_name = nullptr;

bool is_arb_query(int slot) {
    return slot == SLOT_GET_OBJECT_PARAMETER_IV_ARB || slot == SLOT_GET_INFO_LOG_ARB;
}

// The two ARB queries depend on their extension, whatever the version; the other slots are taken
// as present from GL 2.0 on.
bool context_provides(const GlCapabilities& context, int slot) {
    if (context.lookup_is_exact) return true;
    if (is_arb_query(slot)) return context.arb_shader_objects;
    return context.major_version >= 2;
}

// Whole-word match in a space-separated extension list.
bool list_has_extension(const char* list, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        // A hit inside a longer name is skipped: looking for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a"
        // rejects the first hit, followed by "b", and accepts the second. Testing for the list's
        // start first keeps at[-1] from reading before it.
        const bool starts_word = at == list || at[-1] == ' ';
        const bool ends_word = at[length] == ' ' || at[length] == '\0';
        if (starts_word && ends_word) return true;
    }
    return false;
}

}  // namespace

std::string current_gl_renderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer ? renderer : "";
}

GlCapabilities current_gl_capabilities(GlResolver resolve) {
    GlCapabilities context;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return context;
    // Desktop GL starts with the number; OpenGL ES puts a name before it.
    while (*version && (*version < '0' || *version > '9')) ++version;
    // Both numbers must parse; a lone "3" would otherwise leave a major version set from a string
    // not understood.
    if (std::sscanf(version, "%d.%d", &context.major_version, &context.minor_version) != 2) {
        context.major_version = 0;
        context.minor_version = 0;
    }

    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions) {
        context.arb_shader_objects = list_has_extension(extensions, "GL_ARB_shader_objects");
        context.arb_framebuffer_object = list_has_extension(extensions, "GL_ARB_framebuffer_object");
        return context;
    }
    // A context without the single extension string lists them one by one.
    glGetError();
    // glGetStringi belongs to GL 3.0 and later. Without it the version is still returned, with the
    // extension flags left false.
    if (context.major_version < 3 || !resolve) return context;
    using GetStringi = const GLubyte* (*)(GLenum, GLuint);
    const auto get_string_i = reinterpret_cast<GetStringi>(resolve("glGetStringi"));
    if (!get_string_i) return context;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint index = 0; index < count; ++index) {
        const char* name = reinterpret_cast<const char*>(get_string_i(GL_EXTENSIONS, static_cast<GLuint>(index)));
        if (!name) continue;
        if (std::strcmp(name, "GL_ARB_shader_objects") == 0) context.arb_shader_objects = true;
        if (std::strcmp(name, "GL_ARB_framebuffer_object") == 0) context.arb_framebuffer_object = true;
    }
    return context;
}

const char* load_entry_points(const EntryTable& table, GlResolver resolve, const GlCapabilities& context) {
    // Clearing the whole table first keeps addresses from an earlier load out of the slots after a
    // failure.
    for (int slot = 0; slot < table.count; ++slot) table.addresses[slot] = nullptr;
    for (int slot = 0; slot < table.count; ++slot) {
        void* address = resolve(table.names[slot]);
        // If slot 10 fails, slots 0 to 9 stay filled, 10 and 11 stay null, and the name of slot 10
        // is returned.
        if (!address || !table.provided(context, slot)) return table.names[slot];
        table.addresses[slot] = address;
    }
    return nullptr;
}

int load_gl_functions(GlResolver resolve, const GlCapabilities& context) {
    missing_name = load_entry_points({gl_function_names, gl_functions, GL_FUNCTION_COUNT, context_provides}, resolve,
                                     context);
    return missing_name ? 0 : 1;
}

const char* missing_gl_function() {
    return missing_name;
}

}  // namespace render
