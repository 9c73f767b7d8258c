// The rules every intro-capture command follows alike, each rule tried on
// every command: what it refuses and in which words, before it draws or
// renders anything; names shown escaped; and how it ends when the reader of
// its output goes away.
#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/capture/capture_process.h"

namespace {

using namespace capture_test;

// Each command's arguments around its output, OUT; stems takes the folder
// DIR and writes DIR/voice1.wav among others.
struct CommandLine {
    const char* name;
    std::vector<std::string> before;  // what comes before OUT
    std::vector<std::string> after;   // and after it
};

const CommandLine COMMAND_LINES[] = {
    {"audio", {"audio"}, {}},
    {"stems", {"stems"}, {}},
    {"frame", {"frame", "1000"}, {}},
    {"video", {"video"}, {"--format", "mkv", "--to", "5", "--size", "64x36"}},
    // Its output is refused before any part is looked at.
    {"join", {"join"}, {"no-such-parts", "--format", "mkv"}},
    {"sheet", {"sheet"}, {}},
    {"song-picture", {"song-picture"}, {}},
    {"shader", {"shader"}, {}},
};

bool is_stems(const CommandLine& command) {
    return std::string(command.name) == "stems";
}

std::vector<std::string> arguments(const CommandLine& command, const std::string& out) {
    std::vector<std::string> args = command.before;
    args.push_back(out);
    args.insert(args.end(), command.after.begin(), command.after.end());
    return args;
}

const fs::perms OPEN_TO_ALL = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;

class CaptureRules : public ScratchTest {
protected:
    CaptureRules() : ScratchTest("capture-rules-test") {}
    void SetUp() override {
        ScratchTest::SetUp();
        // Open to the ordinary user the refusals run as.
        if (!root.empty()) fs::permissions(root, fs::perms::all, fs::perm_options::add);
    }
    void TearDown() override {
        remove_scratch(reachable);
        ScratchTest::TearDown();
    }

