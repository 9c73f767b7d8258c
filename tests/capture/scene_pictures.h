// The pictures the tests of frame, video and sheet hold intro-capture's to:
// the scene drawn here by the headless scene at a size (as those commands
// draw it), and PNG files read back.
#pragma once

#include <png.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/headless_scene.h"
#include "tests/pictures.h"

namespace capture_test {

using test_pictures::box_average;
using test_pictures::crop;
using test_pictures::Image;

// The scene at `milliseconds`, width x height, supersample x supersample
// samples a pixel, drawn in a context of its own.
inline Image scene_at(std::int32_t milliseconds, int width, int height, int supersample = 1) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    render::HeadlessScene scene;
    std::string error;
    if (!render::headless_scene_open(scene, width, height, supersample, error)) {
        ADD_FAILURE() << "cannot draw the scene: " << error;
        return image;
    }
    render::headless_scene_draw(scene, milliseconds, image.rgba.data());
    render::headless_scene_close(scene);
    return image;
}

// A PNG file as 8-bit RGBA; false also when the file holds anything else.
inline bool read_png(const std::filesystem::path& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    const bool rgba8 = png.format == PNG_FORMAT_RGBA;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return false;
    return rgba8;
}

// The mean difference of the colour channels of two pictures of `pixels`
// pixels, in code values (0 to 255).
inline double mean_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int channel = 0; channel < 3; ++channel) sum += std::abs(int(a[i * 4 + channel]) - int(b[i * 4 + channel]));
    }
    return sum / (3.0 * double(pixels));
}

}  // namespace capture_test
