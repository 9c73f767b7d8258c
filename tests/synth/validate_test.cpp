// The song validator: a table of broken songs, one fault each, and the
// boundary cases that must still pass.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "synth/validate.h"
#include "test_song.h"

namespace {

using namespace synth_test;
using synth::DELAY_POOL_RECORDS;
using synth::Oscillator;
using synth::StackOp;

// Evaluated during the build, so validate_song has to stay usable in a constant expression, and a
// fault in the built-in song stops this file from compiling. The last test repeats the check at
// run time.
static_assert(synth::validate_song(synth::builtin_song).ok, "the built-in song is checked when compiled");

// A valid song that has a unit of every kind: voice 0 like a simple
// instrument with two echo lines, voice 1 with distortion, store and filter,
// and a master section with two banks of eight lines.
TestSong valid_song() {
    // The cases below address units by position, so adding, removing or reordering units here
    // shifts what they edit and expect. Voice 0 has nine units with its delays at 4 and 6, voice 1
    // has six with distortion at 1 and store at 2, and the master has eight with its banks at 1
    // and 3.
    TestSong song;
    song.programs[0] = {envelope(32, 80, 64, 64, 128),
                        oscillator(88, 64, 0, 64, 64, 100, Oscillator::TRIANGLE_SAW),
                        stack_op(StackOp::MULTIPLY),
                        pan(),
                        delay(96, 64, 64, 64, 16, 1),
                        stack_op(StackOp::EXCHANGE),
                        delay(96, 64, 96, 64, 17, 1),
                        stack_op(StackOp::EXCHANGE),
                        output(96, 96)};
    song.programs[1] = {envelope(0, 64, 96, 64, 128), distortion(32, 128), store(128, 2), filter(77, 24, 4),
                        stack_op(StackOp::DUPLICATE_TOP), output(64, 64)};
    song.programs[synth::MASTER_RECORD] = {accumulate(synth::Accumulate::AUX),
                                           delay(40, 128, 125, 64, 0, 8),
                                           stack_op(StackOp::EXCHANGE),
                                           delay(40, 128, 125, 64, 8, 8),
                                           stack_op(StackOp::EXCHANGE),
                                           accumulate(synth::Accumulate::MAIN),
                                           stack_op(StackOp::ADD_PAIRS),
                                           output(64, 0)};
    song.sequence(0, 16, held_note(81));
    return song;
}

// Parameter byte `index` of the unit at `position` of `program`.
std::uint8_t& byte(TestSong& song, int program, int position, int index) {
    // Returns a reference into the song's tables, so an assignment edits the unit in place.
    // Inserting into the same program may move its units and leave the reference dangling.
    return song.programs[program][position].bytes[index];
}

Program operator+(Program a, const Program& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The head is taken by value, so the caller's program stays as it was. An empty head gives the
// part alone, repeated, and zero times gives the head back.
Program repeated(Program head, const Program& part, int times) {
    for (int i = 0; i < times; ++i) head.insert(head.end(), part.begin(), part.end());
    return head;
}

// One fault and the place where it must be reported. A null edit is skipped. A fault found only at
// the end of a program is expected at the position after its last unit, such as unit 3 for a
// program of three units.
struct Broken {
    const char* name;
    std::function<void(TestSong&)> edit_tables;
    std::function<void(TestSong&)> edit_streams;  // applied to the flattened streams
    int program, unit;                            // -1: not within a program / the program as a whole
    // Written in lower case, because holds_any lowers the message but not these words. An empty
    // list would match nothing and fail the case.
    std::vector<std::string> words;               // the message must hold one of these
};

bool holds_any(const std::string& message, const std::vector<std::string>& words) {
    std::string lower = message;
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return lower.find(w) != lower.npos; });
}

std::string program_name(int program) {
    return program == synth::MASTER_RECORD ? "master" : "instrument " + std::to_string(program);
}

// How many extra eight-line units the master section needs, right after its
// first bank, for the pool to run out, and the position of the one that does.
struct PoolOverflow {
    int extra_units, failing_position;
};
// Adds banks of eight until the lines plus one record no longer fit the pool. With a pool of 32,
// the count would go 10, 18, 26, 34 and the position 1, 2, 3, 4, giving three extra units of which
// the one at position 4 fails.
PoolOverflow pool_overflow() {
    // The start must match the delay units in valid_song: two single lines in voice 0, then eight
    // in the bank. Another delay ahead of the extra units would make the expected position wrong.
    int lines = 2 + 8;  // voice 0, then the master's first bank at position 1
    int position = 1;
    while (lines + 1 <= DELAY_POOL_RECORDS) {
        lines += 8;
        ++position;
    }
    return {position - 1, position};
}

