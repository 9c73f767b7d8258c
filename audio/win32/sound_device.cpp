// Platform code (Win32 threads, waveOut).
#include <windows.h>
#include <mmreg.h>

#include <cstdio>

#include "audio/platform.h"
#include "synth/synth.h"

namespace audio {
namespace {

// IEEE float, stereo, 44100 frames a second.
WAVEFORMATEX wave_format = {
    WAVE_FORMAT_IEEE_FLOAT, CHANNELS, synth::SAMPLE_RATE, synth::SAMPLE_RATE * CHANNELS * sizeof(float),
    CHANNELS * sizeof(float), 32, 0,
};
// The whole buffer in one header, played once; only the platform writes it
// after this.
WAVEHDR wave_header;
HWAVEOUT wave_out;

struct ThreadStart {
    int (*entry)(void*);
    void* argument;
};
ThreadStart thread_start;

DWORD WINAPI run_thread(LPVOID start) {
    const ThreadStart& what = *static_cast<ThreadStart*>(start);
    return static_cast<DWORD>(what.entry(what.argument));
}

}  // namespace

// waveOutWrite hands the whole buffer over: the device reads it at its own
// pace and cannot be held back from frames not yet rendered.
const bool DEVICE_READS_BUFFER_ITSELF = true;

bool start_thread(int (*entry)(void*), void* argument) {
    thread_start = {entry, argument};
    // The handle is neither kept nor closed: the thread runs until it is done
    // or the process ends.
    if (CreateThread(nullptr, 0, run_thread, &thread_start, 0, nullptr) == nullptr) {
        std::fprintf(stderr, "intro: cannot start the synthesizer thread (error %lu); the intro plays silence\n",
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    return true;
}

void sleep_briefly() {
    Sleep(1);
}

bool sound_device_start(Playback* playback) {
    wave_header.lpData = reinterpret_cast<LPSTR>(const_cast<float*>(playback->frames));
    wave_header.dwBufferLength = playback->frame_count * CHANNELS * sizeof(float);
    const MMRESULT opened = waveOutOpen(&wave_out, WAVE_MAPPER, &wave_format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "intro: no sound (waveOutOpen: error %u); the intro runs silent\n",
                     static_cast<unsigned>(opened));
        return false;
    }
    waveOutPrepareHeader(wave_out, &wave_header, sizeof wave_header);
    waveOutWrite(wave_out, &wave_header, sizeof wave_header);
    return true;
}

PlaybackReport sound_device_report(const Playback*) {
    PlaybackReport report = {};
    if (wave_out == nullptr) return report;
    report.device_open = true;
    MMTIME position = {};
    position.wType = TIME_SAMPLES;
    if (waveOutGetPosition(wave_out, &position, sizeof position) == MMSYSERR_NOERROR && position.wType == TIME_SAMPLES)
        report.position = position.u.sample;
    return report;
}

}  // namespace audio
