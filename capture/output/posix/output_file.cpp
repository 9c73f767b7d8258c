// Platform code (POSIX, Linux): output_file.h where outputs can be swapped
// into place (renameat2); the interrupts' side is interrupt_cleanup.cpp.
#include "capture/output/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "command_line/command_line.h"
#include "capture/output/posix/interrupt_cleanup.h"

namespace capture {

using command_line::quote;

namespace {

using Record = OutputFile::Record;

void release_slot(Record& record) {
    forget_temporary(record.slot);
    record.slot = -1;
}

// Closes the output and removes its temporary file; the target stays as it was.
void abandon(Record& record) {
    if (record.stream && record.stream != stdout) std::fclose(record.stream);
    record.stream = nullptr;
    if (record.slot >= 0) {
        unlinkat(record.folder_fd, record.temporary.c_str(), 0);
        release_slot(record);
    }
    record.temporary.clear();
    if (record.folder_fd >= 0) close(record.folder_fd);
    record.folder_fd = -1;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_proc(const std::string& folder) {
    struct statfs where {};
    return statfs(folder.c_str(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC;
}

// The descriptor that a missing /proc/.../fd/N names, or -1 when `path` is
// not one: /dev/stdout and /dev/fd/N lead there, and find nothing once the
// descriptor is closed.
int closed_descriptor(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string base = base_of(path);
    if (folder.size() < 3 || folder.compare(folder.size() - 3, 3, "/fd") != 0 || base.empty() || base.size() > 9 ||
        base.find_first_not_of("0123456789") != std::string::npos || !is_proc(folder))
        return -1;
    return std::atoi(base.c_str());
}

std::string descriptor_label(int fd) {
    if (fd == 0) return "standard input";
    if (fd == 1) return "standard output";
    if (fd == 2) return "standard error";
    return "descriptor " + std::to_string(fd);
}

// Follows symbolic links from `path` to the name that finally receives the
// data, as opening it would. Stops at a name that does not exist yet (a new
// file, possibly the target of a dangling link). A link kept by /proc (the
// way /dev/stdout and /dev/fd/N lead) names an open file rather than a path:
// the walk stops there and sets `names_open_file`; where that file is closed
// it sets `closed_fd`. Returns 0 or an errno.
int follow_links(std::string& path, bool& names_open_file, int& closed_fd) {
    names_open_file = false;
    closed_fd = -1;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // A missing name or folder is reported when the folder is opened.
        if (lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) closed_fd = closed_descriptor(path);
            return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        }
        if (!S_ISLNK(info.st_mode)) return 0;
        if (is_proc(folder_of(path))) {
            names_open_file = true;
            return 0;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) == link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : folder_of(path) + "/" + link;
    }
    return ELOOP;
}


// Gives the temporary file the owner, group and mode it is to have: those
// of the file it replaces as far as the process may set them (a
// set-user-ID or set-group-ID bit only along with the owner or group it
// belongs to), or those of a new file.
int give_final_mode(int fd, const Record& record) {
    mode_t mode = record.mode & 07777;
    if (record.replacing) {
        if (fchown(fd, record.owner, record.group) != 0) fchown(fd, static_cast<uid_t>(-1), record.group);
        struct stat now {};
        if (fstat(fd, &now) != 0) return errno;
        if (now.st_uid != record.owner) mode &= ~static_cast<mode_t>(S_ISUID);
        if (now.st_gid != record.group) mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

bool fail_open(Record& record, std::string& error, std::string message) {
    abandon(record);
    error = std::move(message);
    return false;
}

// Why an output of this kind is refused, or "" when it is not.
std::string refusal_for(mode_t mode, OutputKinds kinds) {
    const std::string accepted = kinds == OutputKinds::files_only
                                     ? "; the output must be a regular file, or a new name"
                                     : "; the output can be a regular file, a FIFO, a character device or - for "
                                       "standard output";
    if (S_ISDIR(mode)) return " is a folder, not a file";
    if (S_ISBLK(mode)) return " is a block device" + accepted;
    if (S_ISSOCK(mode)) return " is a socket" + accepted;
    if (S_ISLNK(mode)) return " changed while its links were followed";
    if (kinds == OutputKinds::files_only && S_ISFIFO(mode)) return " is a FIFO" + accepted;
    if (kinds == OutputKinds::files_only && S_ISCHR(mode)) return " is a character device" + accepted;
    return "";
}

// Whether the process may replace another user's file in a sticky folder
// (CAP_FOWNER, which the superuser has).
bool may_override_sticky() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Why the existing file `base` in `folder_fd` cannot be replaced, or "".
// The rules are those of the system, checked ahead: the user may write to
// the file (as the shell's > would), it is neither immutable nor
// append-only, and in a sticky folder (such as /tmp) only the file's owner,
// the folder's owner or the superuser may replace it. Whether the folder
// takes a new file is known once the temporary file is made in it.
std::string replace_problem(int folder_fd, const std::string& base, const struct stat& existing) {
    if (faccessat(folder_fd, base.c_str(), W_OK, AT_EACCESS) != 0) {
        const int access_error = errno;
        if (access_error == EACCES) return "you may not write to it (" + std::string(std::strerror(EACCES)) + ")";
        if (access_error != ENOENT) return std::strerror(access_error);
    }
    struct statx attributes {};
    if (statx(folder_fd, base.c_str(), AT_SYMLINK_NOFOLLOW, 0, &attributes) == 0 &&
        (attributes.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0)
        return "it is immutable or append-only (" + std::string(std::strerror(EPERM)) + ")";
    struct stat folder {};
    if (fstat(folder_fd, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && existing.st_uid != geteuid() &&
        folder.st_uid != geteuid() && !may_override_sticky())
        return "it is another user's, in a sticky folder where only its owner may replace it (" +
               std::string(std::strerror(EPERM)) + ")";
    return "";
}

std::string replace_failure(const OutputFile& file, const std::string& problem) {
    return "cannot replace " + output_label(file) + ": " + problem;
}

// Gives the opened descriptor `fd` its stream, or closes it and says why not.
bool attach_stream(OutputFile& file, int fd, std::string& error) {
    Record& record = OutputRecord::of(file);
    record.stream = fdopen(fd, "wb");
    if (record.stream) return true;
    const int fdopen_error = errno;
    close(fd);
    return fail_open(record, error, write_failure(file, std::strerror(fdopen_error)));
}

// A terminal shows what it is given rather than keeping it.
std::string terminal_refusal(const OutputFile& file) {
    if (file.name() == "-")
        return "standard output is a terminal: redirect it to a file or a pipe, or name a file instead of -";
    return output_label(file) + " is a terminal: name a file, or a pipe";
}

// Opens `path` (in `folder_fd`) for writing as a stream, without creating,
// truncating or renaming anything.
bool open_in_place(OutputFile& file, int folder_fd, const std::string& path, int extra_flags, std::string& error) {
    Record& record = OutputRecord::of(file);
    const int fd = openat(folder_fd, path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | extra_flags);
    if (fd < 0) return fail_open(record, error, write_failure(file, std::strerror(errno)));
    if (record.folder_fd >= 0) close(record.folder_fd);
    record.folder_fd = -1;
    if (isatty(fd)) {
        close(fd);
        return fail_open(record, error, terminal_refusal(file));
    }
    struct stat written {};
    struct stat standard_output {};
    record.shares_standard_output = fstat(fd, &written) == 0 && fstat(STDOUT_FILENO, &standard_output) == 0 &&
                                    written.st_dev == standard_output.st_dev &&
                                    written.st_ino == standard_output.st_ino;
    return attach_stream(file, fd, error);
}

bool open_standard_output(OutputFile& file, std::string& error) {
    Record& record = OutputRecord::of(file);
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0) return fail_open(record, error, "standard output is closed");
    if (isatty(STDOUT_FILENO)) return fail_open(record, error, terminal_refusal(file));
    record.stream = stdout;
    record.shares_standard_output = true;
    return true;
}

int rename_exchange(int folder_fd, const std::string& from, const std::string& to) {
    return renameat2(folder_fd, from.c_str(), folder_fd, to.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// Puts one file in place; see OutputRecord::put_in_place. Returns 0 or an
// errno.
int place(OutputFile& file, bool keep_earlier, Placement& placement) {
    Record& record = OutputRecord::of(file);
    const std::string target = base_of(record.target);
    placement = Placement{&file, PlacementKind::renamed, ""};
    if (!keep_earlier)
        return renameat(record.folder_fd, record.temporary.c_str(), record.folder_fd, target.c_str()) == 0 ? 0 : errno;
    int failure = rename_exchange(record.folder_fd, record.temporary, target);
    if (failure == 0) {
        placement.kind = PlacementKind::swapped;
        return 0;
    }
    if (failure == ENOENT) {
        // No earlier file (or no temporary one, which the rename reports).
        placement.kind = PlacementKind::created;
        if (renameat2(record.folder_fd, record.temporary.c_str(), record.folder_fd, target.c_str(),
                      RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        return renameat(record.folder_fd, record.temporary.c_str(), record.folder_fd, target.c_str()) == 0 ? 0
                                                                                                            : errno;
    }
    if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP) return failure;
    // The file system cannot swap: the earlier file gets a second name, if it
    // can have one; failing that it is replaced outright.
    placement.backup = record.temporary + "-earlier";
    if (linkat(record.folder_fd, target.c_str(), record.folder_fd, placement.backup.c_str(), 0) == 0) {
        placement.kind = PlacementKind::kept_aside;
    } else {
        placement.kind = errno == ENOENT ? PlacementKind::created : PlacementKind::renamed;
        placement.backup.clear();
    }
    if (renameat(record.folder_fd, record.temporary.c_str(), record.folder_fd, target.c_str()) == 0) return 0;
    failure = errno;
    if (!placement.backup.empty()) unlinkat(record.folder_fd, placement.backup.c_str(), 0);
    return failure;
}

// Flushes the output and, for a file, syncs it and gives it its final owner
// and mode; closes it. Returns 0 or an errno.
int finish(Record& record) {
    // Each call's errno is taken at once: a later call may change it.
    int failure = std::ferror(record.stream) ? EIO : 0;
    if (std::fflush(record.stream) != 0 && failure == 0) failure = errno;
    if (record.stream == stdout) {
        record.stream = nullptr;
        return failure;
    }
    const int fd = fileno(record.stream);
    if (record.slot >= 0 && failure == 0 && fsync(fd) != 0) failure = errno;
    if (record.slot >= 0 && failure == 0) failure = give_final_mode(fd, record);
    if (std::fclose(record.stream) != 0 && failure == 0) failure = errno;
    record.stream = nullptr;
    return failure;
}

}  // namespace

void OutputRecord::abandon(Record& record) {
    capture::abandon(record);
}

std::string OutputRecord::finish_writing(OutputFile& file) {
    const int failure = finish(of(file));
    return failure == 0 ? "" : write_failure(file, std::strerror(failure));
}

std::string OutputRecord::check_replace(OutputFile& file) {
    Record& record = of(file);
    const std::string base = base_of(record.target);
    struct stat existing {};
    if (fstatat(record.folder_fd, base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return "";
    if (const std::string refusal = refusal_for(existing.st_mode, OutputKinds::files_only); !refusal.empty())
        return quote(file.name()) + refusal;
    if (const std::string problem = replace_problem(record.folder_fd, base, existing); !problem.empty())
        return replace_failure(file, problem);
    return "";
}

bool OutputRecord::begin_placing() {
    return begin_commit();
}

bool OutputRecord::interrupted_while_placing() {
    return signal_during_commit() != 0;
}

void OutputRecord::end_placing() {
    end_commit();
}

std::string OutputRecord::put_in_place(OutputFile& file, bool keep_earlier, Placement& placement) {
    const int failure = place(file, keep_earlier, placement);
    return failure == 0 ? "" : write_failure(file, std::strerror(failure));
}

std::string OutputRecord::put_back(const Placement& placement) {
    OutputFile& file = *placement.file;
    Record& record = of(file);
    const std::string target = base_of(record.target);
    const std::string folder = folder_of(record.target) + "/";
    switch (placement.kind) {
        case PlacementKind::renamed:
            return output_label(file) + " was replaced, and its earlier file is gone";
        case PlacementKind::created:
            if (unlinkat(record.folder_fd, target.c_str(), 0) == 0) return "";
            return output_label(file) + " could not be removed";
        case PlacementKind::swapped:
            // The new file goes back under the temporary name, to be removed.
            if (rename_exchange(record.folder_fd, record.temporary, target) == 0) return "";
            // The earlier file stays under the temporary name, which is kept.
            release_slot(record);
            return output_label(file) + " could not be put back: the earlier file is kept as " +
                   quote(folder + std::exchange(record.temporary, std::string()));
        case PlacementKind::kept_aside:
            if (renameat(record.folder_fd, placement.backup.c_str(), record.folder_fd, target.c_str()) == 0)
                return "";
            return output_label(file) + " could not be put back: the earlier file is kept as " +
                   quote(folder + placement.backup);
    }
    return "";
}

void OutputRecord::let_go(const Placement& placement) {
    Record& record = of(*placement.file);
    if (placement.kind == PlacementKind::swapped) unlinkat(record.folder_fd, record.temporary.c_str(), 0);
    if (placement.kind == PlacementKind::kept_aside) unlinkat(record.folder_fd, placement.backup.c_str(), 0);
    release_slot(record);
    record.temporary.clear();
}

const char* const OUTPUT_HELP =
    "The output may be a new or existing regular file, a symbolic link (its\n"
    "target is replaced), a FIFO, a character device, a name of an open file such\n"
    "as /dev/stdout (these three are written to as they are), or - for standard\n"
    "output; not a terminal. A file is written under a temporary name in its\n"
    "folder and renamed into place only when complete and on its disk: a failed\n"
    "or interrupted capture (Ctrl-C, SIGTERM, SIGHUP) leaves no partial file, and\n"
    "an earlier file as it was. Before anything is drawn or rendered the output\n"
    "is checked as the system will check it: the folder must take a new file,\n"
    "and an existing file must be one you may write to (as > in a shell) and\n"
    "replace (not immutable, not another user's in a sticky folder such as /tmp).\n"
    "A new file gets mode 0666 less the umask; a replaced one keeps its mode, and\n"
    "its owner where permitted. Write ./-name for a file named -name.";

const char* const OUTPUT_SET_HELP =
    "Each file must be a regular file or a new name (a symbolic link's target is\n"
    "replaced); a FIFO, a device or - is refused. The files are written under\n"
    "temporary names in the folder and, once every one is complete and on its\n"
    "disk, put in place together, all or none: each earlier file is swapped with\n"
    "its new version and kept under the temporary name until all are in place,\n"
    "then removed. If putting one in place fails, or an interrupt (Ctrl-C,\n"
    "SIGTERM, SIGHUP) comes first, those already in place are swapped back:\n"
    "the folder is as it was. Whether every file can be replaced is checked\n"
    "before anything is rendered, and again before the first is put in place.\n"
    "Only where the file system can neither swap two names nor give a file a\n"
    "second name, or if the system stops in the few milliseconds the swaps take,\n"
    "can the set end up mixed.";

const char* const EXIT_STATUS_HELP =
    "Exit status: 0 done, 1 failed while running, 2 wrong command line, 128 + the\n"
    "signal's number when interrupted (saying so on standard error), and 141\n"
    "(SIGPIPE) without a word when the reader of standard output goes away.";

bool OutputRecord::open(OutputFile& file, std::string& error, OutputKinds kinds) {
    Record& record = of(file);
    const std::string& name = record.name;
    if (name == "-") return open_standard_output(file, error);

    record.target = name;
    bool names_open_file = false;
    int closed_fd = -1;
    if (const int link_error = follow_links(record.target, names_open_file, closed_fd); link_error != 0)
        return fail_open(record, error, write_failure(file, std::strerror(link_error)));
    if (closed_fd >= 0) return fail_open(record, error, descriptor_label(closed_fd) + " is closed");
    if (names_open_file) {
        // Written to in place, as standard output is; appending keeps what
        // the file's opener wrote before (a shell's >> as much as its >).
        struct stat opened {};
        if (stat(name.c_str(), &opened) != 0)
            return fail_open(record, error, write_failure(file, std::strerror(errno)));
        if (kinds == OutputKinds::files_only)
            return fail_open(record, error, quote(name) + " names an open file; the output must be a regular file");
        if (const std::string refusal = refusal_for(opened.st_mode, kinds); !refusal.empty())
            return fail_open(record, error, quote(name) + refusal);
        return open_in_place(file, AT_FDCWD, name, S_ISREG(opened.st_mode) ? O_APPEND : 0, error);
    }
    if (record.target.back() == '/') return fail_open(record, error, quote(name) + " is not a file name");

    const std::string folder = folder_of(record.target);
    const std::string base = base_of(record.target);
    record.folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (record.folder_fd < 0) {
        const int open_error = errno;
        if (open_error == ENOENT)
            return fail_open(record, error, "the folder " + quote(folder) + " does not exist");
        if (open_error == ENOTDIR) return fail_open(record, error, quote(folder) + " is not a folder");
        return fail_open(record, error,
                         "cannot reach the folder " + quote(folder) + ": " + std::strerror(open_error));
    }

    struct stat existing {};
    if (fstatat(record.folder_fd, base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const std::string refusal = refusal_for(existing.st_mode, kinds); !refusal.empty())
            return fail_open(record, error, quote(name) + refusal);
        // Its reader or driver takes the bytes; nothing may be renamed over it.
        if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode))
            return open_in_place(file, record.folder_fd, base, 0, error);
        if (const std::string problem = replace_problem(record.folder_fd, base, existing); !problem.empty())
            return fail_open(record, error, replace_failure(file, problem));
        record.replacing = true;
        record.owner = existing.st_uid;
        record.group = existing.st_gid;
        record.mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail_open(record, error, write_failure(file, std::strerror(errno)));
    } else {
        // The umask is read by setting it; nothing else creates files now.
        const mode_t umask_bits = umask(0);
        umask(umask_bits);
        record.mode = 0666 & ~umask_bits;
    }

    const int fd = create_recorded_temporary(record.folder_fd, record.slot, record.temporary);
    if (fd < 0) {
        return fail_open(record, error,
                         "cannot write in the folder " + quote(folder) + ": " + std::strerror(errno));
    }
    return attach_stream(file, fd, error);
}

bool output_write_behind(OutputFile& file, std::string& error) {
    Record& record = OutputRecord::of(file);
    if (std::fflush(record.stream) != 0) {
        error = write_failure(file, std::strerror(errno));
        return false;
    }
    if (record.slot < 0) return true;  // a stream: its reader takes the bytes as they come
    const int fd = fileno(record.stream);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    // Starting to store the bytes spreads the writing over the run; a
    // failure shows in the syncs below.
    if (end > record.handed_over)
        sync_file_range(fd, record.handed_over, end - record.handed_over, SYNC_FILE_RANGE_WRITE);
    record.handed_over = end;
    // The sync at the commit also writes out where the file's blocks are,
    // which for tens of megabytes takes long: done a few megabytes at a
    // time here, it leaves the commit almost nothing.
    constexpr off_t DURABLE_STEP = 4 << 20;
    if (end - record.made_durable >= DURABLE_STEP) {
        if (fdatasync(fd) != 0) {
            error = write_failure(file, std::strerror(errno));
            return false;
        }
        record.made_durable = end;
    }
    return true;
}

}  // namespace capture
