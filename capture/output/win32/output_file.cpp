// Platform code (Windows): output_file.h for the Windows intro-capture. A
// file is written under a temporary name in its folder and moved over the
// target only when complete; "-" is standard output, in binary mode. Ctrl-C
// and closing the console remove the temporary files before the process
// ends. Windows has no FIFOs, modes or owners to keep.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "command_line/command_line.h"
#include "capture/output/output_file.h"

namespace capture {

using command_line::quote;

namespace {

using Record = OutputFile::Record;

// The temporary files open now, for the console handler, which runs on a
// thread of its own.
constexpr int TEMPORARY_SLOTS = 8;  // stems writes seven files at once
char temporary_names[TEMPORARY_SLOTS][MAX_PATH];
std::atomic<bool> slot_used[TEMPORARY_SLOTS];

// While outputs are put in place the temporary names may hold the earlier
// files: the handler then waits for the commit, which puts the earlier files
// back when it learns of the interrupt, before it removes anything.
enum Phase : int { RUNNING, COMMITTING, ENDING };
std::atomic<int> phase{RUNNING};
std::atomic<bool> interrupted{false};

BOOL WINAPI remove_temporaries(DWORD) {
    int expected = RUNNING;
    if (!phase.compare_exchange_strong(expected, ENDING) && expected == COMMITTING) {
        interrupted.store(true);
        // The commit takes a few file moves; the system allows a handler
        // five seconds when the console closes.
        for (int wait = 0; wait < 2000 && phase.load() == COMMITTING; ++wait) Sleep(1);
        phase.store(ENDING);
    }
    for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot)
        if (slot_used[slot].load()) DeleteFileA(temporary_names[slot]);
    return FALSE;  // then the default handling ends the process
}

std::string windows_error(DWORD code) {
    char text[256];
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                       nullptr) == 0)
        return "error " + std::to_string(code);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

void release_slot(Record& record) {
    if (record.slot >= 0) slot_used[record.slot].store(false);
    record.slot = -1;
}

void abandon(Record& record) {
    if (record.stream && record.stream != stdout) std::fclose(record.stream);
    record.stream = nullptr;
    if (!record.temporary.empty()) DeleteFileA(record.temporary.c_str());
    record.temporary.clear();
    release_slot(record);
}

bool fail_open(Record& record, std::string& error, const std::string& message) {
    error = message;
    abandon(record);
    return false;
}

// Why the existing file `name` cannot be replaced, or "".
std::string replace_problem(const std::string& name) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return "it is read-only (" + windows_error(ERROR_ACCESS_DENIED) + ")";
    return "";
}

bool exists(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

constexpr DWORD MOVE_FLAGS = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

}  // namespace

void OutputRecord::abandon(Record& record) {
    capture::abandon(record);
}

std::string OutputRecord::finish_writing(OutputFile& file) {
    Record& record = of(file);
    std::string failure;
    if (std::ferror(record.stream) || std::fflush(record.stream) != 0) failure = std::strerror(errno ? errno : EIO);
    if (record.stream == stdout) {
        record.stream = nullptr;
    } else {
        if (failure.empty() && _commit(_fileno(record.stream)) != 0) failure = std::strerror(errno);
        if (std::fclose(record.stream) != 0 && failure.empty()) failure = std::strerror(errno);
        record.stream = nullptr;
    }
    return failure.empty() ? "" : write_failure(file, failure);
}

std::string OutputRecord::check_replace(OutputFile& file) {
    const std::string problem = replace_problem(of(file).target);
    return problem.empty() ? "" : "cannot replace " + output_label(file) + ": " + problem;
}

bool OutputRecord::begin_placing() {
    int expected = RUNNING;
    return phase.compare_exchange_strong(expected, COMMITTING);
}

bool OutputRecord::interrupted_while_placing() {
    return interrupted.load();
}

void OutputRecord::end_placing() {
    phase.store(RUNNING);
}

// The earlier file is moved aside, then the new one in; where the second
// move fails, the first is undone.
std::string OutputRecord::put_in_place(OutputFile& file, bool keep_earlier, Placement& placement) {
    Record& record = of(file);
    placement = Placement{&file, PlacementKind::renamed, ""};
    if (keep_earlier) {
        placement.kind = PlacementKind::created;
        if (exists(record.target)) {
            placement.kind = PlacementKind::kept_aside;
            placement.backup = record.temporary + ".earlier";
            if (!MoveFileExA(record.target.c_str(), placement.backup.c_str(), MOVE_FLAGS))
                return write_failure(file, windows_error(GetLastError()));
        }
    }
    if (MoveFileExA(record.temporary.c_str(), record.target.c_str(), MOVE_FLAGS)) return "";
    const std::string reason = windows_error(GetLastError());
    if (!placement.backup.empty()) MoveFileExA(placement.backup.c_str(), record.target.c_str(), MOVE_FLAGS);
    return write_failure(file, reason);
}

