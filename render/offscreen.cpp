/*
 * Keeps a table of framebuffer entry points and uses it to make, bind, read, present and delete a
 * framebuffer backed by a texture. load_framebuffer_functions has to fill the table first, with
 * the context current; offscreen_create refuses to go on while a slot is empty, and binding,
 * reading and presenting rely on that check. Creation tests the size against the driver's limits,
 * allocates the texture, attaches it and only then fills in the caller's target. The table and the
 * name of the missing function are shared by the whole process.
 */
#include "render/offscreen.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cstddef>

namespace render {

// The order here must match FramebufferSlot: the loader pairs names and addresses by index.
const char* const framebuffer_function_names[FRAMEBUFFER_FUNCTION_COUNT] = {
    "glGenFramebuffers",      "glDeleteFramebuffers", "glBindFramebuffer",
    "glFramebufferTexture2D", "glCheckFramebufferStatus", "glBlitFramebuffer",
};

void* framebuffer_functions[FRAMEBUFFER_FUNCTION_COUNT] = {};

namespace {

// Each value is the index of its name in framebuffer_function_names, so glBlitFramebuffer, the
// sixth name, is slot 5. A new function needs an entry in both and a larger
// FRAMEBUFFER_FUNCTION_COUNT.
enum FramebufferSlot : int {
    SLOT_GEN_FRAMEBUFFERS = 0,
    SLOT_DELETE_FRAMEBUFFERS = 1,
    SLOT_BIND_FRAMEBUFFER = 2,
    SLOT_FRAMEBUFFER_TEXTURE_2D = 3,
    SLOT_CHECK_FRAMEBUFFER_STATUS = 4,
    SLOT_BLIT_FRAMEBUFFER = 5,
};

const char* missing_name = nullptr;

// The table holds untyped addresses, so the compiler cannot check that Entry is the signature of
// the function in that slot; the caller must pair them correctly.
template <typename Entry>
Entry entry(FramebufferSlot slot) {
    return reinterpret_cast<Entry>(framebuffer_functions[slot]);
}

bool all_loaded() {
    return std::all_of(std::begin(framebuffer_functions), std::end(framebuffer_functions),
                       [](const void* address) { return address != nullptr; });
}

// A lookup that answers for any name proves nothing: the context must offer
// framebuffer objects.
bool context_provides_framebuffers(const GlCapabilities& context, int) {
    // With an exact lookup a non-null address is proof enough; otherwise the version or the
    // extension has to vouch for the functions.
    return context.lookup_is_exact || context.major_version >= 3 || context.arb_framebuffer_object;
}

void bind_framebuffer(GLenum target, GLuint framebuffer) {
    entry<PFNGLBINDFRAMEBUFFERPROC>(SLOT_BIND_FRAMEBUFFER)(target, framebuffer);
}

std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// GL keeps an error until it is read, so one left by earlier calls would otherwise be taken for a
// failure of the texture in offscreen_create.
void clear_gl_errors() {
    // Bounded: a lost context can report an error for ever.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

int load_framebuffer_functions(GlResolver resolve, const GlCapabilities& context) {
    missing_name = load_entry_points({framebuffer_function_names, framebuffer_functions, FRAMEBUFFER_FUNCTION_COUNT,
                                      context_provides_framebuffers},
                                     resolve, context);
    return missing_name ? 0 : 1;
}

const char* missing_framebuffer_function() {
    return missing_name;
}

GlSizeLimits current_gl_size_limits() {
    GlSizeLimits limits;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.max_texture_size);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limits.max_renderbuffer_size);
    limits.max_viewport_width = viewport[0];
    limits.max_viewport_height = viewport[1];
    return limits;
}

bool fits_size_limits(const GlSizeLimits& limits, int width, int height, std::string& error) {
    const std::string size = size_text(width, height);
    if (width < 1 || height < 1) {
        error = "cannot draw a picture of " + size + " pixels";
        return false;
    }
    // Either side alone can exceed the limit: with a maximum of 16384, a picture of 20000x100 is
    // refused for its width.
    if (width > limits.max_texture_size || height > limits.max_texture_size) {
        error = "the GL driver draws pictures of at most " + size_text(limits.max_texture_size, limits.max_texture_size) +
                " pixels (its GL_MAX_TEXTURE_SIZE is " + std::to_string(limits.max_texture_size) + "); " + size +
                " is larger";
        return false;
    }
    if (width > limits.max_viewport_width || height > limits.max_viewport_height) {
        error = "the GL driver draws pictures of at most " +
                size_text(limits.max_viewport_width, limits.max_viewport_height) +
                " pixels (its GL_MAX_VIEWPORT_DIMS); " + size + " is larger";
        return false;
    }
    return true;
}

bool offscreen_create(OffscreenTarget& target, int width, int height, std::string& error) {
    // Only resets the struct and deletes nothing: a target still holding objects has to go through
    // offscreen_destroy first, or their names are lost.
    target = OffscreenTarget{};
    if (!all_loaded()) {
        error = "the GL context cannot draw off the screen (no framebuffer objects)";
        return false;
    }
    if (!fits_size_limits(current_gl_size_limits(), width, height, error)) return false;

    clear_gl_errors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps, and only level 0 is allocated here, so the
    // texture would be incomplete for sampling without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer allocates storage without filling it: the pixels are undefined until
    // something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // One check covers the calls since clear_gl_errors, as GL holds the error until it is read.
    const GLenum texture_error = glGetError();
    if (texture_error != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        error = texture_error == GL_OUT_OF_MEMORY
                    ? "the GL driver has not the memory for a picture of " + size_text(width, height) + " pixels"
                    : "the GL driver refused a picture of " + size_text(width, height) + " pixels";
        return false;
    }

    GLuint framebuffer = 0;
    entry<PFNGLGENFRAMEBUFFERSPROC>(SLOT_GEN_FRAMEBUFFERS)(1, &framebuffer);
    bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    entry<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SLOT_FRAMEBUFFER_TEXTURE_2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                                       GL_TEXTURE_2D, texture, 0);
    // The status is that of the bound framebuffer, so it is asked for before the window's is bound
    // again, which then holds for success and failure alike.
    const GLenum status = entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(SLOT_CHECK_FRAMEBUFFER_STATUS)(GL_FRAMEBUFFER);
    bind_framebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        entry<PFNGLDELETEFRAMEBUFFERSPROC>(SLOT_DELETE_FRAMEBUFFERS)(1, &framebuffer);
        glDeleteTextures(1, &texture);
        error = "the GL driver cannot draw into a picture of " + size_text(width, height) + " pixels";
        return false;
    }
    target.framebuffer = framebuffer;
    target.texture = texture;
    target.width = width;
    target.height = height;
    return true;
}

