// The picture of the song: its spectrogram over the whole length and,
// beneath it on the same time axis, one lane per voice showing when it
// sounds and on which notes, read from the sequencer's own state while the
// song renders (the voice records' notes), not guessed from the sound.
#pragma once

#include <bitset>
#include <vector>

#include "pictures/canvas.h"
#include "synth/song_format.h"

namespace capture {

using NoteSet = std::bitset<128>;

// What the picture shows, gathered while the song renders once.
struct SongSurvey {
    int columns = 0;          // of the time axis: column c covers frames from c × SONG_FRAMES / columns
    std::vector<float> mono;  // every frame of the song, (left + right) / 2
    // notes[c * VOICE_COUNT + v]: the notes that voice v held after any of
    // the render blocks that end within column c; none while it is silent.
    std::vector<NoteSet> notes;

    const NoteSet& notes_of(int column, int voice) const {
        return notes[std::size_t(column) * synth::VOICE_COUNT + std::size_t(voice)];
    }
};

// Renders the built-in song for a time axis of `columns` columns.
SongSurvey survey_song(int columns);

// The smallest picture that has room for everything, and the size the
// README shows.
inline constexpr int MIN_PICTURE_WIDTH = 400;
inline constexpr int MIN_PICTURE_HEIGHT = 360;
inline constexpr int DEFAULT_PICTURE_WIDTH = 1600;
inline constexpr int DEFAULT_PICTURE_HEIGHT = 640;

// The columns of the time axis in a picture `width` pixels wide.
int picture_columns(int width);

// Draws the picture from a survey of picture_columns(width) columns.
pictures::Canvas draw_song_picture(const SongSurvey& survey, int width, int height);

}  // namespace capture
