// The intro's start-up, frame loop and teardown over the scripted platform:
// the order of every call, each failure point of window_init, the quit
// handling of the frame loop. No display, no GL, no sound device.
#include "shell/intro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/test/test_platform.h"

namespace shell {
namespace {

using Calls = std::vector<std::string>;

// The rendering and sound parts, recorded into the same list as the platform.
const char* missing_entry = nullptr;

int fake_intro_init(render::GlResolver, render::ShowMessage) {
    test::recorder->calls.push_back("intro_init");
    return missing_entry == nullptr;
}
const char* fake_missing_gl_function() {
    return missing_entry;
}
void fake_draw_frame(std::int32_t elapsed) {
    test::recorder->calls.push_back("draw " + std::to_string(elapsed));
}
void fake_sound_start() {
    test::recorder->calls.push_back("sound_start");
}
constexpr IntroParts FAKE_PARTS = {fake_intro_init, fake_missing_gl_function, fake_draw_frame, fake_sound_start};

struct IntroRun {
    test::Recorder recorder;
    WindowInfo info = WINDOW_INFO_AT_START;
    int exit_code = -1;

    explicit IntroRun(const test::Script& script, const char* missing = nullptr) {
        recorder.script = script;
        test::recorder = &recorder;
        missing_entry = missing;
        exit_code = run_intro(&info, FAKE_PARTS);
        test::recorder = nullptr;
    }
};

const std::string QUESTION = std::string("question '") + WINDOW_INFO_AT_START.class_name + "'";

const Calls WINDOW_UP = {
    "  class registered", "  window created", "  device context", "  pixel format set",
    "  GL context created", "  GL context current",
};
const Calls ALL_RELEASED = {
    "window_end", "  GL context deleted", "  device context released", "  window destroyed", "  class unregistered",
};

Calls joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(IntroStartUp, AsksThenOpensTheWindowThenStartsDrawingAndSoundThenReadsTheClock) {
    test::Script script;
    script.clock = {5000, 5000};
    const IntroRun run(script);
    EXPECT_EQ(run.exit_code, EXIT_DONE);
    EXPECT_EQ(run.recorder.calls,
              joined({{"instance", QUESTION, "window_init windowed"},
                      WINDOW_UP,
                      {"intro_init", "sound_start", "clock"},
                      {"clock", "pump: quit", "draw 0", "swap", "sleep 1"},
                      ALL_RELEASED}));
    EXPECT_EQ(run.info.instance, test::fake_handle(0));
    EXPECT_EQ(run.info.fullscreen, 0);
}

TEST(IntroStartUp, YesMeansFullscreenAndTheDisplayModeIsGivenBack) {
    test::Script script;
    script.answer_yes = true;
    const IntroRun run(script);
    EXPECT_EQ(run.exit_code, EXIT_DONE);
    EXPECT_EQ(run.info.fullscreen, 1);
    const Calls& calls = run.recorder.calls;
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[2], "window_init fullscreen");
    EXPECT_EQ(calls[4], "  display mode set, cursor hidden");
    EXPECT_EQ(calls.back(), "  display mode restored, cursor shown");
}

// Each failure point: the window is torn down first, releasing exactly the
// handles acquired before it, then the error box; no GL work, no sound, no
// frame loop, and the exit code says the intro could not open its window.
TEST(IntroStartUp, EveryFailureOfWindowInitTearsDownThenShowsTheErrorBox) {
    struct Case {
        test::InitStep step;
        bool fullscreen;
        Calls acquired;  // what window_init did before it failed
        Calls released;  // what window_end then released, besides the class
    };
    const Case cases[] = {
        {test::STEP_CLASS, false, {}, {}},
        {test::STEP_CLASS, true, {}, {"  display mode restored, cursor shown"}},
        {test::STEP_DISPLAY_MODE, true, {"  class registered"}, {"  display mode restored, cursor shown"}},
        {test::STEP_WINDOW, false, {"  class registered"}, {}},
        {test::STEP_DEVICE_CONTEXT, false, {"  class registered", "  window created"}, {"  window destroyed"}},
        {test::STEP_CHOOSE_PIXEL_FORMAT, false,
         {"  class registered", "  window created", "  device context"},
         {"  device context released", "  window destroyed"}},
        {test::STEP_SET_PIXEL_FORMAT, false,
         {"  class registered", "  window created", "  device context"},
         {"  device context released", "  window destroyed"}},
        {test::STEP_GL_CONTEXT, false,
         {"  class registered", "  window created", "  device context", "  pixel format set"},
         {"  device context released", "  window destroyed"}},
        {test::STEP_MAKE_CURRENT, false,
         {"  class registered", "  window created", "  device context", "  pixel format set", "  GL context created"},
         {"  GL context deleted", "  device context released", "  window destroyed"}},
        {test::STEP_MAKE_CURRENT, true,
         {"  class registered", "  display mode set, cursor hidden", "  window created", "  device context",
          "  pixel format set", "  GL context created"},
         {"  GL context deleted", "  device context released", "  window destroyed",
          "  display mode restored, cursor shown"}},
    };
    for (const Case& c : cases) {
        test::Script script;
        script.answer_yes = c.fullscreen;
        script.fail_at = c.step;
        const IntroRun run(script);
        Calls released = c.released;
        // The class is unregistered always, before the display mode comes back.
        const auto display = released.end() - (c.fullscreen ? 1 : 0);
        released.insert(display, "  class unregistered");
        const Calls expected = joined({{"instance", QUESTION,
                                        c.fullscreen ? "window_init fullscreen" : "window_init windowed"},
                                       c.acquired,
                                       {"window_end"},
                                       released,
                                       {"message warning 'error' 'window_init()!'"}});
        EXPECT_EQ(run.recorder.calls, expected) << "failing at step " << c.step << (c.fullscreen ? ", fullscreen" : "");
        EXPECT_EQ(run.exit_code, EXIT_NO_WINDOW);
    }
}

TEST(IntroStartUp, AMissingEntryPointClosesTheWindowAndNamesItInsteadOfDrawing) {
    const IntroRun run(test::Script{}, "glUniform4fv");
    EXPECT_EQ(run.exit_code, EXIT_NO_WINDOW);
    EXPECT_EQ(run.recorder.calls,
              joined({{"instance", QUESTION, "window_init windowed"},
                      WINDOW_UP,
                      {"intro_init"},
                      ALL_RELEASED,
                      {"message warning 'error' 'This OpenGL lacks the entry point glUniform4fv.'"}}));
}

// How each path ends, in the exit code: 0 only for a run that drew until the
// user ended it; 1 whenever the intro could not open its window or draw in
// it, and then only after the window has gone and the box has told why.
TEST(IntroExitCode, SaysWhetherTheIntroRan) {
    struct Case {
        const char* path;
        bool answer_yes;
        test::InitStep fail_at;
        const char* missing_entry;
        ExitCode code;
        const char* last_call;
    };
    const char* const NO_WINDOW_BOX = "message warning 'error' 'window_init()!'";
    const Case cases[] = {
        {"No, then a quit", false, test::STEP_NONE, nullptr, EXIT_DONE, "  class unregistered"},
        {"Yes, then a quit", true, test::STEP_NONE, nullptr, EXIT_DONE, "  display mode restored, cursor shown"},
        {"no window system", false, test::STEP_CLASS, nullptr, EXIT_NO_WINDOW, NO_WINDOW_BOX},
        {"no fullscreen mode", true, test::STEP_DISPLAY_MODE, nullptr, EXIT_NO_WINDOW, NO_WINDOW_BOX},
        {"no GL context", false, test::STEP_GL_CONTEXT, nullptr, EXIT_NO_WINDOW, NO_WINDOW_BOX},
        {"a missing GL entry point", false, test::STEP_NONE, "glCreateShader", EXIT_NO_WINDOW,
         "message warning 'error' 'This OpenGL lacks the entry point glCreateShader.'"},
    };
    for (const Case& c : cases) {
        test::Script script;
        script.answer_yes = c.answer_yes;
        script.fail_at = c.fail_at;
        const IntroRun run(script, c.missing_entry);
        EXPECT_EQ(run.exit_code, c.code) << c.path;
        const Calls& calls = run.recorder.calls;
        ASSERT_FALSE(calls.empty()) << c.path;
        EXPECT_EQ(calls.back(), c.last_call) << c.path;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "window_end"), 1) << c.path;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound_start"), c.code == EXIT_DONE ? 1 : 0) << c.path;
    }
}

