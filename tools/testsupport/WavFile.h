// Reading the WAV files runrom --wav writes (PCM, 8-bit unsigned or 16-bit
// signed, mono or stereo) and measuring a steady tone in them: its pitch
// from the rising crossings of silence (placed between samples), its level
// in dB of the format's full scale.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace QuintarTest {

struct WavSound {
    int rate = 0, bits = 0, channels = 0;
    std::vector<double> mono; // -1..1, the channels averaged
};

inline WavSound ReadWav(std::filesystem::path const &path)
{
    WavSound wav;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> const b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF")
        return wav;
    auto const word = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    wav.channels = b[22];
    wav.rate = int(word(24));
    wav.bits = b[34];
    size_t const frame = size_t(wav.bits / 8 * wav.channels);
    size_t const bytes = std::min<size_t>(word(40), b.size() - 44);
    for (size_t at = 44; frame && at + frame <= 44 + bytes; at += frame) {
        double sum = 0;
        for (int c = 0; c < wav.channels; ++c) {
            uint8_t const *p = &b[at + size_t(c * wav.bits / 8)];
            sum += wav.bits == 8 ? (p[0] - 128) / 128.0 : int16_t(p[0] | p[1] << 8) / 32768.0;
        }
        wav.mono.push_back(sum / wav.channels);
    }
    return wav;
}

// The pitch of a steady tone in [begin, end) samples.
inline double ToneHertz(WavSound const &wav, size_t begin, size_t end)
{
    double first = -1, last = -1;
    int rises = 0;
    for (size_t i = begin + 1; i < end && i < wav.mono.size(); ++i) {
        double const a = wav.mono[i - 1], b = wav.mono[i];
        if (a < 0 && b >= 0) {
            double const at = double(i - 1) + -a / (b - a);
            if (first < 0)
                first = at;
            last = at;
            ++rises;
        }
    }
    return rises > 1 ? (rises - 1) * double(wav.rate) / (last - first) : 0;
}

// The strongest frequency in [low, high] Hz of [begin, end) samples: the
// peak of the Hann-windowed spectrum, found on a quarter-hertz grid and
// refined to a hundredth of a hertz.
inline double PeakHertz(WavSound const &wav, size_t begin, size_t end, double low, double high)
{
    size_t const n = std::min(end, wav.mono.size()) - begin;
    std::vector<double> windowed(n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] = wav.mono[begin + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1)));
    auto const power = [&](double hertz) {
        double const w = 2 * M_PI * hertz / wav.rate, c = std::cos(w), s = std::sin(w);
        double re = 0, im = 0, cr = 1, ci = 0;
        for (double x : windowed) {
            re += x * cr;
            im += x * ci;
            double const next = cr * c - ci * s;
            ci = cr * s + ci * c;
            cr = next;
        }
        return re * re + im * im;
    };
    double best = low, bestPower = -1;
    for (double f = low; f <= high; f += 0.25) {
        double const p = power(f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    double l = best - 0.25, r = best + 0.25;
    while (r - l > 0.01) {
        double const a = l + (r - l) / 3, b = r - (r - l) / 3;
        if (power(a) < power(b))
            l = a;
        else
            r = b;
    }
    return (l + r) / 2;
}

inline double Cents(double hertz, double reference) { return 1200 * std::log2(hertz / reference); }

// The level (rms about the mean) of [begin, end) in dB of full scale.
inline double LevelDbfs(WavSound const &wav, size_t begin, size_t end)
{
    end = std::min(end, wav.mono.size());
    double mean = 0, sum = 0;
    for (size_t i = begin; i < end; ++i)
        mean += wav.mono[i];
    mean /= double(end - begin);
    for (size_t i = begin; i < end; ++i)
        sum += (wav.mono[i] - mean) * (wav.mono[i] - mean);
    return 10 * std::log10(sum / double(end - begin));
}

} // namespace QuintarTest
