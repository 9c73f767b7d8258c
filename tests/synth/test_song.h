// Tiny song tables for driving the machine in tests, and a wrapper that
// renders them frame by frame and exposes the records.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "synth/song.h"
#include "synth/song_format.h"
#include "synth/synth.h"
#include "synth/validate.h"

namespace synth_test {

using synth::Song;
using synth::Synth;
using synth::Voice;

struct Unit {
    std::uint8_t code;
    std::vector<std::uint8_t> bytes;
};
using Program = std::vector<Unit>;

// Unit constructors: parameter bytes as stored in the value stream.
inline Unit envelope(int attack, int decay, int sustain, int release, int gain) {
    return {synth::ENVELOPE, {std::uint8_t(attack), std::uint8_t(decay), std::uint8_t(sustain),
                              std::uint8_t(release), std::uint8_t(gain)}};
}
inline Unit oscillator(int transpose, int detune, int phase, int color, int shape, int gain, int flags) {
    return {synth::OSCILLATOR, {std::uint8_t(transpose), std::uint8_t(detune), std::uint8_t(phase),
                                std::uint8_t(color), std::uint8_t(shape), std::uint8_t(gain), std::uint8_t(flags)}};
}
inline Unit filter(int frequency, int resonance, int type) {
    return {synth::FILTER, {std::uint8_t(frequency), std::uint8_t(resonance), std::uint8_t(type)}};
}
inline Unit distortion(int drive, int hold_rate) {
    return {synth::DISTORTION, {std::uint8_t(drive), std::uint8_t(hold_rate)}};
}
inline Unit delay(int pregain, int dry, int feedback, int damp, int time_index, int count) {
    return {synth::DELAY, {std::uint8_t(pregain), std::uint8_t(dry), std::uint8_t(feedback), std::uint8_t(damp),
                           std::uint8_t(time_index), std::uint8_t(count)}};
}
inline Unit stack_op(int operation) { return {synth::STACK_OP, {std::uint8_t(operation)}}; }
inline Unit store(int amount, int destination) {
    return {synth::STORE, {std::uint8_t(amount), std::uint8_t(destination)}};
}
inline Unit pan() { return {synth::PAN, {}}; }
inline Unit output(int gain, int aux) { return {synth::OUTPUT, {std::uint8_t(gain), std::uint8_t(aux)}}; }
inline Unit accumulate(int source) { return {synth::ACCUMULATE, {std::uint8_t(source)}}; }

// Envelopes that make handy test signals from the first sample of a note:
// a constant gain/128, a single sample of 1 followed by zeros, a ramp of
// exactly 1/64 per sample up to 1.
inline Unit constant(int gain) { return envelope(0, 0, 128, 0, gain); }
inline Unit impulse() { return envelope(0, 0, 0, 0, 128); }
inline Unit ramp() { return envelope(32, 0, 128, 0, 128); }

// Shows the top value in the record's four outputs (dup, output at unity).
inline Program show_top() { return {stack_op(synth::StackOp::DUPLICATE_TOP), output(128, 128)}; }
// Takes the last value off the stack (drop needs a value beneath it), writing
// zeros to the outputs.
inline Program sink() { return {stack_op(synth::StackOp::DUPLICATE_TOP), output(0, 0)}; }

inline std::array<std::uint8_t, 16> rows(std::initializer_list<int> values) {
    std::array<std::uint8_t, 16> row{};
    int r = 0;
    for (int v : values) row[r++] = std::uint8_t(v);
    return row;
}
// A note that starts at row 0 and is held for the whole pattern.
inline std::array<std::uint8_t, 16> held_note(int note) {
    std::array<std::uint8_t, 16> row;
    row.fill(1);
    row[0] = std::uint8_t(note);
    return row;
}

// Seven instrument programs, the master program, patterns, pattern lists and
// delay lengths. By default every voice is an envelope that goes nowhere,
// every list plays pattern 0 (sixteen releases), and the master
// section writes the sum of the voices' main pairs at unity gain.
struct TestSong {
    std::array<Program, synth::PROGRAM_COUNT> programs;
    std::vector<std::array<std::uint8_t, 16>> patterns{rows({})};
    std::array<std::uint8_t, synth::VOICE_COUNT * synth::PATTERNS_PER_TRACK> pattern_lists{};
    std::vector<std::uint16_t> delay_times{synth::song::delay_times.begin(), synth::song::delay_times.end()};

