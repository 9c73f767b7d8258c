#include "capture/output/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace capture {
namespace {

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The interrupt handler may run at any moment, on any thread, so what it
// reads is kept in fixed storage: a folder descriptor and a short name per
// temporary file, published by an atomic store once the name is in place.
// Slots are claimed and released by the thread that opens the outputs.
constexpr int CLEANUP_SLOTS = 16;
constexpr std::size_t TEMPORARY_NAME_BYTES = 32;

struct CleanupSlot {
    bool claimed = false;
    char name[TEMPORARY_NAME_BYTES] = {};
    std::atomic<int> folder_fd{-1};  // -1 while there is nothing to remove
};

CleanupSlot cleanup_slots[CLEANUP_SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler reads these");

// Only calls that are safe in a signal handler: the words are fixed.
void say_interrupted(int signal_number, bool removed) {
    const char* name = signal_number == SIGINT    ? "SIGINT"
                       : signal_number == SIGTERM ? "SIGTERM"
                       : signal_number == SIGHUP  ? "SIGHUP"
                                                  : "SIGPIPE";
    // On a terminal, below a progress line that may be showing.
    const char* lines[] = {isatty(STDERR_FILENO) ? "\n" : "", "intro-capture: stopped by ", name,
                           removed ? "; the unfinished output was removed\n" : "\n"};
    for (const char* line : lines) {
        if (write(STDERR_FILENO, line, strlen(line)) < 0) return;
    }
}

void remove_temporaries_and_die(int signal_number) {
    bool removed = false;
    for (CleanupSlot& slot : cleanup_slots) {
        const int folder_fd = slot.folder_fd.load(std::memory_order_acquire);
        if (folder_fd >= 0) removed = unlinkat(folder_fd, slot.name, 0) == 0 || removed;
    }
    // A reader that went away is told nothing: there is no one to read it.
    if (signal_number != SIGPIPE) say_interrupted(signal_number, removed);
    // End by the same signal with its default action, so that the parent
    // sees how the process ended. The signal is blocked while its handler
    // runs: raised now, it is delivered as soon as it is unblocked.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
}

// Holds the cleanup signals back while a temporary file is created or
// renamed and its slot updated, so that no signal falls between the two.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal_number : CLEANUP_SIGNALS) sigaddset(&blocked, signal_number);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

void release_slot(OutputFile& file) {
    if (file.slot < 0) return;
    cleanup_slots[file.slot].folder_fd.store(-1, std::memory_order_release);
    cleanup_slots[file.slot].claimed = false;
    file.slot = -1;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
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

// Follows symbolic links from `path` to the name that finally receives the
// data, as opening it would. Stops at a name that does not exist yet (a new
// file, possibly the target of a dangling link). A link kept by /proc (the
// way /dev/stdout and /dev/fd/N lead) names an open file rather than a path:
// the walk stops there and sets `names_open_file`. Returns 0 or an errno.
int follow_links(std::string& path, bool& names_open_file) {
    names_open_file = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // A missing name or folder is reported when the folder is opened.
        if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        struct statfs where {};
        if (statfs(folder_of(path).c_str(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC) {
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

// A short name, whatever the target's length, so that any name the target
// may have leaves room for it. It starts with a dot to stay out of listings.
void make_temporary_name(char (&name)[TEMPORARY_NAME_BYTES]) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[8];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                                         static_cast<unsigned long long>(getpid());
        for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    constexpr char PREFIX[] = ".intro-capture-";
    std::memcpy(name, PREFIX, sizeof PREFIX - 1);
    std::size_t at = sizeof PREFIX - 1;
    for (unsigned char byte : noise) name[at++] = LETTERS[byte % (sizeof LETTERS - 1)];
    name[at] = '\0';
}

// Creates the temporary file in the target's folder and records it for the
// interrupt handler. A new file is created with 0666, which the kernel
// narrows by the umask; a replacement starts private and gets the old
// file's mode afterwards. Returns the descriptor, or -1 with errno set.
int create_temporary(OutputFile& file, mode_t creation_mode) {
    int slot = 0;
    while (slot < CLEANUP_SLOTS && cleanup_slots[slot].claimed) ++slot;
    if (slot == CLEANUP_SLOTS) {
        errno = EMFILE;
        return -1;
    }
    CleanupSlot& record = cleanup_slots[slot];
    for (int attempt = 0; attempt < 100; ++attempt) {
        make_temporary_name(record.name);
        int fd = -1;
        int open_error = 0;
        {
            CleanupSignalsBlocked blocked;
            fd = openat(file.folder_fd, record.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode);
            open_error = errno;
            if (fd >= 0) {
                record.claimed = true;
                record.folder_fd.store(file.folder_fd, std::memory_order_release);
            }
        }
        if (fd >= 0) {
            file.slot = slot;
            file.temporary = record.name;
            return fd;
        }
        if (open_error != EEXIST) {
            errno = open_error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file the owner, group and mode of the file it is to
// replace, as far as the process may. A set-user-ID or set-group-ID bit is
// kept only along with the owner or group it belongs to.
int copy_owner_and_mode(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    struct stat now {};
    if (fstat(fd, &now) != 0) return errno;
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

bool fail_open(OutputFile& file, std::string& error, std::string message) {
    output_abandon(file);
    error = std::move(message);
    return false;
}

// Why an output of this kind is refused, or "" when it is not.
std::string refusal_for(mode_t mode) {
    const std::string accepted = "; the output can be a regular file, a FIFO, a character device or - for "
                                 "standard output";
    if (S_ISDIR(mode)) return " is a folder, not a file";
    if (S_ISBLK(mode)) return " is a block device" + accepted;
    if (S_ISSOCK(mode)) return " is a socket" + accepted;
    if (S_ISLNK(mode)) return " changed while its links were followed";
    return "";
}

// Gives the opened descriptor `fd` its stream, or closes it and says why not.
bool attach_stream(OutputFile& file, int fd, std::string& error) {
    file.stream = fdopen(fd, "wb");
    if (file.stream) return true;
    const int fdopen_error = errno;
    close(fd);
    return fail_open(file, error, write_failure(file, std::strerror(fdopen_error)));
}

// Opens `path` (in `folder_fd`) for writing as a stream, without creating,
// truncating or renaming anything.
bool open_in_place(OutputFile& file, int folder_fd, const std::string& path, int extra_flags, std::string& error) {
    const int fd = openat(folder_fd, path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | extra_flags);
    if (fd < 0) return fail_open(file, error, write_failure(file, std::strerror(errno)));
    if (file.folder_fd >= 0) close(file.folder_fd);
    file.folder_fd = -1;
    struct stat written {};
    struct stat standard_output {};
    file.shares_standard_output = fstat(fd, &written) == 0 && fstat(STDOUT_FILENO, &standard_output) == 0 &&
                                  written.st_dev == standard_output.st_dev && written.st_ino == standard_output.st_ino;
    return attach_stream(file, fd, error);
}

bool open_standard_output(OutputFile& file, std::string& error) {
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0) return fail_open(file, error, "standard output is closed");
    file.stream = stdout;
    file.shares_standard_output = true;
    return true;
}

}  // namespace

const char* const OUTPUT_HELP =
    "The output may be a new or existing regular file, a symbolic link (its\n"
    "target is replaced), a FIFO, a character device, a name of an open file such\n"
    "as /dev/stdout (these three are written to as they are), or - for standard\n"
    "output. A file is written under a temporary name in its folder and renamed\n"
    "into place only when complete: a failed or interrupted capture (Ctrl-C,\n"
    "SIGTERM, SIGHUP) leaves no partial file, and an earlier file as it was. A new\n"
    "file gets mode 0666 less the umask; a replaced one keeps its mode, and its\n"
    "owner where permitted. Write ./-name for a file named -name.";

bool output_open(OutputFile& file, const std::string& name, std::string& error) {
    file = OutputFile{};
    file.name = name;
    if (name == "-") return open_standard_output(file, error);
    if (name.empty()) return fail_open(file, error, "an empty name is not a file name");

    file.target = name;
    bool names_open_file = false;
    if (const int link_error = follow_links(file.target, names_open_file); link_error != 0)
        return fail_open(file, error, write_failure(file, std::strerror(link_error)));
    if (names_open_file) {
        // Written to in place, as standard output is; appending keeps what
        // the file's opener wrote before (a shell's >> as much as its >).
        struct stat opened {};
        if (stat(name.c_str(), &opened) != 0) return fail_open(file, error, write_failure(file, std::strerror(errno)));
        if (const std::string refusal = refusal_for(opened.st_mode); !refusal.empty())
            return fail_open(file, error, quoted(name) + refusal);
        return open_in_place(file, AT_FDCWD, name, S_ISREG(opened.st_mode) ? O_APPEND : 0, error);
    }
    if (file.target.back() == '/') return fail_open(file, error, quoted(name) + " is not a file name");

    const std::string folder = folder_of(file.target);
    const std::string base = base_of(file.target);
    file.folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.folder_fd < 0) {
        const int open_error = errno;
        if (open_error == ENOENT) return fail_open(file, error, "the folder " + quoted(folder) + " does not exist");
        if (open_error == ENOTDIR) return fail_open(file, error, quoted(folder) + " is not a folder");
        return fail_open(file, error, "cannot reach the folder " + quoted(folder) + ": " + std::strerror(open_error));
    }

    struct stat existing {};
    bool replacing = false;
    if (fstatat(file.folder_fd, base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const std::string refusal = refusal_for(existing.st_mode); !refusal.empty())
            return fail_open(file, error, quoted(name) + refusal);
        // Its reader or driver takes the bytes; nothing may be renamed over it.
        if (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode))
            return open_in_place(file, file.folder_fd, base, 0, error);
        replacing = true;
    } else if (errno != ENOENT) {
        return fail_open(file, error, write_failure(file, std::strerror(errno)));
    }

    const int fd = create_temporary(file, replacing ? 0600 : 0666);
    if (fd < 0) {
        return fail_open(file, error, "cannot write in the folder " + quoted(folder) + ": " + std::strerror(errno));
    }
    if (replacing) {
        if (const int mode_error = copy_owner_and_mode(fd, existing); mode_error != 0) {
            close(fd);
            return fail_open(file, error,
                             "cannot give the new " + quoted(name) + " the mode of the old one: " +
                                 std::strerror(mode_error));
        }
    }
    return attach_stream(file, fd, error);
}

bool output_write_behind(OutputFile& file, std::string& error) {
    if (std::fflush(file.stream) != 0) {
        error = write_failure(file, std::strerror(errno));
        return false;
    }
    if (file.slot < 0) return true;  // a stream: its reader takes the bytes as they come
    const int fd = fileno(file.stream);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    // Starting to store the bytes spreads the writing over the run; a
    // failure shows in the syncs below.
    if (end > file.handed_over) sync_file_range(fd, file.handed_over, end - file.handed_over, SYNC_FILE_RANGE_WRITE);
    file.handed_over = end;
    // The sync at the commit also writes out where the file's blocks are,
    // which for tens of megabytes takes long: done a few megabytes at a
    // time here, it leaves the commit almost nothing.
    constexpr off_t DURABLE_STEP = 4 << 20;
    if (end - file.made_durable >= DURABLE_STEP) {
        if (fdatasync(fd) != 0) {
            error = write_failure(file, std::strerror(errno));
            return false;
        }
        file.made_durable = end;
    }
    return true;
}

bool output_commit(OutputFile& file, std::string& error) {
    // Each call's errno is taken at once: a later call may change it.
    int failure = std::ferror(file.stream) ? EIO : 0;
    if (std::fflush(file.stream) != 0 && failure == 0) failure = errno;
    if (file.stream == stdout) {
        file.stream = nullptr;
    } else {
        if (file.slot >= 0 && failure == 0 && fsync(fileno(file.stream)) != 0) failure = errno;
        if (std::fclose(file.stream) != 0 && failure == 0) failure = errno;
        file.stream = nullptr;
    }
    if (failure == 0 && file.slot >= 0) {
        const std::string base = base_of(file.target);
        CleanupSignalsBlocked blocked;
        if (renameat(file.folder_fd, file.temporary.c_str(), file.folder_fd, base.c_str()) == 0) {
            release_slot(file);
            file.temporary.clear();
        } else {
            failure = errno;
        }
    }
    if (failure != 0) {
        error = write_failure(file, std::strerror(failure));
        output_abandon(file);
        return false;
    }
    output_abandon(file);  // nothing is left to remove; closes the folder
    return true;
}

void output_abandon(OutputFile& file) {
    if (file.stream && file.stream != stdout) std::fclose(file.stream);
    file.stream = nullptr;
    if (file.slot >= 0) {
        unlinkat(file.folder_fd, file.temporary.c_str(), 0);
        release_slot(file);
    }
    file.temporary.clear();
    if (file.folder_fd >= 0) close(file.folder_fd);
    file.folder_fd = -1;
}

void install_interrupt_cleanup() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    for (int signal_number : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = SA_RESTART;
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace capture
