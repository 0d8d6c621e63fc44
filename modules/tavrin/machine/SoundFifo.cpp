#include "modules/tavrin/machine/SoundFifo.h"

#include "common/zorvan/Console.h"
#include "modules/sounddriver/SoundDriver.h"
#include "modules/tavrin/bus/MemoryBus.h"
#include "modules/tavrin/machine/IoRegisters.h"
#include "modules/tavrin/machine/Machine.h"
#include "modules/tavrin/machine/Timers.h"

#include <algorithm>
#include <cstring>

namespace Tavrin {

DirectFifo Fifo[2];
uint8_t *PcmBuffer[2];
uint32_t PcmWritePos[2];
uint32_t PcmWritten[2];
uint32_t PcmRate[2];
uint32_t FifoSource[2];
uint32_t SoundState = 0;

namespace {

// Channel A and B: sound channel, DMA channel, and their sound-control bits.
struct PcmChannel {
    int soundChannel;
    uint32_t dma;
    uint32_t volumeBit, outputShift, timerBit, resetBit;
    char name;
};
constexpr PcmChannel Channels[2] = {{4, 1, 2, 8, 10, 11, 'A'}, {5, 2, 3, 12, 14, 15, 'B'}};

// The console's clock: cycles a second.
constexpr uint32_t CyclesPerSecond = 1u << 24;

// The FIFO asks for DMA once no more than half of it is queued.
constexpr uint32_t RequestLevel = FifoBytes / 2;

// Whole words only: a size that is not a multiple of 4 leaves its tail unused.
uint32_t RingBytes() { return PcmBufferSize & ~3u; }

void Queue(DirectFifo &f, uint8_t byte)
{
    // A full FIFO takes nothing more.
    if (f.count == FifoBytes)
        return;
    f.bytes[(f.head + f.count) % FifoBytes] = byte;
    ++f.count;
}

// The ring byte a channel's next sample goes to: PcmWritePos, unless a
// loaded state left it past the ring.
uint32_t RingPosition(uint32_t channel, uint32_t size)
{
    const uint32_t at = PcmWritePos[channel];
    return at < size ? at : at % size;
}

// `n` more samples of value `sample` into the channel's ring.
void RingPut(uint32_t channel, int8_t sample, uint64_t n)
{
    PcmWritten[channel] += uint32_t(n);
    const uint32_t size = RingBytes();
    uint8_t *ring = PcmBuffer[channel];
    if (!ring || size == 0)
        return;
    uint32_t at = RingPosition(channel, size);
    if (n >= size) {
        // Only the last turn of the ring stays.
        std::memset(ring, uint8_t(sample), size);
        at = uint32_t((at + n) % size);
    } else {
        for (uint32_t left = uint32_t(n); left > 0;) {
            const uint32_t run = std::min(left, size - at);
            std::memset(ring + at, uint8_t(sample), run);
            at = (at + run) % size;
            left -= run;
        }
    }
    PcmWritePos[channel] = at;
}

// The next `run` bytes of the FIFO (at most its count) played, one a
// sample, into the channel's ring.
template <uint32_t Channel>
void PlayQueued(DirectFifo &f, uint32_t run)
{
    PcmWritten[Channel] += run;
    f.count -= run;
    const uint32_t size = RingBytes();
    uint8_t *ring = PcmBuffer[Channel];
    uint32_t head = f.head;
    if (!ring || size == 0) {
        head = (head + run) % FifoBytes;
    } else {
        uint32_t at = RingPosition(Channel, size);
        for (uint32_t k = 0; k < run; ++k) {
            ring[at] = f.bytes[head];
            head = (head + 1) % FifoBytes;
            at = at + 1 == size ? 0 : at + 1;
        }
        PcmWritePos[Channel] = at;
    }
    f.head = head;
    f.playing = int8_t(f.bytes[(head + FifoBytes - 1) % FifoBytes]);
}

// One sample from a FIFO that keeps more than RequestLevel bytes after it,
// as PlayQueued plays a run of one: the common case of a timer step.
template <uint32_t Channel>
void PlayOne(DirectFifo &f)
{
    const uint8_t byte = f.bytes[f.head];
    ++PcmWritten[Channel];
    --f.count;
    f.head = (f.head + 1) % FifoBytes;
    f.playing = int8_t(byte);
    const uint32_t size = RingBytes();
    uint8_t *ring = PcmBuffer[Channel];
    if (ring && size != 0) {
        const uint32_t at = RingPosition(Channel, size);
        ring[at] = byte;
        PcmWritePos[Channel] = at + 1 == size ? 0 : at + 1;
    }
}

// Each sample plays the FIFO's next byte, and each byte played that leaves
// no more than RequestLevel queued asks the DMA for more: the bytes above
// that level go in one run, with no request between them.
template <uint32_t Channel>
void PlaySamples(uint64_t n)
{
    DirectFifo &f = Fifo[Channel];
    if (n == 1 && f.count > RequestLevel + 1) {
        PlayOne<Channel>(f);
        return;
    }
    while (n > 0) {
        if (f.count == 0) {
            RefillSoundFifo(Channel);
            if (f.count == 0) {
                // Nothing comes: the channel holds its last sample.
                RingPut(Channel, f.playing, n);
                return;
            }
        }
        const uint32_t run = uint32_t(std::min<uint64_t>(n, f.count > RequestLevel ? f.count - RequestLevel : 1));
        PlayQueued<Channel>(f, run);
        n -= run;
        if (f.count <= RequestLevel)
            RefillSoundFifo(Channel);
    }
}

void Empty(DirectFifo &f) { f = DirectFifo{}; }

// Cycles between two overflows of timer t, or 0 while it is stopped. A
// count-up timer counts the overflows of the one below.
uint64_t CyclesPerOverflow(uint32_t t)
{
    if (TimerPeriod[t] == 0)
        return 0;
    const uint64_t span = 0x10000 - TimerReload[t];
    if (TimerCountdown[t] == 0 && t > 0)
        return CyclesPerOverflow(t - 1) * span;
    return uint64_t(TimerPeriod[t]) * span;
}

// Overflows a second of timer t, or 0 while it is stopped.
uint32_t OverflowRate(uint32_t t)
{
    const uint64_t cycles = CyclesPerOverflow(t);
    return cycles ? uint32_t(CyclesPerSecond / cycles) : 0;
}

} // namespace

uint32_t PcmTimerOf(uint32_t channel) { return (IoGet(Io::SoundCntH) >> Channels[channel].timerBit) & 1; }

uint64_t PcmCyclesPerSample(uint32_t channel) { return IoPage ? CyclesPerOverflow(PcmTimerOf(channel)) : 0; }

void ResetSoundFifos()
{
    for (uint32_t c = 0; c < 2; ++c) {
        if (PcmBuffer[c])
            std::memset(PcmBuffer[c], 0, PcmBufferSize);
        Empty(Fifo[c]);
        PcmWritten[c] = PcmWritePos[c] = PcmRate[c] = 0;
    }
    SetTone(4, 0, 0);
    SetTone(5, 0, 0);
    UpdatePcmRates();
}

void PlayFifoSamples(uint32_t timer, uint64_t overflows)
{
    // Playing changes no sound control.
    const uint32_t control = IoGet(Io::SoundCntH);
    if (((control >> Channels[0].timerBit) & 1) == timer)
        PlaySamples<0>(overflows);
    if (((control >> Channels[1].timerBit) & 1) == timer)
        PlaySamples<1>(overflows);
}

uint64_t QuietSamples(uint32_t channel)
{
    // The DMA is asked only when enabled with the sound timing.
    if ((IoGet(Io::DmaControl(Channels[channel].dma)) & 0xB000) != 0xB000)
        return NoQuietLimit;
    // The sample that leaves no more than RequestLevel queued, or finds none,
    // asks.
    const uint32_t count = Fifo[channel].count;
    return count > RequestLevel ? count - RequestLevel - 1 : 0;
}

bool RefillSoundFifo(uint32_t channel)
{
    const uint32_t control = Io::DmaControl(Channels[channel].dma);
    const uint32_t c = IoGet(control);
    if ((c & 0xB000) != 0xB000)
        return false;
    if (c & 0x4000)
        IoSet(Io::If, IoGet(Io::If) | 0x200u << channel);
    if (!(c & 0x200))
        IoSet(control, c & 0x7FFF);
    // Four words whatever the count and unit say; the destination stays.
    const uint32_t step = (c & 0x100) ? 0 : (c & 0x80) ? uint32_t(-4) : 4;
    DirectFifo &f = Fifo[channel];
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = BusRead32(FifoSource[channel]);
        for (int b = 0; b < 4; ++b)
            Queue(f, uint8_t(word >> (8 * b)));
        FifoSource[channel] = (FifoSource[channel] + step) & 0x0FFFFFFC;
    }
    return true;
}

