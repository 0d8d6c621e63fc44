/*
 * Collects raw PCM blocks while recording and writes them out as a WAV file with the 44-byte PCM
 * header in front.
 */
#include "engine/SoundRecorder.h"

#include "common/zorvan/SafeFile.h"

namespace ZorvanEngine {

namespace {

void Put(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
    // Little-endian, lowest byte first, as WAV requires.
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t> &out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

} // namespace

void SoundRecorder::Append(int rate, int bits, int channels, const uint8_t *data, size_t bytes)
{
    if (!m_recording || bytes == 0)
        return;
    // The first non-empty block fixes the format; later blocks are stored as they come, under that
    // format.
    if (m_rate == 0) {
        m_rate = rate;
        m_bits = bits;
        m_channels = channels;
    }
    m_data.insert(m_data.end(), data, data + bytes);
}

bool SoundRecorder::WriteWav(const std::string &path) const
{
    // Nothing recorded gives false and writes no file.
    if (m_rate == 0)
        return false;
    // 16-bit stereo: 2 * 2 = 4 bytes per frame, so at 44100 Hz the byte rate below is 176400.
    const uint32_t align = uint32_t(m_bits / 8 * m_channels);
    const uint32_t size = uint32_t(m_data.size());
    std::vector<uint8_t> file;
    file.reserve(44 + m_data.size());
    PutTag(file, "RIFF");
    // 36 is the header's length after this field, not counting the data.
    Put(file, 36 + size, 4);
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    Put(file, 16, 4);
    Put(file, 1, 2); // PCM
    Put(file, uint32_t(m_channels), 2);
    Put(file, uint32_t(m_rate), 4);
    Put(file, uint32_t(m_rate) * align, 4);
    Put(file, align, 2);
    Put(file, uint32_t(m_bits), 2);
    PutTag(file, "data");
    Put(file, size, 4);
    file.insert(file.end(), m_data.begin(), m_data.end());
    return Zorvan::WriteFileReplacing(path, file);
}

} // namespace ZorvanEngine
