// intro-capture: offline captures of what the intro plays and shows. Here is
// the one command table: every command's name, usage, help and options, and
// what runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "render/render.h"
#include "synth/synth.h"
#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#ifdef INTRO_CAPTURE_PICTURES
#include "render/headless_scene.h"
#include "capture/video/video_capture.h"
#endif

namespace capture {
namespace {

// The commands that draw need a headless GL context and libpng, which the
// Windows build lacks: there they are listed, and marked not in this build.
#ifdef INTRO_CAPTURE_PICTURES
#define DRAWS(run) run
#else
// The argument vanishes when this form expands, so run_frame, run_video and the other functions
// that draw need be neither compiled nor linked in a build without pictures. The null that remains
// is what print_help tests to mark a command. Commands that don't draw, such as audio, stems and
// shader, name their function without the macro and so are there in both builds.
#define DRAWS(run) nullptr
#endif

// The helps below name these.
static_assert(render::SCENE_WIDTH == 1920 && render::SCENE_HEIGHT == 1080, "the helps name the default size");
// 7307936 frames / 44100 a second = 165.712834 s, which the texts below give as 165.71 or
// 165.712834. They are plain literals that nothing recomputes, so a song of another length stops
// the build here until the texts are changed with it. The rate is checked too because the helps of
// audio and video print 44100 as such.
static_assert(synth::SONG_FRAMES == 7307936 && synth::SAMPLE_RATE == 44100,
              "the helps name the song's length, 165.712834 s");

// Each entry is an option's name and the word that stands for its value. That word is shown when
// the value is left out: "--size needs a value (WIDTHxHEIGHT)". There is no form for an option
// without a value. This short list serves song-picture, which draws the song and not the scene,
// and so has no use for a shader, a shutter or supersampling.
constexpr Option SIZE_OPTION[] = {{"--size", "WIDTHxHEIGHT"}};
// The commands that draw the scene can draw a changed one, from a file.
constexpr Option FRAME_OPTIONS[] = {{"--size", "WIDTHxHEIGHT"}, {"--supersample", "N"}, {"--motion-blur", "N"},
                                    {"--fps", "N"},          {"--shutter", "DEGREES"}, {SHADER_OPTION, "FILE"}};
// The list only says which names video accepts. It can't say that --part and --frames exclude each
// other, as the usage line shows, nor what range a value has. No help text is made from it either,
// so a new option also needs its words in the usage and details of the table. One that changes how
// frames are drawn or encoded belongs in CANARY_OPTIONS as well, or a farm could not pass its
// parts' options to canary unchanged.
constexpr Option VIDEO_OPTIONS[] = {
    {"--fps", "N"},         {"--size", "WIDTHxHEIGHT"}, {"--supersample", "N"},     {"--motion-blur", "N"},
    {"--shutter", "DEGREES"}, {"--codec", "h264|ffv1"}, {"--crf", "Q"},             {"--chroma", "420|444"},
    {"--depth", "8|10"},    {"--from", "SECONDS"},      {"--to", "SECONDS"},        {"--format", "mp4|mkv"},
    {"--part", "K/N"},      {"--frames", "A-B"},        {SHADER_OPTION, "FILE"},
};
constexpr Option JOIN_OPTIONS[] = {
    {"--format", "mp4|mkv"}, {"--codec", "h264|ffv1"}, {"--crf", "Q"}, {"--chroma", "420|444"}, {"--depth", "8|10"}};
// canary takes every option of video that says how the frames are drawn
// and kept, so that a farm asks with the very options of its parts.
constexpr Option CANARY_OPTIONS[] = {
    {"--fps", "N"},         {"--size", "WIDTHxHEIGHT"}, {"--supersample", "N"}, {"--motion-blur", "N"},
    {"--shutter", "DEGREES"}, {"--codec", "h264|ffv1"}, {"--crf", "Q"},         {"--chroma", "420|444"},
    {"--depth", "8|10"},    {"--from", "SECONDS"},      {"--to", "SECONDS"},    {SHADER_OPTION, "FILE"},
};
// A sheet shows single moments spread over the song, not frames that follow each other at a rate,
// so it has no --fps, --shutter or --motion-blur. --count is its own option and sets how far apart
// those moments are.
constexpr Option SHEET_OPTIONS[] = {
    {"--count", "N"}, {"--size", "WIDTHxHEIGHT"}, {"--supersample", "N"}, {SHADER_OPTION, "FILE"}};

// What frame, video and sheet say of the size and of supersampling; the
// video's help names its quality's bounds and default.
#ifdef INTRO_CAPTURE_PICTURES
static_assert(render::MAX_SUPERSAMPLE == 4 && DEFAULT_CRF == 20 && MAX_CRF == 51,
              "the helps name the supersampling's and the quality's bounds");
// These numbers appear in the helps as "1 to 64", "default 180" and "the scene at 60 s" (60000
// ms). The check stands under the same macro as the includes of the drawing headers, so only a
// build with pictures makes it: changing one of the constants shows up there and not in a build
// without them.
static_assert(MAX_MOTION_BLUR == 64 && DEFAULT_SHUTTER_DEGREES == 180 && CANARY_MILLISECONDS == 60000,
              "the helps name the motion blur's bounds, the shutter and the canary's moment");
#endif
// A macro and not a constant, because the compiler joins string literals only when they stand side
// by side, and the details of frame, video and sheet place this text between their own paragraphs.
// It ends without a line break, so each user adds the one it needs. An example of the rule it
// states: at 2560x1080 the window's picture is 1920 pixels wide in the middle, with 320 more
// columns of scene on either side. --supersample 4 means 16 samples a pixel.
#define WHOLE_PICTURE_HELP                                                              \
    "Every size shows the whole picture of the intro's 1920x1080 window, scaled:\n"     \
    "at 1920x1080 the very pixels of the window. A size of another shape than\n"         \
    "16:9 shows that picture whole, centred, and the scene goes on beyond it at\n"       \
    "the sides (wider) or above and below (taller): nothing is stretched, there\n"      \
    "are no bars. Sizes beyond what the GL driver draws are refused with its limit.\n"  \
    "--supersample N takes N x N samples of every pixel, spread evenly over it,\n"      \
    "and averages them as light: smoother edges and fine detail, N x N times the\n"     \
    "drawing time (1 to 4, default 1)."
// The limits quoted come from the frame time, the shutter and the 1 ms clock. At 60 fps a frame
// lasts 16.67 ms and 180 of 360 degrees is 8.33 ms: 8 sub-frames lie 1.04 ms apart, while 9 would
// lie 0.93 ms apart, too close. At 24 fps half of 41.67 ms is 20.83 ms, hence 20. The text ends in
// a full stop with no line break because frame's details carry on with a sentence on the same
// line.
#define MOTION_BLUR_HELP                                                                \
    "--motion-blur N makes each frame the average, as light, of N sub-frames spread\n"  \
    "over the time a camera's shutter is open: sub-frame i shows the frame's time\n"    \
    "plus i x shutter / N, the shutter opening at the frame's time and staying open\n"  \
    "--shutter degrees of the 360 a frame lasts (default 180: half of it). The\n"       \
    "scene's clock counts whole milliseconds, so sub-frames must be one apart at\n"     \
    "least: at 60 fps a 180 degree shutter is open 8.3 ms and takes up to 8, at\n"      \
    "24 fps up to 20 (1 to 64, default 1: no blur). N times the drawing time."

// Each row gives, in this order, the name, the usage, the summary, the details, the text on how
// outputs are written, the options and the function to run. Details that aren't needed are "" and
// not null, since print_command_help reads their first character. canary has null for the output
// text because it prints its lines and writes no file. The table is const but not constexpr:
// OUTPUT_HELP and OUTPUT_SET_HELP are only declared in the header, so their values are not
// constant expressions here.
const Command COMMANDS[] = {
    {
        "audio",
        "audio OUT.wav",
        "Renders the whole song (165.71 s) and writes it as a WAVE file: 32-bit IEEE\n"
        "float, 2 channels, 44100 Hz, exactly as the intro plays it.",
        "",
        OUTPUT_HELP,
        {},
        run_audio,
    },
    {
        "stems",
        "stems DIR",
        "Writes the song's seven voices into the folder DIR, voice1.wav to voice7.wav:\n"
        "each is the song with only that voice reaching the master section, whose\n"
        "reverberation and final clamp apply as usual. WAVE files as 'audio' writes.",
        "The voices are numbered from 1 here: voiceN.wav holds the voice that the\n"
        "song's tables number N-1. Every voice runs exactly as in the song, so where\n"
        "only one voice sounds its stem is the song, bit for bit, and the others are\n"
        "silent: in the first 14.1 s (128 ticks) that is voice2.wav.\n"
        "\n"
        "DIR must be an existing folder; it is never - (standard output).",
        OUTPUT_SET_HELP,
        {},
        run_stems,
    },
    {
        "frame",
        "frame MM OUT.png [--size WIDTHxHEIGHT] [--supersample N] [--motion-blur N [--fps N] [--shutter DEGREES]] "
        "[--shader FILE]",
        "Draws the scene at MM milliseconds and writes it as a PNG file (8-bit RGBA).\n"
        "Needs no display.",
        "MM is a whole number of milliseconds, negative too. The size defaults to\n"
        "1920x1080, each side from 1 to 8192.\n"
        "\n"
        "  --shader FILE   the scene's fragment shader from FILE instead of the\n"
        "                  built-in one\n"
        "\n" WHOLE_PICTURE_HELP "\n"
        "\n" MOTION_BLUR_HELP " The frame is the one a video at --fps N (default 60)\n"
        "shows at MM.",
        OUTPUT_HELP,
        FRAME_OPTIONS,
        DRAWS(run_frame),
    },
    {
        "video",
        "video OUT.mp4|OUT.mkv|PART.nut [--fps N] [--size WIDTHxHEIGHT] [--supersample N] [--motion-blur N] "
        "[--shutter DEGREES] [--codec h264|ffv1] [--crf Q] [--chroma 420|444] [--depth 8|10] [--from S] [--to S] "
        "[--format mp4|mkv] [--part K/N | --frames A-B] [--shader FILE]",
        "Draws the scene frame by frame and writes it with the song as a video:\n"
        ".mp4 is H.264 and AAC, .mkv is H.264 (or FFV1, lossless) and FLAC; or a\n"
        "part of a video, to be joined with the others. Needs no display, and the\n"
        "programs ffmpeg and ffprobe.",
        "Frame k shows the scene at round(from x 1000 + k x 1000 / fps) milliseconds;\n"
        "the sound is the intro's own samples from sample round(from x 44100) on, for\n"
        "as long as the frames last, so picture and sound stay within a frame of each\n"
        "other over any length.\n"
        "\n"
        "  --fps N             frames per second, 1 to 240 (default 60)\n"
        "  --size WxH          each side even, 2 to 8192 (default 1920x1080); 3840x2160\n"
        "                      for 4K\n"
        "  --supersample N     N x N samples a pixel, 1 to 4 (default 1)\n"
        "  --motion-blur N     N sub-frames a frame, averaged (below; default 1)\n"
        "  --shutter DEGREES   how long the shutter is open, 1 to 360 (default 180)\n"
        "  --codec h264|ffv1   H.264 (default) at a constant quality, or FFV1:\n"
        "                      lossless RGBA in .mkv, every frame a key frame and\n"
        "                      every slice checked, for keeping and for parts that\n"
        "                      are encoded once joined (about 1 MB a 1920x1080 frame)\n"
        "  --crf Q             H.264's quality, 0 to 51, lower is better and larger\n"
        "                      (default 20: the scene's fine edges kept clean in a\n"
        "                      stream every player decodes; 0 is lossless in its\n"
        "                      colours, which many players cannot decode)\n"
        "  --chroma 420|444    H.264's colour at half the resolution each way (420,\n"
        "                      the default, which every player decodes) or at full\n"
        "                      resolution (444: the scene's fine coloured speckle\n"
        "                      kept; players built on ffmpeg, such as mpv, VLC and\n"
        "                      ffplay, decode it, most browsers and phones do not)\n"
        "  --depth 8|10        H.264's bits a sample (default 8); 10 keeps dark\n"
        "                      gradients free of bands, decoded as 444 is\n"
        "  --from S, --to S    seconds, with up to six decimals (default 0 to the\n"
        "                      song's end, 165.712834); --to may go past the song:\n"
        "                      the picture goes on and the sound is silence\n"
        "  --format mp4|mkv    the container, in any case, for an output whose name\n"
        "                      has no extension (- for standard output, a FIFO);\n"
        "                      where the name has one, they must agree\n"
        "  --part K/N          draw only the K-th of N equal parts of the frames\n"
        "                      (frames floor((K-1) x F / N) to floor(K x F / N) - 1\n"
        "                      of the F from --from to --to)\n"
        "  --frames A-B        draw only frames A to B (counted from 0 at --from)\n"
        "  --shader FILE       the scene's fragment shader from FILE instead of the\n"
        "                      built-in one\n"
        "\n"
        "A file is written by the encoder and, once it has ended, synced to its disk\n"
        "and read back with ffprobe: it must hold every frame and the sound, or the\n"
        "capture fails and an earlier file stays as it was. What goes to a stream\n"
        "(-, a FIFO, a device) is copied there by intro-capture, every write checked.\n"
        "An MP4 written to a stream is fragmented, as it cannot be sought in, with the\n"
        "file's timestamps. FLAC keeps 24 bits of each sample.\n"
        "\n"
        "A part (--part or --frames) is the pictures of its frames only, in NUT\n"
        "(PART.nut: a container that keeps each frame's exact time), every frame\n"
        "the same as in a whole video; beside it goes its record, PART.nut.sidecar:\n"
        "its frames and each one's md5 as drawn, every option, this intro-capture's\n"
        "build, the encoder, the host's GL renderer and the md5 of a canary frame\n"
        "drawn on it (the scene at 60 s as the options draw it), so that a host that\n"
        "draws differently is caught before its part is joined. The two are put in\n"
        "place together, or neither. 'intro-capture join' joins the parts and adds\n"
        "the sound once.\n"
        "\n" WHOLE_PICTURE_HELP "\n"
        "\n" MOTION_BLUR_HELP "\n"
        "\n"
        "An encoder that makes no progress (takes no frame, writes nothing, uses no\n"
        "processor time) is said to be waited for after 10 s, and after 60 s stopped:\n"
        "the capture fails. The environment variable INTRO_CAPTURE_ENCODER_TIMEOUT\n"
        "sets the 60 s, in whole seconds. On a terminal a line shows frames done,\n"
        "the rate and the time left.",
        OUTPUT_HELP,
        VIDEO_OPTIONS,
        DRAWS(run_video),
    },
    {
        "join",
        "join OUT.mp4|OUT.mkv PART.nut...|FOLDER... [--format mp4|mkv] [--codec h264 [--crf Q] [--chroma 420|444] "
        "[--depth 8|10]]",
        "Joins the parts of a video made by 'video --part' (on this machine or\n"
        "others) into the whole video, and adds the song once. Needs ffmpeg and\n"
        "ffprobe.",
        "Each part comes with its record (PART.nut.sidecar); a FOLDER stands for\n"
        "every part whose record is in it. The parts must be made by the same build\n"
        "of intro-capture with the same encoder and options, draw the canary alike,\n"
        "and hold every frame of the range once, each part's file as its record\n"
        "describes it; otherwise nothing is written, and the message names the part\n"
        "or the frames at fault (a part missing, given twice, overlapping another,\n"
        "made otherwise, cut short).\n"
        "\n"
        "The pictures are copied as they are: every part starts on a key frame, and\n"
        "no encoder state crosses from one part to the next, so the join has no seam\n"
        "and its frames are the parts' frames. The sound is the song for the whole\n"
        "range, rendered once and encoded once, as 'video' does: AAC in .mp4, FLAC\n"
        "in .mkv. Lossless (FFV1) parts join into .mkv as they are, or are encoded\n"
        "once into H.264 with --codec h264 (and --crf, --chroma, --depth, as for\n"
        "'video'): the final encode of a video drawn on many machines, on one.\n"
        "\n"
        "The output is written as 'video' writes its own: whole or not at all, read\n"
        "back with ffprobe, - for standard output with --format.",
        OUTPUT_HELP,
        JOIN_OPTIONS,
        DRAWS(run_join),
    },
    {
        "canary",
        "canary [--size WIDTHxHEIGHT] [--supersample N] [--motion-blur N] [--fps N] [--shutter DEGREES] "
        "[--shader FILE] [VIDEO'S OTHER OPTIONS]",
        "Says what a part's record would say of this host: intro-capture's build,\n"
        "the encoder, the md5 of the canary frame as these options draw it, the GL\n"
        "renderer and the host's name. Run it on every host before a long run.",
        "The canary is the scene at 60 s, drawn as 'video' with the same options\n"
        "draws its frames. Hosts whose first three lines are the same make parts\n"
        "that 'intro-capture join' joins; a host whose canary differs draws the\n"
        "scene differently (another GL driver or version, another processor) and\n"
        "its parts are refused. It takes video's options (but --part, --frames and\n"
        "--format), so that a farm can ask with its parts' own. Prints five lines,\n"
        "'name: value', on standard output.",
        nullptr,
        CANARY_OPTIONS,
        DRAWS(run_canary),
    },
    {
        "sheet",
        "sheet OUT.png [--count N] [--size WIDTHxHEIGHT] [--supersample N] [--shader FILE]",
        "Draws N frames of the scene evenly spaced over the song and writes them\n"
        "as a contact sheet (PNG), each with its time under it. Needs no display.",
        "  --count N      frames, 1 to 400 (default 12), in as square a grid as fits\n"
        "  --size WxH     each frame's size, each side 1 to 4096 (default 480x270)\n"
        "  --supersample N  N x N samples a pixel, 1 to 4 (default 1)\n"
        "  --shader FILE  the scene's fragment shader from FILE instead of the\n"
        "                 built-in one\n"
        "\n"
        "Frame i of N shows the middle of the song's i-th of N equal parts; its\n"
        "time is written m:ss.mmm, which 'intro-capture frame' takes in\n"
        "milliseconds to draw it alone.\n"
        "\n" WHOLE_PICTURE_HELP,
        OUTPUT_HELP,
        SHEET_OPTIONS,
        DRAWS(run_sheet),
    },
    {
        "song-picture",
        "song-picture OUT.png [--size WIDTHxHEIGHT]",
        "Draws the song's spectrogram over its 165.71 s and, beneath it on the same\n"
        "time axis, when each voice sounds and on which notes; writes it as a PNG file.",
        "The spectrogram shows the song as the intro plays it (left and right mixed),\n"
        "40 Hz to 20 kHz on a logarithmic scale, from 100 dB below full scale (dark)\n"
        "to full scale (pale). The lanes voice 1 to voice 7 (the voices that the song's\n"
        "tables number 0 to 6) are read from the sequencer while the song renders:\n"
        "a lane is lit while its voice holds a note, and each mark is a note, high\n"
        "notes at the top of the voice's own range. The size defaults to 1600x640;\n"
        "the smallest is 400x360. The same picture, byte for byte, at every run.",
        OUTPUT_HELP,
        SIZE_OPTION,
        DRAWS(run_song_picture),
    },
    {
        "shader",
        "shader OUT.glsl",
        "Writes the built-in scene's fragment shader, to change and then watch with\n"
        "intro-player --shader FILE or capture with --shader FILE.",
        "The scene reads the uniform int \"mm\", the milliseconds of the song, and\n"
        "gl_FragCoord in the intro's 1920x1080 window; the commands that draw show\n"
        "its whole picture at any size, as they do the built-in one.",
        OUTPUT_HELP,
        {},
        run_shader,
    },
};

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong, so that a script reading the output of a failed call doesn't take the
// help for data. The list comes straight from COMMANDS in the table's order, so a new row shows up
// here without a change.
void print_help(std::FILE* out) {
    std::fprintf(out, "usage: intro-capture COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const Command& command : COMMANDS) {
        // The usage holds the command's name already, so only the program's name goes before it. A
        // command whose function is null is still printed, with the mark behind its usage, so that
        // the list names the same commands in every build.
        std::fprintf(out, "  intro-capture %s%s\n", command.usage, command.run ? "" : "   (not in this build)");
        // The summary, indented under its usage line.
        std::fputs("    ", out);
        // The summary is one string with line breaks inside, so it is copied character by
        // character to get the indent in after each break. The first line has its indent from the
        // call above the loop.
        for (const char* c = command.summary; *c != '\0'; ++c) {
            std::fputc(*c, out);
            // The four spaces are written as soon as a line ends, before it is known whether
            // another follows. A summary must therefore not end in a line break, or a stray indent
            // and an empty line would come after it. That of audio has one break and gives two
            // indented lines.
            if (*c == '\n') std::fputs("    ", out);
        }
        // Closes the summary's last line, which has no line break of its own. Without it the next
        // command's usage would run on behind the text.
        std::fputc('\n', out);
    }
    // This text is itself the format string, unlike the summaries above, which are written as they
    // are. A percent sign added to it would have to be doubled.
    std::fprintf(out,
                 "\n'intro-capture COMMAND --help' tells more about each, and how outputs are\n"
                 "written: a file only when complete, so an interrupted capture leaves no\n"
                 "partial file; - for standard output.\n");
}

}  // namespace
}  // namespace capture

