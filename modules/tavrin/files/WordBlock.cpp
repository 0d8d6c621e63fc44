/*
 * Turns the machine words that live outside the CPU and memory records (halt state, background
 * draw order, the four timers, the two affine backgrounds, the timer lead and the two sound FIFOs)
 * into one fixed-size block of the state file and back. Saving is TakeMachineWords, which gathers
 * the live values into a MachineWords, then WriteWordBlock. Loading is ReadWordBlock, which checks
 * every field before handing a MachineWords back, then PutMachineWords, which writes them into the
 * machine. PutMachineWords reads the DMA source registers, so the I/O block has to be restored
 * before it is called.
 */
#include "modules/tavrin/files/WordBlock.h"

#include "common/zorvan/ByteStream.h"
#include "modules/tavrin/machine/IoRegisters.h"
#include "modules/tavrin/machine/LineHook.h"
#include "modules/tavrin/machine/Machine.h"
#include "modules/tavrin/machine/SoundFifo.h"
#include "modules/tavrin/machine/Timers.h"
#include "modules/tavrin/render/RenderState.h"

#include <cstring>

namespace Tavrin {

namespace {

// Number of 32-bit words the block actually fills; WriteWordBlock pads with zeros and
// ReadWordBlock skips up to WordBlockSize, so adding a field means raising this count in step with
// both field lists.
constexpr uint32_t UsedWords = 58;
// A timer lead beyond this comes from a damaged file.
constexpr uint32_t MaxTimerLead = 1u << 24;

// The affine words of background 2 + b in block order.
int32_t *AffineWord(int b, int i)
{
    // Index i picks one of eight globals in this order; take and put both go through it, so the
    // block order of the affine words is set here alone.
    int32_t *const words[8] = {&BgRefX[b], &BgRefY[b], &BgCurX[b], &BgCurY[b],
                               &BgPa[b],   &BgPb[b],   &BgPc[b],   &BgPd[b]};
    return words[i];
}

// The only period values a loaded timer may hold; anything else is refused before it reaches the
// timers.
bool ValidPeriod(int32_t p) { return p == 0 || p == 1 || p == 64 || p == 256 || p == 1024; }

// Back to front, sorted descending by priority and then background number,
// each background once, its priority bits a copy of its control's, and
// nothing in the bits no descriptor uses.
bool ValidBgOrder(const uint32_t order[4])
{
    // One bit per background number met, so four descriptors with a duplicate cannot reach 0xF.
    uint32_t seen = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t d = order[k];
        // Bits 16 to 23 and bit 27 must be clear, and the priority in bits 30 and 31 must equal
        // the copy in bits 0 and 1.
        if ((d & 0x08FF0000) || (d >> 30) != (d & 3))
            return false;
        // Bits 28 and 29 hold the background number.
        seen |= 1u << ((d >> 28) & 3);
        // The top four bits, priority then background number, must fall strictly from one entry to
        // the next. With every priority 0, the numbers 3, 2, 1, 0 give keys 3, 2, 1, 0 and pass;
        // two entries with equal keys fail.
        if (k > 0 && (order[k - 1] >> 28) <= (d >> 28))
            return false;
    }
    // All four backgrounds must appear once.
    return seen == 0xF;
}

} // namespace

// Gathers the live machine words into a MachineWords for WriteWordBlock; only reads machine state,
// apart from bringing the timers up to date first.
MachineWords TakeMachineWords()
{
    // The timer words as the last line step would have left them.
    CatchUpTimers();
    // Value-initialised, so any word not set below goes out as zero.
    MachineWords w{};
    w.haltState = HaltState;
    std::memcpy(w.bgOrder, BgOrder, sizeof w.bgOrder);
    std::memcpy(w.timerPeriod, TimerPeriod, sizeof w.timerPeriod);
    std::memcpy(w.timerCountdown, TimerCountdown, sizeof w.timerCountdown);
    std::memcpy(w.timerCounter, TimerCounter, sizeof w.timerCounter);
    std::memcpy(w.timerReload, TimerReload, sizeof w.timerReload);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 8; ++i)
            w.affine[b][i] = *AffineWord(b, i);
    // Read after CatchUpTimers, so it matches the timer words taken above.
    w.timerLead = TimerLead();
    for (int c = 0; c < 2; ++c) {
        w.fifoSource[c] = FifoSource[c];
        std::memcpy(w.fifo[c], Fifo[c].bytes, FifoBytes);
        // Packs each FIFO's position into its ninth word: head in bits 0 to 7, count in bits 8 to
        // 15 and the playing flag as a byte in bits 16 to 23. Head 3, count 5, playing 1 gives
        // 0x010503.
        w.fifo[c][8] = Fifo[c].head | Fifo[c].count << 8 | uint32_t(uint8_t(Fifo[c].playing)) << 16;
    }
    return w;
}

