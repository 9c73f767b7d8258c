// Where intro-capture's outputs go, safely: open the target, write to the
// stream, then commit or abandon.
//
// A regular file (or a name not yet taken) is written to a temporary file in
// the same folder and renamed over the target only when complete, so a
// failed or interrupted capture leaves the earlier file as it was and nothing
// half-written. A symbolic link is followed and its final target replaced,
// so the link stays a link. A FIFO, a character device, "-" (standard
// output) or a name for an open file such as /dev/stdout is written to as a
// stream: nothing is ever renamed over them. A folder, a block device or a
// socket is refused.
//
// A new file gets the mode 0666 less the umask, as any created file does; a
// replaced file keeps its mode, and its owner and group where the process
// may set them.
#pragma once

#include <cstdio>
#include <string>

namespace capture {

struct OutputFile {
    std::string name;       // as the user gave it, for messages
    std::string target;     // the name that receives the data (links followed)
    std::string temporary;  // the temporary file's name in the target's folder; empty for a stream
    std::FILE* stream = nullptr;
    int folder_fd = -1;  // the target's folder (replace only)
    int slot = -1;       // the interrupt cleanup's record of the temporary file
    bool shares_standard_output = false;  // then messages go to standard error
    long long handed_over = 0;  // bytes already handed to the system to be stored (output_write_behind)
    long long made_durable = 0;  // bytes already on the disk, with the file's allocation
};

// Prepares `file` to receive the output named `name` ("-" for standard
// output). Opening a FIFO waits for its reader. On failure returns false with
// a message for the user in `error` and leaves nothing behind.
bool output_open(OutputFile& file, const std::string& name, std::string& error);

// For outputs written piece by piece: passes what the stream holds on and,
// for a file, starts storing it on its disk now, and every few megabytes
// waits until it is stored, so that the sync when the file is committed
// finds little left to do. Meant for a thread that writes while another
// works. On failure returns false with a message naming the output and the
// reason.
bool output_write_behind(OutputFile& file, std::string& error);

// Makes a complete output final: flushes and, for a replacement, syncs and
// renames the temporary file over the target. On failure removes the
// temporary file and returns false with a message naming the output and the
// reason.
bool output_commit(OutputFile& file, std::string& error);

// Gives up an output after a failure: closes it and removes the temporary
// file. The target stays as it was.
void output_abandon(OutputFile& file);

// How outputs are written, for the help of the commands that write them.
extern const char* const OUTPUT_HELP;

// What the user calls the output in messages: its name, or "standard output".
std::string output_label(const OutputFile& file);

// Where a command reports what it wrote: standard output, unless the
// output itself goes there.
std::FILE* report_stream(const OutputFile& file);

// "cannot write 'NAME': REASON", for a write that failed with `reason`.
std::string write_failure(const OutputFile& file, const std::string& reason);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove every
// temporary file still open, then end the process by the same signal with its
// default action, so the caller sees 128 + the signal number. Signals that
// were ignored when the process started stay ignored. Call first thing in
// main, before any library installs handlers of its own.
void install_interrupt_cleanup();

}  // namespace capture