// Finds the command that the first word names and hands the rest of the line to run_command, whose
// result becomes the exit status. Only the cases where no command is found, or the general help is
// wanted, are dealt with here. Options, and --help after a command's name, are left to
// run_command.
int main(int argc, char** argv) {
    // Before anything else, so that no library's own handlers come first
    // (SDL installs its own only where none is set) and an interrupt always
    // removes the temporary files.
    capture::install_interrupt_cleanup();
    // This has to come before argv[1] is read: with no arguments that entry is a null pointer,
    // from which no string can be made.
    if (argc < 2) {
        std::fprintf(stderr, "intro-capture: missing a command\n\n");
        capture::print_help(stderr);
        return capture::EXIT_USAGE;
    }
    // As a std::string the name is compared by its text. Comparing the bare pointer in argv with a
    // literal would compare addresses.
    const std::string name = argv[1];
    // Only the first word counts here. "help audio" prints the general list and ignores "audio",
    // while "audio --help" goes on to the table and prints that command's own help. As this test
    // precedes the search, a command in the table called "help" could not be reached.
    if (name == "--help" || name == "-h" || name == "help") {
        capture::print_help(stdout);
        // The text may still be in the stream's buffer, so a full disk or a closed output may show
        // only when it is flushed. The status then says that the help did not arrive.
        return std::fflush(stdout) == 0 ? capture::EXIT_OK : capture::EXIT_RUN_TIME_FAILURE;
    }
    // The whole name must match, in the same case: "vid" or "Video" finds nothing. The first row
    // that matches is run, so two rows must not share a name.
    for (const capture::Command& command : capture::COMMANDS) {
        // The program's name and the command's are left out. "intro-capture audio song.wav" has
        // argc 3 and passes one word, "song.wav". "intro-capture audio" has argc 2, the two
        // pointers are equal, and the list is empty.
        if (name == command.name) return capture::run_command(command, std::vector<std::string>(argv + 2, argv + argc));
    }
    // The name is whatever the user typed, so it is quoted and escaped, as output names are in
    // messages, and passed as an argument and not as part of the format.
    std::fprintf(stderr, "intro-capture: unknown command %s\n\n", capture::quote(name).c_str());
    capture::print_help(stderr);
    // The same status as for a missing command or a wrong option, so a caller can tell a mistyped
    // line from a capture that failed while running.
    return capture::EXIT_USAGE;
}