const std::vector<Broken>& broken_songs() {
    using E = std::function<void(TestSong&)>;
    // Static, so the table is built once, on the first call, and the returned reference stays
    // valid.
    static const std::vector<Broken> cases = {
        {"the first code past the kind table",
         E([](TestSong& s) {
             // Inserted at position 1, so the program keeps its first unit and the unknown code is
             // the first thing wrong.
             s.programs[2].insert(s.programs[2].begin() + 1, Unit{std::uint8_t(synth::UNIT_KIND_COUNT), {}});
         }),
         nullptr, 2, 1, {"code"}},
        {"unit code 255", E([](TestSong& s) { s.programs[7].insert(s.programs[7].begin() + 7, Unit{255, {}}); }),
         nullptr, 7, 7, {"code"}},
        {"33 units",
         E([](TestSong& s) {
             // 1 + 16 * 2 = 33 units at positions 0 to 32, so unit 32 is the first one over the
             // limit. The stack only moves between one and two values, which keeps its own limit
             // out of the way.
             s.programs[3] = repeated({constant(64)}, {stack_op(StackOp::DUPLICATE_TOP), stack_op(StackOp::DROP)}, 16);
         }),
         nullptr, 3, 32, {"32"}},
        {"depth plus room above 8",
         E([](TestSong& s) {
             // The sixth constant, unit 5, finds five values on the stack and is refused, while
             // the fifth, which finds four, is accepted in the boundary test. The five drops leave
             // one value for the sink, so the depth is the only fault.
             s.programs[4] = repeated(repeated({}, {constant(1)}, 6), {stack_op(StackOp::DROP)}, 5) + sink();
         }),
         nullptr, 4, 5, {"stack"}},
        {"oscillator called at depth 5",
         E([](TestSong& s) {
             // Five constants are still within the limit, so the oscillator at position 5 is the
             // first unit to exceed it.
             Program p = repeated({}, {constant(1)}, 5);
             p.push_back(oscillator(64, 64, 0, 64, 64, 128, Oscillator::SINE));
             s.programs[4] = repeated(p, {stack_op(StackOp::DROP)}, 5) + sink();
         }),
         nullptr, 4, 5, {"stack"}},
        {"a unit takes more values than the stack holds",
         E([](TestSong& s) { s.programs[5] = {constant(64), stack_op(StackOp::ADD), stack_op(StackOp::DROP)}; }),
         nullptr, 5, 1, {"stack"}},
        {"stack not empty at the end",
         E([](TestSong& s) { s.programs[5] = {constant(64), constant(64), stack_op(StackOp::DROP)}; }), nullptr, 5, 3,
         {"stack"}},
        {"master leaves a pair behind", E([](TestSong& s) { s.programs[7].insert(s.programs[7].begin(), accumulate(0)); }),
         nullptr, 7, 9, {"stack"}},
        {"instrument not starting with an envelope",
         E([](TestSong& s) {
             // Program is spelled out because a braced list cannot be an operand of +.
             s.programs[6] = Program{oscillator(64, 64, 0, 64, 64, 128, Oscillator::SINE)} + sink();
         }),
         nullptr, 6, 0, {"envelope"}},
        {"empty instrument program", E([](TestSong& s) { s.programs[6].clear(); }), nullptr, 6, 0, {"envelope"}},
        {"oscillator without a waveform bit", E([](TestSong& s) { byte(s, 0, 1, 6) = Oscillator::LFO; }), nullptr, 0, 1,
         {"waveform"}},
        {"oscillator with two waveform bits",
         E([](TestSong& s) { byte(s, 0, 1, 6) = Oscillator::SINE | Oscillator::NOISE; }), nullptr, 0, 1,
         {"waveform"}},
        {"shape 0", E([](TestSong& s) { byte(s, 0, 1, 4) = 0; }), nullptr, 0, 1, {"shape"}},
        {"shape 128", E([](TestSong& s) { byte(s, 0, 1, 4) = 128; }), nullptr, 0, 1, {"shape"}},
        {"drive 0", E([](TestSong& s) { byte(s, 1, 1, 0) = 0; }), nullptr, 1, 1, {"drive"}},
        {"drive 128", E([](TestSong& s) { byte(s, 1, 1, 0) = 128; }), nullptr, 1, 1, {"drive"}},
        {"stack_op 0", E([](TestSong& s) { byte(s, 0, 2, 0) = 0; }), nullptr, 0, 2, {"operation", "stack_op"}},
        {"stack_op 9", E([](TestSong& s) { byte(s, 7, 6, 0) = 9; }), nullptr, 7, 6, {"operation", "stack_op"}},
        {"accumulate source 4", E([](TestSong& s) { byte(s, 7, 0, 0) = 4; }), nullptr, 7, 0, {"source"}},
        {"accumulate source 16", E([](TestSong& s) { byte(s, 7, 5, 0) = 16; }), nullptr, 7, 5, {"source"}},
        {"store beyond the program's units", E([](TestSong& s) { byte(s, 1, 2, 1) = 8 * 6; }), nullptr, 1, 2,
         {"destination"}},
        {"store far beyond", E([](TestSong& s) { byte(s, 1, 2, 1) = 255; }), nullptr, 1, 2, {"destination"}},
        {"delay count 0", E([](TestSong& s) { byte(s, 0, 4, 5) = 0; }), nullptr, 0, 4, {"count"}},
        {"delay lines beyond delay_times", E([](TestSong& s) {
             byte(s, 0, 6, 4) = 19;
             byte(s, 0, 6, 5) = 2;
         }),
         nullptr, 0, 6, {"delay_times"}},
        {"delay bank beyond delay_times", E([](TestSong& s) { byte(s, 7, 3, 4) = 13; }), nullptr, 7, 3,
         {"delay_times"}},
        {"delay length 0", E([](TestSong& s) { s.delay_times[17] = 0; }), nullptr, 0, 6, {"length"}},
        {"delay-line pool too small",
         E([](TestSong& s) {
             auto& master = s.programs[7];
             // The copies go right behind the first bank and reuse its valid delay_times entries 0
             // to 7, so only the number of lines in the pool can be at fault.
             master.insert(master.begin() + 2, pool_overflow().extra_units, delay(40, 128, 125, 64, 0, 8));
         }),
         nullptr, 7, pool_overflow().failing_position, {"pool"}},
        {"value stream one byte short", nullptr, E([](TestSong& s) { s.value_stream.pop_back(); }), 7, 7,
         {"value"}},
        {"value stream one byte long", nullptr, E([](TestSong& s) { s.value_stream.push_back(64); }), -1, -1,
         {"value"}},
        {"program stream without the last terminator", nullptr, E([](TestSong& s) { s.program_stream.pop_back(); }),
         7, 8, {"terminat", "end"}},
        {"a ninth program", nullptr,
         E([](TestSong& s) {
             // The master is the eighth program, so one more unit and terminator make a ninth. The
             // fault is expected with program -1, as it belongs to none of the eight.
             s.program_stream.insert(s.program_stream.end(), {synth::PAN, synth::END_OF_PROGRAM});
         }),
         -1, -1, {"program"}},
    };
    return cases;
}

