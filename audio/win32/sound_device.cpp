// Platform code (Win32 threads, waveOut).
#include <windows.h>
#include <mmreg.h>

#include <string>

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

DWORD WINAPI run_thread(LPVOID data) {
    const Thread& thread = *static_cast<Thread*>(data);
    return static_cast<DWORD>(thread.entry(thread.argument));
}

}  // namespace

// waveOutWrite hands the whole buffer over: the device reads it at its own
// pace and cannot be held back from frames not yet rendered.
const bool DEVICE_READS_BUFFER_ITSELF = true;

bool thread_start(Thread& thread, ThreadEnd end, const char*, int (*entry)(void*), void* argument,
                  std::string& reason) {
    thread.entry = entry;
    thread.argument = argument;
    HANDLE started = CreateThread(nullptr, 0, run_thread, &thread, 0, nullptr);
    if (started == nullptr) {
        reason = "error " + std::to_string(GetLastError());
        return false;
    }
    // The handle of a thread that runs free is neither kept nor closed: it
    // runs until it is done or the process ends.
    if (end == ThreadEnd::joined) thread.handle = started;
    return true;
}

void thread_join(Thread& thread) {
    if (thread.handle == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(thread.handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread.handle));
    thread.handle = nullptr;
}

void sleep_briefly() {
    Sleep(1);
}

bool sound_device_start(Playback* playback, std::string& reason) {
    wave_header.lpData = reinterpret_cast<LPSTR>(const_cast<float*>(playback->frames));
    wave_header.dwBufferLength = playback->frame_count * CHANNELS * sizeof(float);
    const MMRESULT opened = waveOutOpen(&wave_out, WAVE_MAPPER, &wave_format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        reason = "waveOutOpen: error " + std::to_string(opened);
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