void UpdatePcmRates()
{
    static const int Volume[8] = {0, 0, 128, 255, 128, 255, 128, 255};
    const uint32_t sound = IoPage ? IoGet(Io::SoundCntH) : 0;
    for (uint32_t channel = 0; channel < 2; ++channel) {
        const PcmChannel &ch = Channels[channel];
        const int volume = Volume[((sound >> ch.volumeBit) & 1) + 2 * ((sound >> ch.outputShift) & 3)];
        const uint32_t rate = IoPage ? OverflowRate((sound >> ch.timerBit) & 1) : 0;
        if (rate != PcmRate[channel]) {
            if (LogFlags & 0x80)
                printConsole("SOUND %c: PCM frequency set to %dHz\n", ch.name, int(rate));
            SetWave(ch.soundChannel, reinterpret_cast<const signed char *>(PcmBuffer[channel]), int(RingBytes()),
                    int(rate));
            PcmRate[channel] = rate;
        }
        SetTone(ch.soundChannel, rate != 0 ? 1 : 0, volume);
    }
}

void WriteFifo(uint32_t offset, uint32_t value)
{
    DirectFifo &f = Fifo[(offset - 0x0A0) / 4];
    Queue(f, uint8_t(value));
    Queue(f, uint8_t(value >> 8));
}

void WriteDirectSoundControl(uint32_t value)
{
    for (uint32_t channel = 0; channel < 2; ++channel)
        if ((value >> Channels[channel].resetBit) & 1)
            Empty(Fifo[channel]);
}

} // namespace Tavrin
