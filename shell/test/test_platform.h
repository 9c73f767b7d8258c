// The scripted backend of the shell's platform, for unit tests of the
// start-up, frame loop and teardown without a display: every platform call
// is recorded in order, and a script says what each one answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell::test {

// The failure points of window_init, in the order a native window_init
// passes them. A failing step stores what the platform returned (null) and
// window_init returns false at once; the display mode is a step only when
// fullscreen.
enum InitStep {
    STEP_NONE,  // window_init succeeds
    STEP_CLASS,
    STEP_DISPLAY_MODE,
    STEP_WINDOW,
    STEP_DEVICE_CONTEXT,
    STEP_CHOOSE_PIXEL_FORMAT,
    STEP_SET_PIXEL_FORMAT,
    STEP_GL_CONTEXT,
    STEP_MAKE_CURRENT,
};

struct Script {
    bool answer_yes = false;         // the answer to the fullscreen question
    InitStep fail_at = STEP_NONE;    // where window_init fails
    int quit_on_pump = 1;            // the pump (1 = the first) whose messages ask to quit
    std::vector<std::uint32_t> clock = {0};  // successive clock readings; the last one repeats
};

// What the platform was asked, one entry per call: "clock", "pump",
// "pump: quit", "swap", "sleep 1", "window_init", "window_end", "message
// warning 'error' 'window_init()!'", "question 'CAPTION'", and within
// window_init and window_end the handles acquired and released.
struct Recorder {
    Script script;
    std::vector<std::string> calls;
    int pumps = 0;
    std::size_t clock_reads = 0;
};

// The recorder the platform calls write to. A test points it at a fresh
// one before driving the shell.
extern Recorder* recorder;

// Fake handles, distinct and never dereferenced.
void* fake_handle(int which);

}  // namespace shell::test
