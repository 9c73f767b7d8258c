// Ending a program whose render thread and sound device may still be
// running: exit() would run the libraries' exit handlers and destructors
// (the sound backend's among them) under them, so the process ends without
// them, after standard output and error are flushed. For the SDL2 entries.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace audio {

[[noreturn]] inline void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::quick_exit(code);
}

}  // namespace audio
