/*
 * Pins which SDL video driver names count as showing windows: offscreen, dummy and a null name do
 * not, while KMSDRM in capitals does.
 */
#include "sdl/video_driver.h"

#include <gtest/gtest.h>

namespace sdl_video {
namespace {

TEST(VideoDriver, InvisibleDriversDoNotCount) {
    EXPECT_TRUE(driver_shows_windows("x11"));
    EXPECT_TRUE(driver_shows_windows("wayland"));
    EXPECT_TRUE(driver_shows_windows("KMSDRM"));
    EXPECT_FALSE(driver_shows_windows("offscreen"));
    EXPECT_FALSE(driver_shows_windows("dummy"));
    EXPECT_FALSE(driver_shows_windows(nullptr));
}

}  // namespace
}  // namespace sdl_video
