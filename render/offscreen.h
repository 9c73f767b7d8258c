// A picture drawn off the screen: a framebuffer object with one 8-bit RGBA
// colour texture of any size the driver allows, read back by the tools, or
// presented scaled to a window's back buffer by the player.
//
//   OffscreenTarget target;
//   if (!offscreen_create(target, width, height, error)) ...  // error names the limit
//   offscreen_bind(target);             // draws now go into it, viewport over it
//   ... draw ...
//   offscreen_read_rgba(target, rgba);  // width x height x 4 bytes, top row first
//   offscreen_present(target, window_width, window_height);  // or show it
//   offscreen_destroy(target);
//
// All of it needs a current context and the framebuffer entry points loaded
// (load_framebuffer_functions).
#pragma once

#include <cstdint>
#include <string>

#include "render/gl_functions.h"

namespace render {

constexpr int FRAMEBUFFER_FUNCTION_COUNT = 6;

// The entry points beyond the intro's twelve that drawing off the screen
// calls (OpenGL 3.0, or GL_ARB_framebuffer_object), slot for slot with their
// addresses; null means "not loaded".
extern const char* const framebuffer_function_names[FRAMEBUFFER_FUNCTION_COUNT];
extern void* framebuffer_functions[FRAMEBUFFER_FUNCTION_COUNT];

// Empties the table, then resolves the names in order, stopping at the first
// one that `resolve` does not answer or `context` does not provide. Returns
// 1 when all were filled; 0 otherwise, and missing_framebuffer_function()
// names the one that stopped it.
int load_framebuffer_functions(GlResolver resolve, const GlCapabilities& context);
const char* missing_framebuffer_function();

// The largest pictures the current context draws.
struct GlSizeLimits {
    int max_texture_size = 0;       // GL_MAX_TEXTURE_SIZE, either side of a texture
    int max_viewport_width = 0;     // GL_MAX_VIEWPORT_DIMS
    int max_viewport_height = 0;
    int max_renderbuffer_size = 0;  // GL_MAX_RENDERBUFFER_SIZE
};
GlSizeLimits current_gl_size_limits();

// Whether a target of width x height fits the limits; if not, a message for
// the user that names the limit it exceeds.
bool fits_size_limits(const GlSizeLimits& limits, int width, int height, std::string& error);

struct OffscreenTarget {
    std::uint32_t framebuffer = 0;
    std::uint32_t texture = 0;
    int width = 0;
    int height = 0;
};

// Makes a target of width x height pixels. On failure (too large for the
// driver, out of memory, not drawable) returns false with a message for the
// user in `error` and leaves nothing behind. Leaves the window's framebuffer
// bound.
bool offscreen_create(OffscreenTarget& target, int width, int height, std::string& error);

// Deletes what the target holds; a target never created is left as it is.
void offscreen_destroy(OffscreenTarget& target);

// Sends what is drawn from now on into the target, the viewport over all of it.
void offscreen_bind(const OffscreenTarget& target);

// Waits for the drawing to finish and reads the target into `rgba` (width x
// height x 4 bytes) as 8-bit RGBA, bottom row first as GL counts, or top row
// first. Leaves the target bound.
void offscreen_read_rgba_bottom_up(const OffscreenTarget& target, std::uint8_t* rgba);
void offscreen_read_rgba(const OffscreenTarget& target, std::uint8_t* rgba);

// Sends what is drawn from now on into the window's own framebuffer again,
// the viewport over window_width x window_height.
void offscreen_unbind(int window_width, int window_height);

// Copies the target onto the whole of the window's back buffer
// (window_width x window_height), scaled with linear filtering, then binds
// the window's framebuffer (as offscreen_unbind does), ready for the swap.
void offscreen_present(const OffscreenTarget& target, int window_width, int window_height);

// Turns width x height rows of 8-bit RGBA upside down, in place.
void flip_rows(std::uint8_t* rgba, int width, int height);

}  // namespace render
