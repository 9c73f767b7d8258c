// SDL shows an X11 message box from a forked child process and waits for
// it. A signal that ends the intro meanwhile would leave that box on the
// screen with nobody behind it. While a box is shown, SIGINT, SIGTERM and
// SIGHUP therefore end the box's process first, then the intro, by the same
// signal. Signals the intro was started with ignored stay ignored.
#pragma once

namespace shell::sdl {

// Call right before showing a box, on the thread that shows it.
void box_signals_arm();

// Call right after the box returned: the earlier handling comes back.
void box_signals_disarm();

}  // namespace shell::sdl
