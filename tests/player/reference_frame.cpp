// The reference picture for intro-player's end-to-end test: the scene at MM
// milliseconds drawn at any size (the whole composition scaled, as the
// player shows it) through the renderer's own calls into an invisible
// surface, written as raw 8-bit RGB, top row first.
//
// usage: player-e2e-reference MM WIDTH HEIGHT OUT.rgb
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/headless_context.h"
#include "render/scene_shader.h"
#include "render/sized_scene.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: player-e2e-reference MM WIDTH HEIGHT OUT.rgb\n");
        return 2;
    }
    const int mm = std::atoi(argv[1]), width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    std::string error;
    render::HeadlessContext context;
    if (!render::headless_open(context, width, height, error)) {
        std::fprintf(stderr, "player-e2e-reference: %s\n", error.c_str());
        return 1;
    }
    const char* missing = nullptr;
    render::SizedScene scene;
    render::OffscreenTarget target;
    if (!render::load_sized_drawing(render::headless_resolve, render::current_gl_capabilities(render::headless_resolve),
                                    &missing) ||
        !render::sized_scene_build(scene, render::scene_shader, {}) ||
        !render::offscreen_create(target, width, height, error)) {
        std::fprintf(stderr, "player-e2e-reference: cannot draw the scene (%s)\n", missing ? missing : error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    render::SampleSums sums;
    render::draw_scene_rgba(scene, target, mm, 1, sums, rgba.data());
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out) return 1;
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
