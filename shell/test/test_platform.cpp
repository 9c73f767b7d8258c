/*
 * Plays the platform without a window, a GL context or a real clock: calls append lines to the
 * shared recorder and take their answers from its script. The recorder must be set before the
 * shell is driven, because it is used without a null check. window_init leaves the handles it
 * reached in WindowInfo, and window_end reads them to log what is released.
 */
#include "shell/test/test_platform.h"

#include "shell/platform.h"

namespace shell {
namespace test {

Recorder* recorder = nullptr;

void* fake_handle(int which) {
    // Static, so the addresses stay valid and equal from call to call; `which` must be 0 to 7.
    static char handles[8];
    return &handles[which];
}

namespace {

void record(std::string call) {
    recorder->calls.push_back(std::move(call));
}

// One step of window_init: true when the script lets it pass.
bool passes(InitStep step) {
    // No step is checked under STEP_NONE, so that value lets them all pass.
    return recorder->script.fail_at != step;
}

}  // namespace
}  // namespace test

using test::record;

void* platform_instance() {
    record("instance");
    return test::fake_handle(0);
}

bool ask_fullscreen(const char* caption) {
    record(std::string("question '") + caption + "'");
    return test::recorder->script.answer_yes;
}

void show_message(MessageIcon icon, const char* text, const char* caption) {
    record(std::string("message ") + (icon == ICON_WARNING ? "warning" : "plain") + " '" + caption + "' '" + text +
           "'");
}

bool window_init(WindowInfo* info) {
    using namespace test;
    record(info->fullscreen ? "window_init fullscreen" : "window_init windowed");
    if (!passes(STEP_CLASS)) return false;
    record("  class registered");
    if (info->fullscreen) {
        if (!passes(STEP_DISPLAY_MODE)) return false;
        record("  display mode set, cursor hidden");
    }
    // A failure here returns before the later handles are written, so window_end's record is right
    // only if the caller began with them null.
    info->window = passes(STEP_WINDOW) ? fake_handle(1) : nullptr;
    if (!info->window) return false;
    record("  window created");
    info->device_context = passes(STEP_DEVICE_CONTEXT) ? fake_handle(2) : nullptr;
    if (!info->device_context) return false;
    record("  device context");
    if (!passes(STEP_CHOOSE_PIXEL_FORMAT)) return false;
    if (!passes(STEP_SET_PIXEL_FORMAT)) return false;
    record("  pixel format set");
    info->gl_context = passes(STEP_GL_CONTEXT) ? fake_handle(3) : nullptr;
    if (!info->gl_context) return false;
    record("  GL context created");
    if (!passes(STEP_MAKE_CURRENT)) return false;
    record("  GL context current");
    return true;
}

// Releases what the record holds, in the native order.
void window_end(WindowInfo* info) {
    record("window_end");
    if (info->gl_context) record("  GL context deleted");
    if (info->device_context) record("  device context released");
    if (info->window) record("  window destroyed");
    // Logged however far window_init got, even after a failure at STEP_CLASS.
    record("  class unregistered");
    if (info->fullscreen) record("  display mode restored, cursor shown");
}

const bool GL_LOOKUP_IS_EXACT = true;

void* resolve_gl_function(const char*) {
    return nullptr;  // the tests' intro_init never asks
}

bool pump_messages(WindowInfo*) {
    // Counted before comparing, and equal only once: with quit_on_pump 3, pumps 1 and 2 go on, 3
    // quits and 4 would go on again.
    const bool quit = ++test::recorder->pumps == test::recorder->script.quit_on_pump;
    record(quit ? "pump: quit" : "pump");
    return quit;
}

void swap_buffers(const WindowInfo*) {
    record("swap");
}

std::uint32_t clock_ms() {
    test::Recorder& r = *test::recorder;
    // A clock of {0, 16} reads 0, 16, 16 and so on. It needs at least one entry, since size() - 1
    // wraps on an empty one.
    const std::size_t index = r.clock_reads < r.script.clock.size() ? r.clock_reads : r.script.clock.size() - 1;
    ++r.clock_reads;
    record("clock");
    return r.script.clock[index];
}

void sleep_ms(std::uint32_t milliseconds) {
    record("sleep " + std::to_string(milliseconds));
}

}  // namespace shell