TEST(Validator, RejectsEachFaultNamingProgramUnitAndRule) {
    auto synth = std::make_unique<Synth>();
    // Filled with -7 as a marker, so that a write to the first sample by the refused render would
    // show.
    std::vector<float> buffer(2 * 16, -7.0f);
    for (const Broken& c : broken_songs()) {
        SCOPED_TRACE(c.name);
        TestSong song = valid_song();
        if (c.edit_tables) c.edit_tables(song);
        // Table edits must come before this call, which flattens them into the streams, and stream
        // edits after it.
        Song view = song.song();
        if (c.edit_streams) {
            c.edit_streams(song);
            // The view is taken again because the edit changed a stream's length and may have
            // moved its storage.
            view = song.view();
        }
        const synth::SongCheck check = synth::validate_song(view);
        // An assertion that fails here ends the whole test, so the cases after a wrongly accepted
        // song are not run.
        ASSERT_FALSE(check.ok);
        const std::string message = synth::describe(check);
        SCOPED_TRACE(message);
        // The exact numbers are compared here because the text searches below are looser: "unit 3"
        // is also found in "unit 32".
        EXPECT_EQ(check.program, c.program);
        EXPECT_EQ(check.unit, c.unit);
        EXPECT_TRUE(holds_any(message, c.words));
        if (c.program >= 0) {
            EXPECT_NE(message.find(program_name(c.program)), message.npos);
        }
        if (c.unit >= 0) {
            EXPECT_NE(message.find("unit " + std::to_string(c.unit)), message.npos);
        }

        // Loading must refuse the same view. The one Synth is shared by all cases and is expected
        // to hold no song, so rendering must return 0 frames each time.
        EXPECT_FALSE(synth::synth_load(*synth, view));
        EXPECT_EQ(synth::synth_render_next(*synth, buffer.data(), 16), 0u);
        EXPECT_EQ(buffer[0], -7.0f);
    }
}

