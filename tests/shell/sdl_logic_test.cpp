/*
 * Checks the SDL decisions with plain values and hand-built events: whether a display mode fits,
 * what a window event asks for and what the answer to the question box means.
 */
#include "shell/sdl/sdl_logic.h"

#include <gtest/gtest.h>

namespace shell::sdl {
namespace {

// The three-byte case differs from the fitting one in pixel size alone and the 1920x1200 case in
// height alone, so each of these conditions is tested by itself.
TEST(DisplayMode, OnlyTheWindowSizeAtFourBytesAPixelFits) {
    EXPECT_TRUE(display_mode_fits(1920, 1080, 4));
    EXPECT_FALSE(display_mode_fits(1920, 1080, 3));
    EXPECT_FALSE(display_mode_fits(2560, 1440, 4));  // the closest mode can be larger
    EXPECT_FALSE(display_mode_fits(1920, 1200, 4));
}

// SDL_Event is a union, so it is zeroed first and then only members that belong to its type are
// set.
SDL_Event key_down(SDL_Keycode key) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event window_event(Uint8 what) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

TEST(WindowEvents, EscapeAndClosingQuitAndASizeChangeResizes) {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // Still carries the Escape keycode; only the type differs from a press, so the case shows that
    // releasing the key does not quit.
    SDL_Event key_up = key_down(SDLK_ESCAPE);
    key_up.type = SDL_KEYUP;
    struct Case {
        const char* name;
        SDL_Event event;
        WindowAction action;
    };
    const Case cases[] = {
        {"Escape pressed", key_down(SDLK_ESCAPE), ACTION_QUIT},
        {"window closed", window_event(SDL_WINDOWEVENT_CLOSE), ACTION_QUIT},
        {"quit requested", quit, ACTION_QUIT},
        {"size changed", window_event(SDL_WINDOWEVENT_SIZE_CHANGED), ACTION_RESIZE},
        {"other key", key_down(SDLK_q), ACTION_NONE},
        {"Escape released", key_up, ACTION_NONE},
        {"minimised", window_event(SDL_WINDOWEVENT_MINIMIZED), ACTION_NONE},
        {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), ACTION_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(window_action(c.event), c.action) << c.name;
}

TEST(Question, OnlyYesFromAShownBoxMeansFullscreen) {
    EXPECT_TRUE(answer_means_fullscreen(0, BUTTON_YES));
    EXPECT_FALSE(answer_means_fullscreen(0, BUTTON_NO));
    EXPECT_FALSE(answer_means_fullscreen(0, -1));           // box closed
    EXPECT_FALSE(answer_means_fullscreen(-1, BUTTON_YES));  // box not shown: the button is stale
}

}  // namespace
}  // namespace shell::sdl