// Writes a checked MachineWords into the machine; takes no failure path, so it must only get
// values that ReadWordBlock accepted.
void PutMachineWords(const MachineWords &w)
{
    HaltState = w.haltState;
    std::memcpy(BgOrder, w.bgOrder, sizeof w.bgOrder);
    std::memcpy(TimerPeriod, w.timerPeriod, sizeof w.timerPeriod);
    std::memcpy(TimerCountdown, w.timerCountdown, sizeof w.timerCountdown);
    std::memcpy(TimerCounter, w.timerCounter, sizeof w.timerCounter);
    std::memcpy(TimerReload, w.timerReload, sizeof w.timerReload);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 8; ++i)
            *AffineWord(b, i) = w.affine[b][i];
    for (int c = 0; c < 2; ++c) {
        // States made before the sound DMA's own addresses were kept start
        // it again from its source register (I/O is in place by now).
        FifoSource[c] = w.fifoSource[c] ? w.fifoSource[c] : IoGet32(Io::DmaSource(c + 1)) & 0x0FFFFFFC;
        // The first FifoBytes bytes of the nine words are the queued samples; the ninth word holds
        // the packed position.
        std::memcpy(Fifo[c].bytes, w.fifo[c], FifoBytes);
        // Unpacks the fields that TakeMachineWords packed; ReadWordBlock has already refused a
        // head or count beyond FifoBytes.
        Fifo[c].head = w.fifo[c][8] & 0xFF;
        Fifo[c].count = (w.fifo[c][8] >> 8) & 0xFF;
        // Bits 16 to 23 are taken back as a signed byte.
        Fifo[c].playing = int8_t(w.fifo[c][8] >> 16);
    }
}

// The field order here is the file format and must match ReadWordBlock word for word.
void WriteWordBlock(const MachineWords &w, Zorvan::ByteWriter &out)
{
    out.u32(w.haltState);
    for (uint32_t v : w.bgOrder)
        out.u32(v);
    for (int32_t v : w.timerPeriod)
        out.i32(v);
    for (int32_t v : w.timerCountdown)
        out.i32(v);
    for (uint32_t v : w.timerCounter)
        out.u32(v);
    for (uint32_t v : w.timerReload)
        out.u32(v);
    for (const auto &bg : w.affine)
        for (int32_t v : bg)
            out.i32(v);
    out.u32(w.timerLead);
    for (uint32_t v : w.fifoSource)
        out.u32(v);
    for (const auto &fifo : w.fifo)
        for (uint32_t v : fifo)
            out.u32(v);
    // Pads to the fixed block size so the records that follow keep their offsets.
    out.zeros(WordBlockSize - 4 * UsedWords);
}

// Returns null on success, otherwise a short reason for the refusal message; w is only written
// once every check has passed.
const char *ReadWordBlock(MachineWords &w, Zorvan::ByteReader &in)
{
    // A scratch copy, so a refused block leaves the caller's words untouched.
    MachineWords t{};
    t.haltState = in.u32();
    for (uint32_t &v : t.bgOrder)
        v = in.u32();
    for (int32_t &v : t.timerPeriod)
        v = in.i32();
    for (int32_t &v : t.timerCountdown)
        v = in.i32();
    for (uint32_t &v : t.timerCounter)
        v = in.u32();
    for (uint32_t &v : t.timerReload)
        v = in.u32();
    for (auto &bg : t.affine)
        for (int32_t &v : bg)
            v = in.i32();
    t.timerLead = in.u32();
    for (uint32_t &v : t.fifoSource)
        v = in.u32();
    for (auto &fifo : t.fifo)
        for (uint32_t &v : fifo)
            v = in.u32();
    // Skips the padding, so a block from a writer that used more of it still lines up with what
    // follows.
    in.skip(WordBlockSize - 4 * UsedWords);
    // A single check after all the reads catches a block that is cut anywhere in it.
    if (!in.ok())
        return "machine words cut short";
    if (t.haltState > 2)
        return "halt state out of range";
    if (!ValidBgOrder(t.bgOrder))
        return "background order out of range";
    for (int n = 0; n < 4; ++n) {
        if (!ValidPeriod(t.timerPeriod[n]))
            return "timer period out of range";
        // The countdown lies between 0 and the period, so a timer with period 0 must have
        // countdown 0.
        if (t.timerCountdown[n] < 0 || t.timerCountdown[n] > t.timerPeriod[n])
            return "timer countdown out of range";
        // The counter and reload are 16-bit values stored in 32-bit words.
        if (t.timerCounter[n] > 0xFFFF || t.timerReload[n] > 0xFFFF)
            return "timer value out of range";
    }
    if (t.timerLead > MaxTimerLead)
        return "timer lead out of range";
    for (int c = 0; c < 2; ++c) {
        // Only the bits of a word-aligned address below 0x10000000 may be set.
        if (t.fifoSource[c] & ~0x0FFFFFFCu)
            return "sound DMA address out of range";
        // The head must be a valid index, the count may equal FifoBytes (a full FIFO) and the top
        // byte must be zero; the playing byte is not checked further.
        if ((t.fifo[c][8] & 0xFF) >= FifoBytes || ((t.fifo[c][8] >> 8) & 0xFF) > FifoBytes || t.fifo[c][8] >> 24)
            return "sound FIFO out of range";
    }
    // Reached only when every field passed.
    w = t;
    return nullptr;
}

} // namespace Tavrin