    // The build tree may lie in a folder closed to other users (the
    // superuser's home, say): what runs as nobody runs a copy of
    // intro-capture, on targets beside it, in a folder every user reaches.
    void make_reachable() {
        std::string pattern = (fs::temp_directory_path() / "capture-rules-reachable-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no folder in " << fs::temp_directory_path();
        reachable = pattern;
        fs::permissions(reachable, OPEN_TO_ALL);
        fs::copy_file(INTRO_CAPTURE_PATH, reachable / "intro-capture");
        fs::permissions(reachable / "intro-capture", OPEN_TO_ALL);
    }

    fs::path reachable;
};

// The refusals, each for every command, with the same words, before
// anything is drawn or rendered: with no GL to be had, a command that went
// on to draw would say so; on a terminal, one that went on to render the
// song would show its progress; and song-picture, which renders the song
// before anything shows, would take seconds.
TEST_F(CaptureRules, EveryCommandRefusesTheSameTargetsInTheSameWordsBeforeItStarts) {
    const bool superuser = geteuid() == 0;
    // The refusals that only an ordinary user meets: the superuser runs
    // them as nobody.
    const int ordinary = superuser ? NOBODY : -1;
    if (superuser) {
        ASSERT_NO_FATAL_FAILURE(make_reachable());
    }
    struct Rule {
        const char* what;
        // Sets the scene in `at` for the output named `target` (the file the
        // command would write: OUT, or DIR/voice1.wav), returns OUT or DIR.
        std::function<std::string(const fs::path& at, bool stems)> prepare;
        int user;
        int status;
        std::string message;  // with TARGET and FOLDER standing for the target and its folder
        bool needs_superuser;
    };
    const Rule rules[] = {
        {"a read-only target",
         [](const fs::path& at, bool stems) {
             std::ofstream(at / "out") << "earlier";
             fs::permissions(at / "out", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             if (stems) fs::rename(at / "out", at / "voice1.wav");
             return at.string() + (stems ? "" : "/out");
         },
         ordinary, 1, "cannot replace 'TARGET': you may not write to it (Permission denied)", false},
        {"another user's file in a sticky folder",
         [](const fs::path& at, bool stems) {
             // Anyone may write to it; only its owner may replace it.
             fs::permissions(at, fs::perms::all | fs::perms::sticky_bit);
             const fs::path out = at / (stems ? "voice1.wav" : "out");
             std::ofstream(out) << "earlier";
             fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
             return stems ? at.string() : out.string();
         },
         ordinary, 1,
         "cannot replace 'TARGET': it is another user's, in a sticky folder where only its owner may replace it "
         "(Operation not permitted)",
         true},
        {"a folder the user may not write in",
         [](const fs::path& at, bool stems) {
             fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
             return at.string() + (stems ? "" : "/out");
         },
         ordinary, 1, "cannot write in the folder 'FOLDER': Permission denied", false},
        {"a folder that does not exist, its name escaped",
         [](const fs::path& at, bool stems) {
             return at.string() + "/no\x1b[2Jsuch" + (stems ? "" : "/out");
         },
         -1, 1, "the folder 'FOLDER' does not exist", false},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.what);
        if (rule.needs_superuser && !superuser) {
            std::printf("SKIPPED: the row '%s': only the superuser can make a file of another user's\n", rule.what);
            continue;
        }
        for (const CommandLine& command : COMMAND_LINES) {
            SCOPED_TRACE(command.name);
            const fs::path place = rule.user >= 0 ? reachable : root;
            const fs::path at = place / (std::string(rule.what).substr(0, 12) + "-" + command.name);
            fs::create_directory(at);
            fs::permissions(at, fs::perms::all, fs::perm_options::add);
            const bool stems = is_stems(command);
            const std::string out = rule.prepare(at, stems);
            const std::vector<std::string> before = sorted_names_under(at);
            Launch launch;
            launch.user = rule.user;
            if (rule.user >= 0) launch.program = reachable / "intro-capture";
            launch.errors = Stream::terminal;
            launch.environment = {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent"};
            const Finished run = run_capture(arguments(command, out), logs, launch);

            // The message names what the command would have written, and
            // its folder, escaped.
            const std::string target = stems ? out + "/voice1.wav" : out;
            std::string message = rule.message;
            for (const auto& [word, meaning] : {std::pair<std::string, std::string>{"TARGET", target},
                                                {"FOLDER", fs::path(target).parent_path().string()}}) {
                const auto place = message.find(word);
                if (place != std::string::npos) message.replace(place, word.size(), meaning);
            }
            for (auto escape = message.find('\x1b'); escape != std::string::npos; escape = message.find('\x1b'))
                message.replace(escape, 1, "\\x1b");
            EXPECT_EQ(run.status, rule.status) << run.terminal;
            EXPECT_EQ(run.terminal, "intro-capture " + std::string(command.name) + ": " + message + "\n");
            EXPECT_EQ(run.out, "");
            if (std::string(command.name) == "song-picture") {
                EXPECT_LT(run.seconds, 5) << "refused before the song is rendered";
            }
            fs::permissions(at, fs::perms::owner_all, fs::perm_options::add);
            EXPECT_EQ(sorted_names_under(at), before) << "nothing is added";
        }
    }
}

// What standard output may not be, for every command that writes to it.
TEST_F(CaptureRules, StandardOutputThatIsATerminalOrClosedIsRefusedAlike) {
    struct Rule {
        const char* what;
        const char* out;
        Stream output;
        std::string message;
    };
    const Rule rules[] = {
        {"- on a terminal", "-", Stream::terminal,
         "standard output is a terminal: redirect it to a file or a pipe, or name a file instead of -"},
        {"- closed", "-", Stream::closed, "standard output is closed"},
        {"/dev/stdout closed", "/dev/stdout", Stream::closed, "standard output is closed"},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.what);
        for (const CommandLine& command : COMMAND_LINES) {
            if (is_stems(command)) continue;  // its output is a folder
            SCOPED_TRACE(command.name);
            Launch launch;
            launch.output = rule.output;
            launch.working = fresh_folder(std::string("terminal-") + command.name);
            const Finished run = run_capture(arguments(command, rule.out), logs, launch);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "intro-capture " + std::string(command.name) + ": " + rule.message + "\n");
            EXPECT_EQ(run.terminal, "") << "no bytes reach the terminal";
            EXPECT_TRUE(fs::is_empty(launch.working));
        }
    }
}

// An empty name is a wrong command line, for every command.
TEST_F(CaptureRules, AnEmptyNameIsAWrongCommandLineForEveryCommand) {
    for (const CommandLine& command : COMMAND_LINES) {
        SCOPED_TRACE(command.name);
        const Finished run = run_capture(arguments(command, ""), logs);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(is_stems(command) ? "an empty name is not a folder name"
                                                 : "an empty name is not a file name"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("usage: intro-capture " + std::string(command.name)), std::string::npos) << run.err;
    }
}

// `intro-capture COMMAND - | head -c 100`: when the reader has had enough
// and goes away, every command ends by SIGPIPE (141 in a shell) without a
// word, as other Unix tools do.
TEST_F(CaptureRules, EveryCommandEndsSilentlyBySigpipeWhenItsReaderGoesAway) {
    for (const CommandLine& command : COMMAND_LINES) {
        if (is_stems(command)) continue;  // its output is a folder
        // shader writes a few kilobytes, which the pipe takes whole before
        // the reader goes away.
        if (std::string(command.name) == "shader") continue;
        // join copies the encoder's output to a stream through video's own
        // copy, tried here by video; it would need parts to join first.
        if (std::string(command.name) == "join") continue;
        SCOPED_TRACE(command.name);
        Launch launch;
        launch.output = Stream::pipe;
        launch.working = fresh_folder(std::string("pipe-") + command.name);
        const Started started = start_capture(arguments(command, "-"), logs, launch);
        ASSERT_GE(started.output_pipe, 0);
        // Read 100 bytes, as head -c 100 does, then go away.
        std::string head;
        while (head.size() < 100) {
            pollfd readable{started.output_pipe, POLLIN, 0};
            if (poll(&readable, 1, 120000) != 1) break;
            char buffer[100];
            const ssize_t got = read(started.output_pipe, buffer, 100 - head.size());
            if (got <= 0) break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        close(started.output_pipe);
        EXPECT_EQ(head.size(), 100u);
        const int status = wait_for_end(started.pid, std::chrono::seconds(120));
        EXPECT_EQ(shell_status(status), 128 + SIGPIPE);
        EXPECT_EQ(read_file(started.err), "") << "without a word";
        EXPECT_TRUE(fs::is_empty(launch.working));
    }
}

}  // namespace