std::string OutputRecord::put_back(const Placement& placement) {
    OutputFile& file = *placement.file;
    const Record& record = of(file);
    switch (placement.kind) {
        case PlacementKind::created:
            return DeleteFileA(record.target.c_str()) ? "" : output_label(file) + " could not be removed";
        case PlacementKind::kept_aside:
            if (MoveFileExA(placement.backup.c_str(), record.target.c_str(), MOVE_FLAGS)) return "";
            return output_label(file) + " could not be put back: the earlier file is kept as " +
                   quote(placement.backup);
        default:
            return output_label(file) + " was replaced, and its earlier file is gone";
    }
}

void OutputRecord::let_go(const Placement& placement) {
    Record& record = of(*placement.file);
    if (!placement.backup.empty()) DeleteFileA(placement.backup.c_str());
    record.temporary.clear();
    release_slot(record);
}

const char* const OUTPUT_HELP =
    "The output may be a new or existing file, or - for standard output (not the\n"
    "console). A file is written under a temporary name in its folder and moved\n"
    "into place only when complete: a failed or interrupted capture (Ctrl-C)\n"
    "leaves no partial file, and an earlier file as it was. A read-only file is\n"
    "refused before anything is rendered. Write .\\-name for a file named -name.";

const char* const OUTPUT_SET_HELP =
    "Each file must be a file or a new name. The files are written under\n"
    "temporary names in the folder and, once every one is complete, moved into\n"
    "place together, all or none: each earlier file is kept under a name of its\n"
    "own until all are in place, then deleted. If moving one fails, or Ctrl-C\n"
    "comes first, the earlier files are moved back: the folder is as it was.\n"
    "A read-only file is refused before anything is rendered.";

const char* const EXIT_STATUS_HELP =
    "Exit status: 0 done, 1 failed while running, 2 wrong command line; Ctrl-C\n"
    "ends it as Windows ends any console program (0xC000013A).";

bool OutputRecord::open(OutputFile& file, std::string& error, OutputKinds) {
    Record& record = of(file);
    const std::string& name = record.name;
    if (name == "-") {
        if (_isatty(_fileno(stdout)))
            return fail_open(record, error,
                             "standard output is the console: redirect it to a file or a pipe, or name a file");
        _setmode(_fileno(stdout), _O_BINARY);
        record.stream = stdout;
        record.shares_standard_output = true;
        return true;
    }
    record.target = name;
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail_open(record, error, output_label(file) + " is a folder, not a file");
    if (const std::string problem = replace_problem(name); !problem.empty())
        return fail_open(record, error, "cannot replace " + output_label(file) + ": " + problem);
    for (int slot = 0; slot < TEMPORARY_SLOTS && record.slot < 0; ++slot)
        if (!slot_used[slot].load()) record.slot = slot;
    if (record.slot < 0) return fail_open(record, error, "too many outputs at once");
    const std::string temporary = name + ".partial-" + std::to_string(GetCurrentProcessId());
    if (temporary.size() + sizeof ".earlier" > MAX_PATH)
        return fail_open(record, error, write_failure(file, "the name is too long"));
    std::strcpy(temporary_names[record.slot], temporary.c_str());
    slot_used[record.slot].store(true);
    record.temporary = temporary;
    const int fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int failure = errno;
        record.temporary.clear();  // not ours to remove
        return fail_open(record, error, write_failure(file, std::strerror(failure)));
    }
    record.stream = _fdopen(fd, "wb");
    if (record.stream == nullptr) {
        const int failure = errno;
        _close(fd);
        return fail_open(record, error, write_failure(file, std::strerror(failure)));
    }
    return true;
}

// The system stores what it is given on its own; the commit's flush waits
// for the rest.
bool output_write_behind(OutputFile& file, std::string& error) {
    if (std::fflush(file.stream()) != 0) {
        error = write_failure(file, std::strerror(errno));
        return false;
    }
    return true;
}

void install_interrupt_cleanup() {
    SetConsoleCtrlHandler(remove_temporaries, TRUE);
}

}  // namespace capture
