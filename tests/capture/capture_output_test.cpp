// Where intro-capture's outputs go, run as a user runs it: every kind of
// target, modes and owners, long and odd names, failures reported with
// their reason, and interrupts at each stage. The targets are written by
// `frame` at a tiny size, which is quick; what they check holds for every
// command, since all write through the same output code.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>

#include "tests/capture/capture_process.h"

namespace {

using namespace capture_test;
using std::chrono::seconds;

// Holds no folder of its own. The tests make a fresh one per table row, so that what one row
// leaves cannot be mistaken for the work of the next.
class CaptureOutput : public ScratchTest {
protected:
    CaptureOutput() : ScratchTest("capture-output-test") {}
};

// Every name under `folder`, links not followed: what a capture left there.
std::set<std::string> names_under(const fs::path& folder) {
    const std::vector<std::string> names = sorted_names_under(folder);
    // A set lets a test add the one name it expects and compare, without caring where that name
    // sorts.
    return {names.begin(), names.end()};
}

// Links are followed, so for a link this is the mode of its target. The mask keeps the permission
// bits with set-user-ID, set-group-ID and sticky, and drops the file type. If stat fails, the test
// is marked as failed and the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

const std::vector<std::string> TINY_FRAME = {"frame", "1000", "--size", "8x6"};

// Works on a copy, so the shared list stays as it is. The output name comes last, after the size
// option.
std::vector<std::string> tiny_frame_to(const std::string& out) {
    std::vector<std::string> args = TINY_FRAME;
    args.push_back(out);
    return args;
}

TEST_F(CaptureOutput, EveryKindOfTargetGetsTheImageOrAClearRefusal) {
    const fs::path reference_folder = fresh_folder("reference");
    // This ordinary run supplies the bytes that the later rows compare with, which requires that
    // the same moment and size give the same file each time.
    const Finished made = run_capture(tiny_frame_to((reference_folder / "scene.png").string()), logs);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string image = read_file(reference_folder / "scene.png");
    // An empty reference would let a target that received nothing pass as correct.
    ASSERT_FALSE(image.empty());
    const bool root_user = geteuid() == 0;

    // The devices stay outside the rows' folders, so they do not appear in the listings taken
    // there.
    const fs::path devices = fresh_folder("devices");
    const fs::path null_device = memory_device("null", devices);
    const fs::path full_device = memory_device("full", devices);

    // State a row's preparation hands to its check.
    std::string fifo_bytes;
    std::thread fifo_reader;
    int fifo_fd = -1;
    // Set by the test's thread and read by the FIFO's reader thread, hence atomic. The collected
    // bytes need no lock, because they are read only after that thread has been joined.
    std::atomic<bool> capture_ended{false};
    int socket_fd = -1;

    // A row runs in a fixed order: prepare sets the scene and returns the output name, the capture
    // runs, then check looks at the result. The lambdas hold references to the variables above,
    // which therefore have to outlive the loop.
    struct Case {
        const char* what;
        std::function<std::string(const fs::path& at)> prepare;  // sets the scene, returns OUT
        int status;
        const char* message;  // expected on standard error
        const char* creates;  // what the run adds under the row's folder, or ""
        std::function<void(const fs::path& at, const Finished& run)> check;
    };
    // 251 letters and the four of .png make 255 bytes. A temporary name made by adding to this one
    // would be too long, so this row also tests how the temporary file is named.
    const std::string long_name = std::string(251, 'n') + ".png";
    const Case cases[] = {
        {"a new file gets 0666 less the umask",
         [](const fs::path& at) { return (at / "scene.png").string(); }, 0, "wrote", "scene.png",
         [&](const fs::path& at, const Finished&) {
             EXPECT_EQ(read_file(at / "scene.png"), image);
             // The loop starts each capture with umask 027, and 0666 with those bits cleared is
             // 0640.
             EXPECT_EQ(mode_of(at / "scene.png"), 0640u);
         }},
        {"a replaced file keeps its mode, and its owner where permitted",
         [&](const fs::path& at) {
             // The stream is a temporary object, so the file is written and closed by the end of
             // this statement, before its mode is changed.
             std::ofstream(at / "scene.png") << "earlier";
             // 0604 is neither the 0640 of a new file nor what the umask would leave of it, 0600,
             // so only a mode carried over on purpose passes.
             chmod((at / "scene.png").c_str(), 0604);
             if (root_user) {
                 // Giving a file to another owner needs the superuser, so an ordinary user's run
                 // skips this and the matching check.
                 EXPECT_EQ(chown((at / "scene.png").c_str(), 65534, 65534), 0);
             }
             return (at / "scene.png").string();
         },
         0, "wrote", "",
         [&](const fs::path& at, const Finished&) {
             EXPECT_EQ(read_file(at / "scene.png"), image);
             EXPECT_EQ(mode_of(at / "scene.png"), 0604u);
             struct stat info {};
             ASSERT_EQ(stat((at / "scene.png").c_str(), &info), 0);
             if (root_user) {
                 EXPECT_EQ(info.st_uid, 65534u);
                 EXPECT_EQ(info.st_gid, 65534u);
             }
         }},
        {"a link is followed into another folder and stays a link",
         [](const fs::path& at) {
             fs::create_directory(at / "elsewhere");
             std::ofstream(at / "elsewhere" / "real.png") << "earlier";
             // The link's text is relative and resolves from the link's own folder. The check
             // wants that text unchanged and the new bytes in the file it points to.
             fs::create_symlink("elsewhere/real.png", at / "link.png");
             return (at / "link.png").string();
         },
         0, "wrote", "",
         [&](const fs::path& at, const Finished&) {
             ASSERT_TRUE(fs::is_symlink(at / "link.png"));
             EXPECT_EQ(fs::read_symlink(at / "link.png"), "elsewhere/real.png");
             EXPECT_EQ(read_file(at / "elsewhere" / "real.png"), image);
         }},
        {"a dangling link gets its target made",
         [](const fs::path& at) {
             // Nothing named made.png exists yet. The capture has to create it where the link
             // points, not put a file in place of the link.
             fs::create_symlink("made.png", at / "link.png");
             return (at / "link.png").string();
         },
         0, "wrote", "made.png",
         [&](const fs::path& at, const Finished&) {
             EXPECT_TRUE(fs::is_symlink(at / "link.png"));
             EXPECT_EQ(read_file(at / "made.png"), image);
         }},
        {"a FIFO's reader gets the bytes",
         [&](const fs::path& at) {
             EXPECT_EQ(mkfifo((at / "pipe").c_str(), 0644), 0);
             // Opened without waiting for a writer, and read until the
             // capture has ended, so that a capture that never writes to
             // the FIFO cannot leave the test waiting.
             fifo_fd = open((at / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
             EXPECT_GE(fifo_fd, 0);
             fifo_reader = std::thread([&] {
                 char buffer[4096];
                 for (bool last = false; !last;) {
                     // The flag is read before the pipe is drained, not after. When it is seen
                     // set, the capture has already ended, and the drain that follows still
                     // collects the last bytes it wrote.
                     last = capture_ended.load();
                     ssize_t got = 0;
                     while ((got = read(fifo_fd, buffer, sizeof buffer)) > 0) fifo_bytes.append(buffer, got);
                     // The inner loop stops both when no writer has the FIFO open and when a
                     // writer has sent nothing new. Neither means the end, so the thread pauses
                     // briefly and tries again.
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 }
             });
             return (at / "pipe").string();
         },
         0, "wrote", "",
         [&](const fs::path& at, const Finished&) {
             // The order matters: the flag lets the thread finish, the join waits for its last
             // drain, and only then may the descriptor be closed and the bytes compared.
             capture_ended = true;
             fifo_reader.join();
             close(fifo_fd);
             EXPECT_EQ(fifo_bytes, image);
             EXPECT_TRUE(fs::is_fifo(at / "pipe"));
         }},
        {"a character device takes the bytes and stays a device",
         [&](const fs::path&) { return null_device.string(); }, 0, "wrote", "",
         [&](const fs::path&, const Finished&) { EXPECT_TRUE(fs::is_character_file(null_device)); }},
        {"a full device is reported once, with the reason",
         [&](const fs::path&) { return full_device.string(); }, 1,
         "No space left on device\n", "",
         [&](const fs::path&, const Finished& run) {
             // The whole error text is compared, not searched, so a second report of the same
             // failure, or a line from the image library, would be noticed.
             EXPECT_EQ(run.err, "intro-capture frame: cannot write '" + full_device.string() +
                                    "': No space left on device\n")
                 << "one line, with the reason";
             EXPECT_TRUE(fs::is_character_file(full_device));
         }},
        {"- is standard output", [](const fs::path&) { return std::string("-"); }, 0, "wrote standard output", "",
         [&](const fs::path&, const Finished& run) { EXPECT_EQ(run.out, image); }},
        {"/dev/stdout is the open standard output, written in place",
         [](const fs::path&) { return std::string("/dev/stdout"); }, 0, "wrote '/dev/stdout'", "",
         [&](const fs::path&, const Finished& run) { EXPECT_EQ(run.out, image); }},
        {"a folder is refused",
         [](const fs::path& at) {
             fs::create_directory(at / "folder");
             return (at / "folder").string();
         },
         1, "is a folder, not a file", "", nullptr},
        {"a socket is refused",
         [&](const fs::path& at) {
             // Binding creates the socket's name in the folder. The descriptor stays open during
             // the capture and is closed by the row's check.
             socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (at / "socket").string();
             // The copy adds no terminating zero. The address starts out zeroed and one byte is
             // held back, so the path is terminated all the same.
             path.copy(address.sun_path, sizeof address.sun_path - 1);
             EXPECT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             return path;
         },
         1, "is a socket", "", [&](const fs::path&, const Finished&) { close(socket_fd); }},
        {"a name of 255 bytes, the longest there is", [&](const fs::path& at) { return (at / long_name).string(); },
         0, "wrote", long_name.c_str(),
         [&](const fs::path& at, const Finished&) { EXPECT_EQ(read_file(at / long_name), image); }},
        {"a name of 256 bytes is too long", [&](const fs::path& at) { return (at / ("n" + long_name)).string(); }, 1,
         "File name too long", "", nullptr},
        {"./-name is a file named -name", [](const fs::path&) { return std::string("./-name.png"); }, 0, "wrote",
         "-name.png", [&](const fs::path& at, const Finished&) { EXPECT_EQ(read_file(at / "-name.png"), image); }},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = fresh_folder("row" + std::to_string(row++));
        const std::string out = c.prepare(at);
        // Listed after the preparation and before the run, so files the row made itself count as
        // expected and only the capture's additions stand out.
        std::set<std::string> expected = names_under(at);
        // An empty string means the run should add no name, either because it fails or because the
        // target exists already.
        if (c.creates[0] != '\0') expected.insert(c.creates);

        Launch launch;
        launch.umask_bits = 027;
        // The row whose output is ./-name.png depends on this, as its path is relative to the
        // row's folder.
        launch.working = at;
        const Finished run = run_capture(tiny_frame_to(out), logs, launch);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Both streams are searched together, since the notice cannot share standard output with
        // an image written there.
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.err.find("libpng"), std::string::npos) << run.err;
        // An empty function counts as false, so rows with nothing more to look at leave it null.
        // The check comes before the final listing and releases what the row opened.
        if (c.check) c.check(at, run);
        EXPECT_EQ(names_under(at), expected) << "nothing else is added, and no temporary file is left";
    }
}

// How far a capture has come when it is interrupted.
enum class Moment {
    temporary_made,     // its temporary file exists: it is rendering
    temporary_written,  // its temporary file has bytes: it is encoding and writing
    stream_blocked,     // its reader has had some bytes and stopped reading
};

TEST_F(CaptureOutput, AnInterruptEndsTheCaptureByItsSignalAndLeavesTheEarlierFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the output file follows
        int signal_number;
        Moment moment;
    };
    // The moments fit the commands: the song and the scene are caught once a temporary file
    // exists, while a 4096x4096 picture has enough to encode and write that it can be caught with
    // bytes in its file.
    const Case cases[] = {
        {"Ctrl-C while the song renders", {"audio"}, SIGINT, Moment::temporary_made},
        {"hang-up while the song renders", {"audio"}, SIGHUP, Moment::temporary_made},
        {"SIGTERM while the scene is drawn", {"frame", "1000"}, SIGTERM, Moment::temporary_made},
        {"Ctrl-C while a large frame is encoded and written",
         {"frame", "1000", "--size", "4096x4096"},
         SIGINT,
         Moment::temporary_written},
        {"SIGTERM while the song waits for a stopped reader", {"audio"}, SIGTERM, Moment::stream_blocked},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = fresh_folder("row" + std::to_string(row++));
        const fs::path out = at / "out";
        int reader = -1;
        if (c.moment == Moment::stream_blocked) {
            ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
            // Opened before the capture starts, so the writer finds a reader waiting. Without
            // O_NONBLOCK this open would itself wait for a writer and the test would hang.
            reader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        } else {
            std::ofstream(out) << "earlier";
        }
        std::vector<std::string> args = c.args;
        args.push_back(out.string());
        // Returns while the capture is still running, which leaves the test free to watch it and
        // choose when to send the signal.
        const Started started = start_capture(args, logs);

        // Wait, with a generous limit, until the capture has come that far.
        const auto deadline = std::chrono::steady_clock::now() + seconds(120);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < deadline) {
            if (c.moment == Moment::stream_blocked) {
                // Waits at most 10 milliseconds a turn, so the deadline is still looked at
                // regularly when no bytes come.
                pollfd readable{reader, POLLIN, 0};
                if (poll(&readable, 1, 10) == 1 && (readable.revents & POLLIN)) {
                    char some[1000];
                    // Up to 1000 bytes are taken and then no more. The pipe fills up behind them
                    // and the capture is left waiting in its write.
                    reached = read(reader, some, sizeof some) > 0;
                }
                // A FIFO is written in place, so there is no temporary file to look for.
                continue;
            }
            for (const auto& entry : fs::directory_iterator(at)) {
                std::error_code ignored;
                // The folder held only the output file at the start, so another name in it is the
                // capture's temporary file.
                if (entry.path() != out &&
                    (c.moment == Moment::temporary_made || fs::file_size(entry.path(), ignored) > 0)) {
                    reached = true;
                }
            }
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Does not stop the test, because the process must still be ended and waited for. What it
        // said on standard error helps to explain why it never came that far.
        EXPECT_TRUE(reached) << read_file(started.err);
        kill(started.pid, c.signal_number);
        const int status = wait_for_end(started.pid, seconds(30));
        // Closed only once the capture has ended. Closing sooner would break the pipe, and the
        // capture could then end from that instead of from the signal sent.
        if (reader >= 0) close(reader);

        // A death by signal is expected in the shell's form, 128 plus its number: 130 for SIGINT,
        // 129 for SIGHUP and 143 for SIGTERM. A capture that caught the signal and exited with an
        // ordinary code would not match.
        EXPECT_EQ(shell_status(status), 128 + c.signal_number) << "ended by that signal, promptly";
        // In the blocked case the output is a FIFO and has no earlier contents to compare.
        if (c.moment != Moment::stream_blocked) {
            EXPECT_EQ(read_file(out), "earlier");
        }
        // The output's name must survive and stand alone, whether it is the earlier file or the
        // FIFO.
        EXPECT_EQ(names_under(at), std::set<std::string>{"out"}) << "no temporary file is left";
    }
}

}  // namespace
