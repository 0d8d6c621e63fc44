// A record of what the sound base mixes, every sample of every frame as
// emulated time passes, kept instead of being played: while a recorder is
// installed the sound base opens no output device, and its frames go here.
// The headless runner writes it out as a WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZorvanEngine {

class SoundRecorder {
public:
    // Frames mixed while not recording pass by unkept.
    void SetRecording(bool on) { m_recording = on; }
    bool IsRecording() const { return m_recording; }

    // Appends whole sample frames in the format the sound was opened with;
    // the first append fixes the format.
    void Append(int rate, int bits, int channels, const uint8_t *data, size_t bytes);
    bool HasSound() const { return m_rate != 0; }
    size_t Bytes() const { return m_data.size(); }

    // The record as a PCM WAV file, written whole (through a temporary file
    // and a rename); false when it could not be written or nothing was mixed.
    bool WriteWav(const std::string &path) const;

private:
    bool m_recording = false;
    int m_rate = 0;
    int m_bits = 0;
    int m_channels = 0;
    std::vector<uint8_t> m_data;
};

} // namespace ZorvanEngine
