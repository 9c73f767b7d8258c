// The shared start of the sound over the test backend, whose device reads
// the buffer by itself as the native one does: the render thread starts
// first, the device only once rendering has its lead, and from then on
// rendering stays ahead of a device that plays in real time for the whole
// song. Prints the smallest lead it saw. A sanitizer build renders several
// times slower and is only told how far it fell behind: there the test is
// for the sanitizer, which watches the progress read while it is written.
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/test/test_device.h"
#include "synth/synth.h"
#include "tests/sanitizer_build.h"

namespace audio {
namespace {

// A wave device copies the buffer into its own ring somewhat before it plays
// it; allow it to read this far ahead of what it has played.
constexpr double DEVICE_READ_AHEAD_SECONDS = 0.1;

TEST(SoundStart, RenderingStaysAheadOfTheDeviceForTheWholeSong) {
    sound_start();
    const test::DeviceRecord& record = test::device_record;
    ASSERT_EQ(record.calls, (std::vector<std::string>{"thread", "device"}));
    EXPECT_GE(record.published_at_device_start, DEVICE_START_LEAD) << "the device started before rendering had its lead";

    using Clock = std::chrono::steady_clock;
    double smallest_lead = 1e9;  // seconds of song rendered beyond what the device has read
    double lead_at = 0;
    std::uint32_t published = 0;
    do {
        const double played = std::chrono::duration<double>(Clock::now() - record.device_start).count();
        published = frames_rendered();
        const double read = std::min(played + DEVICE_READ_AHEAD_SECONDS, synth::SONG_FRAMES / double(synth::SAMPLE_RATE));
        const double lead = published / double(synth::SAMPLE_RATE) - read;
        if (lead < smallest_lead) {
            smallest_lead = lead;
            lead_at = played;
        }
        if (tests::RUNS_AT_ITS_OWN_SPEED) {
            ASSERT_GE(lead, 0.0) << "after " << played << " s the device reads frames not yet rendered";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (published < synth::SONG_FRAMES);
    const double total = std::chrono::duration<double>(Clock::now() - record.device_start).count();
    std::printf("the whole song rendered %.2f s after the device started (%.1fx real time); smallest lead %.3f s, "
                "%.2f s in\n",
                total, synth::SONG_FRAMES / double(synth::SAMPLE_RATE) / total, smallest_lead, lead_at);
}

}  // namespace
}  // namespace audio
