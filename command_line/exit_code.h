// The exit codes of intro, intro-player and intro-capture: one set, so that
// a script reads each program's status the same way.
#pragma once

namespace command_line {

// Done: the work finished, the user quit, or the help asked for was shown.
inline constexpr int EXIT_OK = 0;
// Failed while running: no display or OpenGL, a file that cannot be read or
// written; the reason is on standard error.
inline constexpr int EXIT_RUN_TIME_FAILURE = 1;
// A command line the program does not take; the usage follows the reason.
inline constexpr int EXIT_USAGE = 2;

// Ended by a signal after cleaning up: the status a shell gives a process
// the signal killed (SIGINT 130, SIGTERM 143, SIGHUP 129, SIGPIPE 141).
constexpr int exit_code_for_signal(int signal_number) {
    return 128 + signal_number;
}

}  // namespace command_line
