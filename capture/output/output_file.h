// Where intro-capture's outputs go, safely: open the target, write to the
// stream, then commit. An output that is not committed is abandoned when it
// goes out of scope: closed, and its temporary file removed.
//
// A regular file (or a name not yet taken) is written to a temporary file in
// the same folder and renamed over the target only when complete, so a
// failed or interrupted capture leaves the earlier file as it was and nothing
// half-written. A symbolic link is followed and its final target replaced,
// so the link stays a link. A FIFO, a character device, "-" (standard
// output) or a name for an open file such as /dev/stdout is written to as a
// stream: nothing is ever renamed over them. A folder, a block device, a
// socket and a terminal are refused.
//
// Whatever can be known before the capture is checked when the output is
// opened, the same way for every command: the folder must take a new file,
// and an existing file must be one the user may write and replace (not
// read-only, not immutable, not another user's in a sticky folder such as
// /tmp). The replacement is checked again just before it is made.
//
// A new file gets the mode 0666 less the umask, as any created file does; a
// replaced file keeps its mode, and its owner and group where the process
// may set them. Until the commit the temporary file is private (0600).
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace capture {

// What an output may be.
enum class OutputKinds {
    any,         // a file, or a stream (standard output, a FIFO, a character device)
    files_only,  // a file, as each of a set put in place together must be
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the output's bytes are written; null before output_open.
    std::FILE* stream() const { return record_.stream; }
    // The name as the user gave it.
    const std::string& name() const { return record_.name; }
    // True for a file written under a temporary name, which can be sought
    // in; false for a stream.
    bool is_file() const { return !record_.temporary.empty(); }
    // The output is the process's standard output: messages go elsewhere.
    bool shares_standard_output() const { return record_.shares_standard_output; }

    // The platform's record of the output, kept by output/posix/ or
    // output/win32/ alone.
    struct Record {
        std::string name;       // as the user gave it, for messages
        std::string target;     // the name that receives the data (links followed)
        std::string temporary;  // the temporary file's name in the target's folder; empty for a stream
        std::FILE* stream = nullptr;
        int folder_fd = -1;                   // the target's folder (a file only; POSIX)
        int slot = -1;                        // the interrupt cleanup's record of the temporary file
        bool shares_standard_output = false;  // then messages go to standard error
        bool replacing = false;               // an existing file is to be replaced
        unsigned owner = 0;                   // the replaced file's owner, group and mode, or the
        unsigned group = 0;                   // new file's mode: given to the temporary file at the
        unsigned mode = 0;                    // commit (POSIX)
        long long handed_over = 0;   // bytes already handed to the system to be stored (output_write_behind)
        long long made_durable = 0;  // bytes already on the disk, with the file's allocation
    };

private:
    friend struct OutputRecord;
    Record record_;
};

// How one of a set of files was put in place, so that it can be put back.
enum class PlacementKind {
    renamed,     // over its target: the earlier file is gone, nothing can be put back
    created,     // there was no earlier file: removing the new one puts things back
    swapped,     // with its target: the earlier file is under the temporary name
    kept_aside,  // the earlier file is kept under `backup`
};

struct Placement {
    OutputFile* file = nullptr;
    PlacementKind kind = PlacementKind::renamed;
    std::string backup;
};

// The output module's access to an output's record, and the steps each
// platform takes its own way (output/posix/, output/win32/), which
// output_commit_all puts together the same way for both.
struct OutputRecord {
    static OutputFile::Record& of(OutputFile& file) { return file.record_; }
    // output_open for a name that is not empty (and not "-" for a set):
    // fills in the record, or returns false with the message.
    static bool open(OutputFile& file, std::string& error, OutputKinds kinds);
    // Closes the output and removes its temporary file; the target stays
    // as it was.
    static void abandon(OutputFile::Record& record);
    // Flushes the output and, for a file, syncs it to its disk and gives it
    // its final owner and mode; closes it. Returns "" or the message.
    static std::string finish_writing(OutputFile& file);
    // Whether the file's target can still be replaced: "" or the message.
    static std::string check_replace(OutputFile& file);
    // While files are put in place an interrupt waits (begin_placing returns
    // false when one is already ending the process); end_placing lets a
    // waiting one end the process, after the earlier files are back.
    static bool begin_placing();
    static bool interrupted_while_placing();
    static void end_placing();
    // Puts the file in place, keeping the earlier file where asked; returns
    // "" or the message. put_back undoes it, returning "" or what became of
    // the earlier file; let_go removes what was kept of it.
    static std::string put_in_place(OutputFile& file, bool keep_earlier, Placement& placement);
    static std::string put_back(const Placement& placement);
    static void let_go(const Placement& placement);
};

// Prepares `file` to receive the output named `name` ("-" for standard
// output), of the kinds `kinds` allows. Opening a FIFO waits for its reader.
// On failure returns false with a message for the user in `error` and leaves
// nothing behind.
bool output_open(OutputFile& file, const std::string& name, std::string& error,
                 OutputKinds kinds = OutputKinds::any);

// For outputs written piece by piece: passes what the stream holds on and,
// for a file, starts storing it on its disk now, and every few megabytes
// waits until it is stored, so that the sync when the file is committed
// finds little left to do. Meant for a thread that writes while another
// works. On failure returns false with a message naming the output and the
// reason.
bool output_write_behind(OutputFile& file, std::string& error);

// Makes complete outputs final, all of them or none: flushes each and, for
// a file, syncs it to its disk, checks again that every target can be
// replaced, then puts the files in place. An earlier file is kept under the
// temporary name until the whole set is in place, and put back if a later
// one fails or an interrupt comes before the end. On failure returns false
// with a message naming the output and the reason; the outputs are then
// abandoned as they go out of scope.
bool output_commit_all(std::span<OutputFile> files, std::string& error);

inline bool output_commit(OutputFile& file, std::string& error) {
    return output_commit_all({&file, 1}, error);
}

// How outputs are written, for the help of the commands that write them;
// and how a set of outputs is put in place together (stems).
extern const char* const OUTPUT_HELP;
extern const char* const OUTPUT_SET_HELP;

// The exit statuses, interrupts included, for every command's help.
extern const char* const EXIT_STATUS_HELP;

// What the user calls the output in messages: its name, quoted and escaped,
// or "standard output".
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
// main, before any library installs handlers of its own. A signal that comes
// while outputs are being put in place waits until the earlier files are all
// back, then ends the process.
void install_interrupt_cleanup();

}  // namespace capture