TEST(Validator, MessagesPrintRuleTextsAsTheyAre) {
    // A rule's words are never taken as a format: a % in them stays a %,
    // and the detail goes where the rule puts it.
    synth::SongCheck check = synth::fault(1, 3, synth::FILTER, synth::finding("100% of ", 5, " lines; %s %d %n"));
    EXPECT_EQ(synth::describe(check), "instrument 1, unit 3 (filter): 100% of 5 lines; %s %d %n");
    // With unit -1 the message names only the program and leaves out the unit and its kind.
    check = synth::fault(synth::MASTER_RECORD, -1, 0, synth::finding("50% too %d"));
    EXPECT_EQ(synth::describe(check), "master section: 50% too %d");
}

TEST(Validator, PatternListNamingAMissingPattern) {
    TestSong song = valid_song();
    // Patterns count from 0, so the size of the list is the first index that names no pattern.
    song.play(3, 5, int(song.patterns.size()));
    const synth::SongCheck check = synth::validate_song(song.song());
    ASSERT_FALSE(check.ok);
    EXPECT_EQ(check.pattern_list, 3);
    EXPECT_EQ(check.list_position, 5);
    const std::string message = synth::describe(check);
    EXPECT_NE(message.find("voice 3"), message.npos) << message;
    EXPECT_NE(message.find("position 5"), message.npos) << message;
    EXPECT_NE(message.find("pattern " + std::to_string(song.patterns.size())), message.npos) << message;
}

TEST(Validator, AcceptsTheBoundaries) {
    using E = std::function<void(TestSong&)>;
    struct Case {
        const char* name;
        E edit;
    };
    const Case cases[] = {
        {"the base song", [](TestSong&) {}},
        {"shape 1", [](TestSong& s) { byte(s, 0, 1, 4) = 1; }},
        {"shape 127", [](TestSong& s) { byte(s, 0, 1, 4) = 127; }},
        {"drive 1", [](TestSong& s) { byte(s, 1, 1, 0) = 1; }},
        {"drive 127", [](TestSong& s) { byte(s, 1, 1, 0) = 127; }},
        {"flags with the ignored high bits", [](TestSong& s) { byte(s, 0, 1, 6) = 0xE0 | Oscillator::PULSE; }},
        {"store into the last word of the program", [](TestSong& s) { byte(s, 1, 2, 1) = 8 * 6 - 1; }},
        {"stack filled to 8 by the fifth envelope",
         [](TestSong& s) {
             // The fifth constant finds four values on the stack and just fits. Four drops then
             // leave one value for the sink. One more constant gives the broken case of the same
             // shape.
             s.programs[4] = repeated(repeated({}, {constant(1)}, 5), {stack_op(StackOp::DROP)}, 4) + sink();
         }},
        {"32 units",
         [](TestSong& s) {
             // 2 + 14 * 2 = 30 units, and the store and output below bring it to 32. Each
             // duplicate is dropped again, so the pair made by pan is still there for the output
             // to take.
             s.programs[3] = repeated({constant(64), pan()},
                                      {stack_op(StackOp::DUPLICATE_TOP), stack_op(StackOp::DROP)}, 14);
             s.programs[3].insert(s.programs[3].end(), {store(64, 0), output(0, 0)});
         }},
        {"last bank ends at the table's end", [](TestSong& s) { byte(s, 7, 3, 4) = 12; }},
        {"longest line", [](TestSong& s) { s.delay_times[17] = 65535; }},
        {"lines up to the end of delay_times",
         [](TestSong& s) {
             // Entries 17, 18 and 19 are used, the last three of the table.
             byte(s, 0, 6, 4) = 17;
             byte(s, 0, 6, 5) = 3;
         }},
        {"patterns up to 256", [](TestSong& s) {
             while (s.patterns.size() < 256) s.add_pattern(rows({1}));
             // Index 255 is the last of the 256 patterns, so it must still be accepted.
             s.play(6, 93, 255);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSong song = valid_song();
        c.edit(song);
        const synth::SongCheck check = synth::validate_song(song.song());
        // EXPECT rather than ASSERT lets the remaining cases run, and the description shows which
        // rule refused a valid song.
        EXPECT_TRUE(check.ok) << synth::describe(check);
    }
}

TEST(Validator, TheBuiltInSongPassesAndLoads) {
    const synth::SongCheck check = synth::validate_song(synth::builtin_song);
    EXPECT_TRUE(check.ok) << synth::describe(check);
    auto synth = std::make_unique<Synth>();
    EXPECT_TRUE(synth::synth_load(*synth, synth::builtin_song));
}

}  // namespace
