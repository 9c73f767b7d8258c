/*
 * Runs the intro from start-up to teardown over the platform functions and the pointers in
 * IntroParts. One WindowInfo record goes through the whole run: window_init fills it, the loop
 * pumps and presents through it, and window_end releases it on every path. Both failure paths
 * close the window before showing their box and return before the sound starts.
 */
#include "shell/intro.h"

#include <cstdio>

#include "shell/shell_logic.h"

namespace shell {

void show_plain_message(const char* text, const char* caption) {
    show_message(ICON_NONE, text, caption);
}

void frame_loop(WindowInfo* info, std::uint32_t start, void (*draw_frame)(std::int32_t)) {
    bool done = false;
    while (!done) {
        const std::int32_t elapsed = elapsed_ms(clock_ms(), start);
        if (pump_messages(info)) done = true;
        draw_frame(elapsed);
        swap_buffers(info);
        sleep_ms(1);
    }
}

ExitCode run_intro(WindowInfo* info, const IntroParts& parts) {
    info->instance = platform_instance();
    if (ask_fullscreen(info->class_name)) info->fullscreen = 1;

    if (!window_init(info)) {
        window_end(info);
        show_message(ICON_WARNING, "window_init()!", "error");
        return EXIT_NO_WINDOW;
    }
    // An entry point that did not load is never called: the window goes and
    // the user is told which one the driver lacks.
    if (!parts.intro_init(resolve_gl_function, show_plain_message)) {
        window_end(info);
        char text[160];
        std::snprintf(text, sizeof text, "This OpenGL lacks the entry point %s.", parts.missing_gl_function());
        show_message(ICON_WARNING, text, "error");
        return EXIT_NO_WINDOW;
    }
    parts.sound_start();
    // Read after sound_start returns, so the time spent starting the sound does not count as scene
    // time.
    const std::uint32_t start = clock_ms();

    frame_loop(info, start, parts.draw_frame);

    window_end(info);
    return EXIT_DONE;
}

}  // namespace shell
