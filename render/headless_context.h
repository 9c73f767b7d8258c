// A GL context that draws into an invisible surface, for the offline tools
// and the tests: same driver, same program, no window on any screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/render.h"

namespace render {

struct HeadlessContext {
    void* window = nullptr;  // the backend's invisible window holding the surface
    void* gl_context = nullptr;
    int width = 0;
    int height = 0;
};

// Opens a compatibility context with an 8-bit RGBA surface of the given size
// and makes it current, with the viewport over the whole surface. On failure
// returns false with a message for the user in `error` and leaves nothing
// open. Only one may be open at a time.
bool headless_open(HeadlessContext& context, int width, int height, std::string& error);

// Closes the context and its surface. The video subsystem and the GL library
// stay loaded until the process ends.
void headless_close(HeadlessContext& context);

// The platform lookup of GL entry points for an open headless context.
void* headless_resolve(const char* name);

// Waits for all drawing to finish and reads the surface as 8-bit RGBA, top
// row first.
std::vector<std::uint8_t> headless_read_rgba(const HeadlessContext& context);

// Hands what has been drawn to the driver without waiting, so that drawing
// goes on (on the driver's own threads, in software) while the caller does
// other work.
void headless_start_drawing();

// Waits for the drawing to finish and reads the surface into `pixels`
// (width x height x 4 bytes) as 8-bit RGBA, bottom row first, as GL counts.
void headless_read_rgba_bottom_up(const HeadlessContext& context, std::uint8_t* pixels);

}  // namespace render
