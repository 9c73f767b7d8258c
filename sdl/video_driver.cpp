/*
 * Compares SDL driver names exactly; null counts as showing no windows, an unlisted name as
 * showing them.
 */
#include "sdl/video_driver.h"

#include <cstring>

namespace sdl_video {

bool driver_shows_windows(const char* driver_name) {
    if (driver_name == nullptr) return false;
    return std::strcmp(driver_name, "offscreen") != 0 && std::strcmp(driver_name, "dummy") != 0 &&
           std::strcmp(driver_name, "evdev") != 0;
}

}  // namespace sdl_video
