// The shading entry points of GL, looked up by name once at start-up into a
// table of slots and called through it.
#pragma once

#include <string>

#include "render/render.h"

namespace render {

constexpr int GL_FUNCTION_COUNT = 12;

// Slot numbers, in lookup order.
enum GlSlot : int {
    SLOT_CREATE_PROGRAM = 0,
    SLOT_CREATE_SHADER = 1,
    SLOT_SHADER_SOURCE = 2,
    SLOT_COMPILE_SHADER = 3,
    SLOT_ATTACH_SHADER = 4,
    SLOT_LINK_PROGRAM = 5,
    SLOT_USE_PROGRAM = 6,
    SLOT_UNIFORM_4FV = 7,
    SLOT_UNIFORM_1I = 8,
    SLOT_GET_UNIFORM_LOCATION = 9,
    SLOT_GET_OBJECT_PARAMETER_IV_ARB = 10,
    SLOT_GET_INFO_LOG_ARB = 11,
};

extern const char* const gl_function_names[GL_FUNCTION_COUNT];

// Entry addresses, slot for slot with the names; null means "not loaded".
extern void* gl_functions[GL_FUNCTION_COUNT];

// What the current context offers. A platform lookup answers for any name,
// so an address only counts when the context really provides the entry.
struct GlCapabilities {
    int major_version = 0;
    int minor_version = 0;
    bool arb_shader_objects = false;
    bool lookup_is_exact = false;  // the lookup's null alone says what is missing
    bool arb_framebuffer_object = false;
};

// Reads the version and the extension list of the current context (all zero
// when no context is current). `resolve` is needed only for the extension
// list of a context that no longer offers it as one string.
GlCapabilities current_gl_capabilities(GlResolver resolve);

// The current context's renderer as its driver names it ("llvmpipe (LLVM
// 15.0.6, 256 bits)"), or "" when no context is current.
std::string current_gl_renderer();

// Empties the table, then resolves the names in slot order, stopping at the
// first one that `resolve` does not answer or `context` does not provide;
// that slot and all later ones stay empty. Returns 1 when all were filled.
int load_gl_functions(GlResolver resolve, const GlCapabilities& context);

// A table of entry points loaded by name: `provided` says whether a context
// offers the entry of a slot (a lookup may answer for any name).
struct EntryTable {
    const char* const* names;
    void** addresses;
    int count;
    bool (*provided)(const GlCapabilities& context, int slot);
};

// Loads `table` as load_gl_functions loads the intro's; returns the name of
// the entry point that stopped it, or nullptr when all were filled.
const char* load_entry_points(const EntryTable& table, GlResolver resolve, const GlCapabilities& context);

}  // namespace render