void offscreen_destroy(OffscreenTarget& target) {
    // Zero names are skipped and the struct is reset afterwards, so a second call deletes nothing.
    if (target.framebuffer && framebuffer_functions[SLOT_DELETE_FRAMEBUFFERS]) {
        entry<PFNGLDELETEFRAMEBUFFERSPROC>(SLOT_DELETE_FRAMEBUFFERS)(1, &target.framebuffer);
    }
    if (target.texture) glDeleteTextures(1, &target.texture);
    target = OffscreenTarget{};
}

void offscreen_bind(const OffscreenTarget& target) {
    bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
}

void offscreen_read_rgba_bottom_up(const OffscreenTarget& target, std::uint8_t* rgba) {
    bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // Rows must be packed without gaps, as flip_rows steps by exactly width x 4 bytes. An
    // alignment of 8 would pad a row of 3 pixels from 12 bytes to 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void offscreen_read_rgba(const OffscreenTarget& target, std::uint8_t* rgba) {
    offscreen_read_rgba_bottom_up(target, rgba);
    flip_rows(rgba, target.width, target.height);
}

void offscreen_present(const OffscreenTarget& target, int window_width, int window_height) {
    bind_framebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    entry<PFNGLBLITFRAMEBUFFERPROC>(SLOT_BLIT_FRAMEBUFFER)(0, 0, target.width, target.height, 0, 0, window_width,
                                                           window_height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The blit left different framebuffers bound for reading and drawing; binding GL_FRAMEBUFFER
    // sets both back to the window's.
    offscreen_unbind(window_width, window_height);
}

void offscreen_unbind(int window_width, int window_height) {
    bind_framebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window_width, window_height);
}

void flip_rows(std::uint8_t* rgba, int width, int height) {
    // Widened before multiplying, so that the offsets of a large picture do not overflow int.
    const std::size_t row_bytes = std::size_t(width) * 4;
    // Swaps rows from the outside in. With height 5, rows 0 and 4 then 1 and 3 change places and
    // row 2 stays; a height of 0 or 1 swaps nothing.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(rgba + std::size_t(top) * row_bytes, rgba + std::size_t(top + 1) * row_bytes,
                         rgba + std::size_t(bottom) * row_bytes);
    }
}

}  // namespace render
