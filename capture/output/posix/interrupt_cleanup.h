// Platform code (POSIX): the interrupt handlers of output_file.h and the
// registry of temporary files they remove. Only output/posix/ uses this.
//
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every temporary file still
// recorded, then end the process by the same signal. While outputs are put
// in place (between begin_commit and end_commit) a signal waits instead:
// the commit puts the earlier files back, and end_commit then ends the
// process by it.
#pragma once

#include <string>

namespace capture {

// Creates a new, private (0600) temporary file in `folder_fd` under a fresh
// short name, recorded for the handlers. Returns the descriptor with its
// record's `slot` and `name`, or -1 with errno set.
int create_recorded_temporary(int folder_fd, int& slot, std::string& name);

// The temporary file of `slot` is no longer the handlers' to remove (it was
// removed, or it is the output now).
void forget_temporary(int slot);

// Returns false when an interrupt is already ending the process.
bool begin_commit();

// The signal that came since begin_commit, or 0.
int signal_during_commit();

// Ends the commit; a signal that came during it then ends the process.
void end_commit();

}  // namespace capture