// The pass whose pump sees the quit is drawn, presented and slept like any
// other; the loop ends after it, and only window_end follows: the sound is
// never stopped.
TEST(FrameLoop, ThePassThatSeesTheQuitIsCompletedThenTheWindowGoes) {
    test::Script script;
    script.quit_on_pump = 3;
    script.clock = {1000, 1000, 1016, 1033};
    const IntroRun run(script);
    EXPECT_EQ(run.exit_code, EXIT_DONE);
    const Calls loop_and_end = joined({{"clock", "pump", "draw 0", "swap", "sleep 1"},
                                       {"clock", "pump", "draw 16", "swap", "sleep 1"},
                                       {"clock", "pump: quit", "draw 33", "swap", "sleep 1"},
                                       ALL_RELEASED});
    const Calls& calls = run.recorder.calls;
    ASSERT_GE(calls.size(), loop_and_end.size());
    EXPECT_EQ(Calls(calls.end() - loop_and_end.size(), calls.end()), loop_and_end);
}

TEST(FrameLoop, TheSceneTimeCountsOnAcrossTheWrapOfTheClock) {
    test::Script script;
    script.quit_on_pump = 2;
    script.clock = {0xFFFFFFF0u, 0xFFFFFFF0u, 5};
    const IntroRun run(script);
    const Calls& calls = run.recorder.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "draw 0"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "draw 21"), calls.end());
}

}  // namespace
}  // namespace shell