    TestSong() {
        for (int v = 0; v < synth::VOICE_COUNT; ++v) {
            programs[v] = sink();
            programs[v].insert(programs[v].begin(), envelope(0, 0, 128, 0, 128));
        }
        programs[synth::MASTER_RECORD] = {accumulate(synth::Accumulate::MAIN), output(128, 0)};
    }

    int add_pattern(const std::array<std::uint8_t, 16>& row) {
        patterns.push_back(row);
        return int(patterns.size()) - 1;
    }
    void play(int voice, int position, int pattern) {
        pattern_lists[synth::PATTERNS_PER_TRACK * voice + position] = std::uint8_t(pattern);
    }
    // The voice plays `row` at `position`, and holds at every later position.
    void sequence(int voice, int position, const std::array<std::uint8_t, 16>& row) {
        play(voice, position, add_pattern(row));
        const int hold = add_pattern(rows({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        for (std::uint32_t p = position + 1; p < synth::PATTERNS_PER_TRACK; ++p) play(voice, int(p), hold);
    }

    // Flattens the tables into the byte streams that `song()` views.
    Song song() {
        program_stream.clear();
        value_stream.clear();
        pattern_bytes.clear();
        for (const Program& program : programs) {
            for (const Unit& unit : program) {
                program_stream.push_back(unit.code);
                value_stream.insert(value_stream.end(), unit.bytes.begin(), unit.bytes.end());
            }
            program_stream.push_back(synth::END_OF_PROGRAM);
        }
        for (const auto& row : patterns) pattern_bytes.insert(pattern_bytes.end(), row.begin(), row.end());
        return view();
    }
    // The streams as last flattened (and perhaps edited since).
    Song view() const { return Song{program_stream, value_stream, pattern_bytes, pattern_lists, delay_times}; }

    std::vector<std::uint8_t> program_stream, value_stream, pattern_bytes;
};

// A cheap song that keeps changing for the whole length: a note-following
// voice with two echo lines, a noise voice, and a master section with short
// reverberation banks. For tests that must render all SONG_FRAMES.
inline TestSong busy_song() {
    TestSong song;
    song.programs[0] = {envelope(16, 64, 64, 64, 128),
                        oscillator(64, 64, 0, 80, 90, 100, synth::Oscillator::TRIANGLE_SAW),
                        stack_op(synth::StackOp::MULTIPLY),
                        pan(),
                        delay(96, 64, 64, 64, 18, 1),
                        stack_op(synth::StackOp::EXCHANGE),
                        delay(96, 64, 96, 64, 19, 1),
                        stack_op(synth::StackOp::EXCHANGE),
                        output(96, 96)};
    song.programs[2] = {envelope(0, 70, 0, 0, 128), oscillator(64, 64, 0, 64, 64, 128, synth::Oscillator::NOISE),
                        stack_op(synth::StackOp::MULTIPLY), stack_op(synth::StackOp::DUPLICATE_TOP), output(64, 64)};
    song.programs[synth::MASTER_RECORD] = {accumulate(synth::Accumulate::AUX),
                                           delay(40, 128, 120, 64, 0, 2),
                                           stack_op(synth::StackOp::EXCHANGE),
                                           delay(40, 128, 120, 64, 8, 2),
                                           stack_op(synth::StackOp::EXCHANGE),
                                           accumulate(synth::Accumulate::MAIN),
                                           stack_op(synth::StackOp::ADD_PAIRS),
                                           output(96, 0)};
    const int melody = song.add_pattern(rows({60, 1, 0, 0, 64, 1, 1, 0, 67, 0, 72, 1, 0, 0, 0, 0}));
    const int melody2 = song.add_pattern(rows({1, 1, 0, 0, 62, 65, 1, 0, 69, 0, 70, 1, 1, 1, 0, 0}));
    const int hits = song.add_pattern(rows({40, 0, 0, 40, 0, 0, 40, 0, 45, 0, 0, 0, 40, 0, 40, 0}));
    for (std::uint32_t p = 0; p < synth::PATTERNS_PER_TRACK; ++p) {
        song.play(0, int(p), p % 3 == 2 ? melody2 : melody);
        song.play(2, int(p), hits);
    }
    return song;
}

// Three voices draw noise (one of them twice a sample, one at an lfo's
// pace, one with a store into its envelope's gain), and sound, release, end
// within blocks and start again at all sorts of moments; a fourth has none.
inline TestSong noisy_song() {
    TestSong song;
    song.programs[0] = {envelope(16, 64, 64, 64, 128), oscillator(64, 64, 0, 80, 90, 100, synth::Oscillator::TRIANGLE_SAW),
                        stack_op(synth::StackOp::MULTIPLY), stack_op(synth::StackOp::DUPLICATE_TOP), output(96, 96)};
    song.programs[1] = {envelope(8, 40, 64, 40, 128),         oscillator(64, 64, 0, 64, 64, 128, synth::Oscillator::NOISE),
                        stack_op(synth::StackOp::MULTIPLY),          oscillator(64, 64, 0, 64, 64, 64, synth::Oscillator::NOISE),
                        stack_op(synth::StackOp::ADD),               stack_op(synth::StackOp::DUPLICATE_TOP),
                        output(64, 64)};
    song.programs[3] = {envelope(0, 50, 32, 30, 128), store(96, 2),
                        oscillator(64, 64, 0, 64, 64, 128, synth::Oscillator::NOISE), stack_op(synth::StackOp::MULTIPLY),
                        stack_op(synth::StackOp::DUPLICATE_TOP), output(64, 32)};
    song.programs[5] = {envelope(0, 60, 96, 20, 128),
                        oscillator(64, 64, 0, 64, 64, 128, synth::Oscillator::NOISE | synth::Oscillator::LFO),
                        stack_op(synth::StackOp::MULTIPLY), stack_op(synth::StackOp::DUPLICATE_TOP), output(32, 0)};
    const int melody = song.add_pattern(rows({60, 1, 0, 0, 64, 1, 1, 0, 67, 0, 72, 1, 0, 0, 0, 0}));
    const int one = song.add_pattern(rows({60, 0, 0, 62, 1, 0, 130, 0, 64, 1, 1, 0, 0, 0, 70, 0}));
    const int three = song.add_pattern(rows({0, 50, 0, 0, 52, 0, 53, 0, 0, 0, 55, 1, 0, 57, 0, 0}));
    const int five = song.add_pattern(rows({40, 1, 1, 0, 0, 0, 0, 0, 45, 0, 200, 0, 0, 0, 0, 0}));
    for (std::uint32_t p = 0; p < synth::PATTERNS_PER_TRACK; ++p) {
        song.play(0, int(p), melody);
        song.play(1, int(p), one);
        song.play(3, int(p), p % 2 ? three : 0);
        song.play(5, int(p), five);
    }
    return song;
}

inline std::int32_t state_of(const synth::UnitSlot& slot) { return std::bit_cast<std::int32_t>(slot.word[0]); }

// A fresh synthesizer loaded with a test song, rendered on demand.
class Machine {
public:
    explicit Machine(TestSong song) : tables_(std::move(song)) {
        const Song view = tables_.song();
        loaded_ = synth::synth_load(*synth_, view);
        EXPECT_TRUE(loaded_) << synth::describe(synth::validate_song(view));
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    bool loaded() const { return loaded_; }

    // Renders `frames` further frames; returns how many were written.
    std::uint32_t run(std::uint32_t frames) {
        const std::uint64_t end = std::uint64_t(synth_->frames_rendered) + frames;
        if (buffer_.size() < 2 * end) buffer_.resize(2 * end);
        return synth::synth_render_next(*synth_, buffer_.data() + 2 * std::size_t{synth_->frames_rendered}, frames);
    }
    void step() { run(1); }
    // Renders up to (not including) frame `frame`.
    void run_to(std::uint32_t frame) {
        if (frame < frames()) {
            ADD_FAILURE() << "already past frame " << frame;
            return;
        }
        run(frame - frames());
    }

    std::uint32_t frames() const { return synth_->frames_rendered; }
    const Voice& voice(int v) const { return synth_->voices[v]; }
    const synth::UnitSlot& slot(int v, int position) const { return synth_->voices[v].units[position]; }
    float left(std::uint32_t frame) const { return buffer_[2 * frame]; }
    float right(std::uint32_t frame) const { return buffer_[2 * frame + 1]; }
    Synth& synth() { return *synth_; }

private:
    TestSong tables_;
    std::unique_ptr<Synth> synth_ = std::make_unique<Synth>();
    std::vector<float> buffer_;
    bool loaded_ = false;
};

// Whether two machines hold the same state in everything that rendering
// changes: all but the decoded tables of their songs.
inline bool same_state(const Synth& a, const Synth& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    const std::size_t song_start = offsetof(Synth, song);
    const std::size_t song_end = song_start + sizeof(synth::DecodedSong);
    return std::memcmp(x, y, song_start) == 0 && std::memcmp(x + song_end, y + song_end, sizeof(Synth) - song_end) == 0;
}

}  // namespace synth_test
