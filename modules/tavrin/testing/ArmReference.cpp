/*
 * Executes one ARM instruction word directly on an ArmState, apart from the timing model:
 * ReferenceExecuteArm picks an instruction class from bits 27-25 plus a few class bits and hands
 * the word to one handler, without looking at bits 31-28. Handlers read registers through Operand,
 * where r15 reads 4 bytes past its stored value, or 8 for register-shift operands and store data.
 * They shift through ShiftBy or ShiftByImmediate and read memory byte by byte from ReadPageTable.
 * Stores first call NoteStoreAhead and then write to the bus. Costs come off s->cyclesLeft, and
 * status restores go through ArmSwitchMode with the word that SavedStatus picks.
 */
#include "modules/tavrin/testing/ArmReference.h"

#include "modules/tavrin/bus/MemoryBus.h"
#include "modules/tavrin/cpu/ArmPrefetch.h"
#include "modules/tavrin/cpu/ArmHooks.h"

namespace Tavrin::Test {
namespace {

// Field op[hi..lo], right-aligned: Bits(0xE3A01005, 15, 12) is 1. Every call here takes at most 24
// bits, so the mask shift stays below 32.
uint32_t Bits(uint32_t op, int hi, int lo) { return (op >> lo) & ((1u << (hi - lo + 1)) - 1); }
bool Bit(uint32_t op, int n) { return (op >> n) & 1; }

// The zero case is split off because v << 32 is undefined; Rotr(0xFF, 8) is 0xFF000000.
uint32_t Rotr(uint32_t v, uint32_t n)
{
    n %= 32;
    return n ? (v >> n) | (v << (32 - n)) : v;
}

// Operand view of a register: r15 reads `ahead` bytes past the handler's r15.
uint32_t Operand(const ArmState *s, uint32_t n, uint32_t ahead) { return n == 15 ? s->r[15] + ahead : s->r[n]; }

// ---- memory, byte by byte -------------------------------------------------

uint8_t ByteAt(const ArmState *s, uint32_t a)
{
    // Reads below 0x4000 made while r15 is at or above 0x4000 return one byte of a fixed word,
    // chosen by a % 4 with lane 0 as the low byte.
    if (a < 0x4000 && s->r[15] >= 0x4000)
        return uint8_t(0xFF00FF11u >> (8 * (a % 4)));
    // Nothing answers here: the bus still holds the word the CPU fetched
    // last, two instructions past this one.
    if ((a >= 0x4000 && a < 0x02000000) || a >= 0x10000000) {
        // Example: r15 = 0x08000100 and a = 0x00005002 give fetched = 0x08000104, and the byte
        // returned is lane 2 of that word.
        const uint32_t fetched = (s->r[15] + 4) & ~3u;
        return ReadPageTable[fetched / PageSize][fetched % PageSize + a % 4];
    }
    return ReadPageTable[a / PageSize][a % PageSize];
}
// The save memory's 8-bit bus puts the addressed byte on every lane.
bool OnByteBus(uint32_t a) { return a >= 0x0E000000 && a < 0x10000000; }

// Clears the low two address bits and assembles the bytes little-endian. The top byte is cast to
// uint32_t so that << 24 does not shift into the sign of a promoted int.
uint32_t AlignedWord(const ArmState *s, uint32_t a)
{
    if (OnByteBus(a))
        return ByteAt(s, a) * 0x01010101u;
    a -= a % 4;
    return ByteAt(s, a) | ByteAt(s, a + 1) << 8 | ByteAt(s, a + 2) << 16 | uint32_t(ByteAt(s, a + 3)) << 24;
}
// Halfword form of AlignedWord: bit 0 is cleared, or on the byte bus the byte is doubled into both
// lanes.
uint32_t AlignedHalf(const ArmState *s, uint32_t a)
{
    if (OnByteBus(a))
        return ByteAt(s, a) * 0x0101u;
    a -= a % 2;
    return ByteAt(s, a) | ByteAt(s, a + 1) << 8;
}
// Stores go through the bus once the pipeline has kept what they overwrite.
void Store8(uint32_t a, uint32_t v)
{
    NoteStoreAhead(a, 1);
    BusWrite8(a, v);
}
void Store16(uint32_t a, uint32_t v)
{
    NoteStoreAhead(a, 2);
    BusWrite16(a, v);
}
void Store32(uint32_t a, uint32_t v)
{
    NoteStoreAhead(a, 4);
    BusWrite32(a, v);
}

// The region is the address's top byte mod 16, so 0x0E001234 and 0x1E001234 both index entry 14.
int32_t Wait(uint32_t a, bool word)
{
    // Not (word ? WaitCycles32 : WaitCycles16)[i]: g++ 12 with the sanitizers
    // drops the index of that form.
    const uint32_t region = (a >> 24) % 16;
    return word ? WaitCycles32[region] : WaitCycles16[region];
}

// ---- registers and status -------------------------------------------------

bool UserBankLive(uint32_t cpsr) { return (cpsr & 0x1F) == 0x10 || (cpsr & 0x1F) == 0x1F; }

// Returns null for user mode (0x10), system mode (0x1F) and any mode number not listed. Callers
// treat null as having no saved status word: MSR to SPSR does nothing, MRS falls back, and S-bit
// returns keep the current mode.
uint32_t *SavedStatus(ArmState *s)
{
    switch (s->cpsr & 0x1F) {
    case 0x11: return &s->spsrFiq;
    case 0x12: return &s->spsrIrq;
    case 0x13: return &s->spsrSvc;
    case 0x17: return &s->spsrAbt;
    case 0x1B: return &s->spsrUnd;
    default: return nullptr;
    }
}

// Alignment follows the T bit as it stands at the time of the call: 0x08000103 becomes 0x08000100
// in ARM state and 0x08000102 in Thumb state.
void WritePc(ArmState *s, uint32_t v) { s->r[15] = (s->cpsr & FlagT) ? v & ~1u : v & ~3u; }
void WriteReg(ArmState *s, uint32_t n, uint32_t v)
{
    if (n == 15)
        WritePc(s, v);
    else
        s->r[n] = v;
}
void SetFlag(ArmState *s, uint32_t flag, bool on) { s->cpsr = on ? s->cpsr | flag : s->cpsr & ~flag; }
bool CarryFlag(const ArmState *s) { return s->cpsr & FlagC; }

// ---- shifter ----------------------------------------------------------------

struct ShiftOut {
    uint32_t value;
    bool carry;
};

// A shift by an amount that is already the real distance (0 = none).
ShiftOut ShiftBy(uint32_t type, uint32_t v, uint32_t n, bool carryIn)
{
    if (n == 0)
        return {v, carryIn};
    // v is sign-extended to 64 bits, so the right shifts below copy the sign bit, and >> 63 gives
    // 0 or all ones.
    const int64_t sv = int32_t(v);
    switch (type) {
    case 0: {
        if (n > 32)
            return {0, false};
        // Shifting in 64 bits keeps bit 32 as the carry: v = 0x80000001, n = 1 gives 2 with carry
        // 1.
        const uint64_t wide = uint64_t(v) << n;
        return {uint32_t(wide), bool((wide >> 32) & 1)};
    }
    case 1:
        if (n > 32)
            return {0, false};
        // n == 32 is split off because v >> 32 is undefined for a 32-bit value.
        return {n == 32 ? 0 : v >> n, bool((v >> (n - 1)) & 1)};
    case 2:
        if (n >= 32)
            return {uint32_t(sv >> 63), bool(sv < 0)};
        return {uint32_t(sv >> n), bool((sv >> (n - 1)) & 1)};
    default: {
        const uint32_t value = Rotr(v, n);
        return {value, bool(value >> 31)};
    }
    }
}

// An immediate-amount shift: amount 0 stands for LSL #0, LSR #32, ASR #32, RRX.
ShiftOut ShiftByImmediate(uint32_t type, uint32_t v, uint32_t n, bool carryIn)
{
    if (n == 0) {
        if (type == 0)
            return {v, carryIn};
        // RRX moves the old carry into bit 31 and carries out bit 0: v = 3 with C set gives
        // 0x80000001 with carry 1.
        if (type == 3)
            return {(uint32_t(carryIn) << 31) | (v >> 1), bool(v & 1)};
        return ShiftBy(type, v, 32, carryIn);
    }
    return ShiftBy(type, v, n, carryIn);
}

// ---- instruction classes ---------------------------------------------------

void DataProcessing(ArmState *s, uint32_t op)
{
    const uint32_t opcode = Bits(op, 24, 21), rn = Bits(op, 19, 16), rd = Bits(op, 15, 12);
    const bool setFlags = Bit(op, 20);
    const bool carryIn = CarryFlag(s);
    ShiftOut op2;
    uint32_t a;
    if (Bit(op, 25)) {
        // An 8-bit immediate rotated right by twice bits 11-8: 0xFF with field 4 becomes
        // 0xFF000000. The shifter carry is that value's bit 31 only when the rotation is non-zero;
        // otherwise it is the old C.
        const uint32_t rotation = 2 * Bits(op, 11, 8);
        const uint32_t imm = Rotr(Bits(op, 7, 0), rotation);
        op2 = {imm, rotation ? bool(imm >> 31) : carryIn};
        // Immediate and immediate-shift forms see r15 plus 4. The register-shift form below sees
        // plus 8 and costs one more cycle.
        a = Operand(s, rn, 4);
    } else if (!Bit(op, 4)) {
        op2 = ShiftByImmediate(Bits(op, 6, 5), Operand(s, Bits(op, 3, 0), 4), Bits(op, 11, 7), carryIn);
        a = Operand(s, rn, 4);
    } else {
        // Only Rs's low byte is the shift amount, so Rs = 0x100 means no shift and leaves the
        // carry unchanged.
        op2 = ShiftBy(Bits(op, 6, 5), Operand(s, Bits(op, 3, 0), 8), Operand(s, Bits(op, 11, 8), 8) & 0xFF,
                      carryIn);
        a = Operand(s, rn, 8);
        s->cyclesLeft -= 1;
    }
    const uint32_t b = op2.value;

    int64_t wideSigned = 0;
    uint64_t wideUnsigned = 0;
    bool arithmetic = true;
    // Both lambdas keep the 64-bit unsigned and signed sums, so that C and V can be read from them
    // after the switch.
    auto add = [&](uint32_t x, uint32_t y, uint32_t c) {
        wideUnsigned = uint64_t(x) + y + c;
        wideSigned = int64_t(int32_t(x)) + int32_t(y) + c;
        return uint32_t(wideUnsigned);
    };
    auto sub = [&](uint32_t x, uint32_t y, uint32_t borrow) {
        wideUnsigned = uint64_t(int64_t(x) - int64_t(y) - borrow); // negative when it borrowed
        wideSigned = int64_t(int32_t(x)) - int32_t(y) - borrow;
        return uint32_t(wideUnsigned);
    };
    uint32_t result = 0;
    switch (opcode) {
    case 0x0: case 0x8: result = a & b; arithmetic = false; break;
    case 0x1: case 0x9: result = a ^ b; arithmetic = false; break;
    case 0x2: case 0xA: result = sub(a, b, 0); break;
    // RSB and RSC swap the operands; SBC and RSC subtract NOT C as a borrow.
    case 0x3: result = sub(b, a, 0); break;
    case 0x4: case 0xB: result = add(a, b, 0); break;
    case 0x5: result = add(a, b, carryIn); break;
    case 0x6: result = sub(a, b, !carryIn); break;
    case 0x7: result = sub(b, a, !carryIn); break;
    case 0xC: result = a | b; arithmetic = false; break;
    case 0xD: result = b; arithmetic = false; break;
    case 0xE: result = a & ~b; arithmetic = false; break;
    default: result = ~b; arithmetic = false; break;
    }
    const bool isSubtraction = opcode == 2 || opcode == 3 || opcode == 6 || opcode == 7 || opcode == 0xA;
    // Opcodes 8 to 11 (TST, TEQ, CMP, CMN) set flags only and never write rd.
    const bool writes = opcode < 8 || opcode > 11;

    // With rd = 15 and S set, r15 first takes the raw result, and only a logical opcode updates C.
    // The saved status word is restored next, and only then is the PC aligned, so that the T bit
    // of the restored word decides the alignment. N, Z and V are not set from the result.
    if (rd == 15 && setFlags) {
        if (writes)
            s->r[15] = result;
        if (!arithmetic)
            SetFlag(s, FlagC, op2.carry);
        if (uint32_t *spsr = SavedStatus(s))
            ArmSwitchMode(s, *spsr);
        WritePc(s, s->r[15]);
        return;
    }
    if (writes)
        WriteReg(s, rd, result);
    if (!setFlags)
        return;
    SetFlag(s, FlagN, result >> 31);
    SetFlag(s, FlagZ, result == 0);
    if (!arithmetic) {
        SetFlag(s, FlagC, op2.carry);
        return;
    }
    // For subtraction, C is the absence of a borrow: 2 - 1 keeps a non-negative 64-bit difference
    // and sets C, while 1 - 2 is -1 and clears it.
    if (isSubtraction)
        SetFlag(s, FlagC, int64_t(wideUnsigned) >= 0);
    else
        SetFlag(s, FlagC, wideUnsigned >> 32);
    // V is set when the signed result does not fit in 32 bits: 0x7FFFFFFF + 1 gives 0x80000000 as
    // an int64, which does not survive narrowing.
    SetFlag(s, FlagV, wideSigned != int64_t(int32_t(wideSigned)));
}

void StatusTransfer(ArmState *s, uint32_t op)
{
    const bool spsr = Bit(op, 22);
    if (!Bit(op, 21)) { // MRS
        const uint32_t *saved = SavedStatus(s);
        // Without a saved status word, user and system mode read the current
        // one, and a mode number without registers reads 0x10.
        const uint32_t none = UserBankLive(s->cpsr) ? s->cpsr : 0x10;
        // MRS with bit 22 clear reads CPSR. With bit 22 set it reads the mode's saved word, or the
        // fallback when there is none.
        WriteReg(s, Bits(op, 15, 12), !spsr ? s->cpsr : saved ? *saved : none);
        return;
    }
    // A register operand goes through the shifter, by its immediate amount.
    const uint32_t value = Bit(op, 25)
        ? Rotr(Bits(op, 7, 0), 2 * Bits(op, 11, 8))
        : ShiftByImmediate(Bits(op, 6, 5), s->r[Bits(op, 3, 0)], Bits(op, 11, 7), CarryFlag(s)).value;
    uint32_t mask = 0;
    // Bits 16-19 select the control, extension, status and flag bytes: fields 0x9 give 0xFF0000FF,
    // which the mask below leaves unchanged.
    for (int field = 0; field < 4; ++field)
        if (Bit(op, 16 + field))
            mask |= 0xFFu << (8 * field);
    mask &= 0xF00000FF; // bits 27-8 do not exist
    // Mode bit 4 is always 1 once the control byte is written.
    const uint32_t bit4 = mask & 0x10;
    if (spsr) {
        if (uint32_t *saved = SavedStatus(s))
            *saved = (*saved & ~mask) | (value & mask) | bit4;
        return;
    }
    // In user mode the control byte is dropped from the mask, so the write changes flags only and
    // never calls ArmSwitchMode.
    if ((s->cpsr & 0x1F) == 0x10)
        mask &= 0xFFFFFF00;
    const uint32_t next = (s->cpsr & ~mask) | (value & mask) | (mask & 0x10);
    // A write that touches the control byte passes the whole new word to ArmSwitchMode; a
    // flag-only write stores it directly.
    if (mask & 0xFF)
        ArmSwitchMode(s, next);
    else
        s->cpsr = next;
}

// The base reads r15 plus 4 and store data reads plus 8. A register offset goes through the
// shifter, but its carry is dropped. Post-indexing always writes back; W matters only when
// pre-indexing.
void SingleTransfer(ArmState *s, uint32_t op)
{
    const bool pre = Bit(op, 24), up = Bit(op, 23), byte = Bit(op, 22), wb = Bit(op, 21), load = Bit(op, 20);
    const uint32_t rn = Bits(op, 19, 16), rd = Bits(op, 15, 12);
    const uint32_t base = Operand(s, rn, 4);
    const uint32_t offset = Bit(op, 25)
        ? ShiftByImmediate(Bits(op, 6, 5), Operand(s, Bits(op, 3, 0), 4), Bits(op, 11, 7), CarryFlag(s)).value
        : Bits(op, 11, 0);
    const uint32_t moved = up ? base + offset : base - offset;
    const uint32_t address = pre ? moved : base;
    const bool writeBack = !pre || wb;
    if (!load) {
        const uint32_t value = Operand(s, rd, 8);
        if (byte)
            Store8(address, value & 0xFF);
        else
            Store32(address, value);
        // Writeback follows the store, so the store uses the base as it was.
        if (writeBack)
            WriteReg(s, rn, moved);
        return;
    }
    s->cyclesLeft -= Wait(address, !byte);
    // Word loads rotate the aligned word by 8 times (address % 4): 0x11223344 at an address ending
    // in 2 loads 0x33441122.
    const uint32_t value = byte ? ByteAt(s, address) : Rotr(AlignedWord(s, address), 8 * (address % 4));
    // Writeback comes before the rd write, so when rd equals rn the loaded value wins.
    if (writeBack)
        WriteReg(s, rn, moved);
    WriteReg(s, rd, value);
    s->cyclesLeft -= 1;
}

// kind is bits 6-5: 1 is an unsigned halfword, 2 a signed byte and 3 a signed halfword. Only kind
// 1 stores; other store encodings return without any effect.
void HalfTransfer(ArmState *s, uint32_t op)
{
    const bool pre = Bit(op, 24), up = Bit(op, 23), wb = Bit(op, 21), load = Bit(op, 20);
    const uint32_t kind = Bits(op, 6, 5), rn = Bits(op, 19, 16), rd = Bits(op, 15, 12);
    if (!load && kind != 1)
        return; // doubleword space: unrecognized here
    const uint32_t base = Operand(s, rn, 4);
    // The immediate offset is split into a high nibble and a low nibble: 0x2 and 0x6 give 0x26.
    const uint32_t offset = Bit(op, 22) ? (Bits(op, 11, 8) << 4 | Bits(op, 3, 0)) : Operand(s, Bits(op, 3, 0), 4);
    const uint32_t moved = up ? base + offset : base - offset;
    const uint32_t address = pre ? moved : base;
    const bool writeBack = !pre || wb;
    if (!load) {
        Store16(address, Operand(s, rd, 8) & 0xFFFF);
        if (writeBack)
            WriteReg(s, rn, moved);
        return;
    }
    s->cyclesLeft -= Wait(address, false);
    uint32_t value;
    // An unsigned halfword at an odd address is rotated: 0xAABB becomes 0xBB0000AA. A signed
    // halfword at an odd address loads the sign-extended byte instead.
    if (kind == 1)
        value = Rotr(AlignedHalf(s, address), 8 * (address % 2));
    else if (kind == 2 || (address & 1))
        value = uint32_t(int32_t(int8_t(ByteAt(s, address))));
    else
        value = uint32_t(int32_t(int16_t(AlignedHalf(s, address))));
    if (writeBack)
        WriteReg(s, rn, moved);
    WriteReg(s, rd, value);
    s->cyclesLeft -= 1;
}

// Reads base and source without the r15 offset, and captures the source before the read. The old
// value is written to rd last, so rd may equal rm. Only the read is charged a wait.
void Swap(ArmState *s, uint32_t op)
{
    const bool byte = Bit(op, 22);
    const uint32_t address = s->r[Bits(op, 19, 16)];
    const uint32_t source = s->r[Bits(op, 3, 0)];
    s->cyclesLeft -= Wait(address, !byte);
    const uint32_t old = byte ? ByteAt(s, address) : Rotr(AlignedWord(s, address), 8 * (address % 4));
    if (byte)
        Store8(address, source & 0xFF);
    else
        Store32(address, source);
    WriteReg(s, Bits(op, 15, 12), old);
    s->cyclesLeft -= 1;
}

// Bit 23 clear selects the 32-bit form: the low 32 bits of m times f, plus the register in bits
// 15-12 when accumulating. S sets N and Z, clears C and leaves V. The costs are fixed whatever the
// operands.
void Multiply(ArmState *s, uint32_t op)
{
    const uint32_t m = s->r[Bits(op, 3, 0)], f = s->r[Bits(op, 11, 8)];
    const bool accumulate = Bit(op, 21), setFlags = Bit(op, 20);
    if (!Bit(op, 23)) {
        const uint32_t result = uint32_t(uint64_t(m) * f + (accumulate ? s->r[Bits(op, 15, 12)] : 0));
        WriteReg(s, Bits(op, 19, 16), result);
        if (setFlags) {
            SetFlag(s, FlagN, result >> 31);
            SetFlag(s, FlagZ, result == 0);
            SetFlag(s, FlagC, false);
        }
        s->cyclesLeft -= accumulate ? 5 : 4;
        return;
    }
    const uint32_t lo = Bits(op, 15, 12), hi = Bits(op, 19, 16);
    // Bit 22 selects signed operands. __int128 holds the product plus the 64-bit accumulator
    // before truncation, so -1 times 2 gives hi 0xFFFFFFFF and lo 0xFFFFFFFE.
    __int128 product = Bit(op, 22) ? __int128(int32_t(m)) * int32_t(f) : __int128(uint64_t(m) * f);
    if (accumulate)
        product += __int128((uint64_t(s->r[hi]) << 32) | s->r[lo]);
    const uint64_t result = uint64_t(product);
    // lo is written before hi, so when both name one register it ends up with the high word.
    WriteReg(s, lo, uint32_t(result));
    WriteReg(s, hi, uint32_t(result >> 32));
    if (setFlags) {
        SetFlag(s, FlagN, result >> 63);
        SetFlag(s, FlagZ, result == 0);
    }
    s->cyclesLeft -= accumulate ? 6 : 5;
}

void BlockTransfer(ArmState *s, uint32_t op)
{
    const bool pre = Bit(op, 24), up = Bit(op, 23), user = Bit(op, 22), wb = Bit(op, 21), load = Bit(op, 20);
    const uint32_t rn = Bits(op, 19, 16);
    uint32_t list = Bits(op, 15, 0);
    uint32_t size = 0;
    // Each listed register adds 4 bytes. An empty list moves r15 alone but steps the base by 0x40.
    for (int n = 0; n < 16; ++n)
        size += 4 * Bit(list, n);
    if (!list) {
        list = 1u << 15;
        size = 0x40;
    }
    const uint32_t base = s->r[rn];
    const uint32_t aligned = base & ~3u;
    // Registers always go lowest-first to ascending addresses. Decrementing modes start size bytes
    // below, for example STMDB with base 0x100 and r0, r1 stores at 0xF8 and 0xFC. newBase comes
    // from the unaligned base.
    uint32_t address = up ? (pre ? aligned + 4 : aligned) : (pre ? aligned - size : aligned - size + 4);
    const uint32_t newBase = up ? base + size : base - size;
    // With the S bit set in a mode whose bank is not the user one, r13 and r14 go to and from
    // r13Usr and r14Usr.
    const bool bankedUser = user && !UserBankLive(s->cpsr);
    int lowest = 0;
    while (!Bit(list, lowest))
        ++lowest;

    if (!load) {
        for (uint32_t n = 0; n < 16; ++n) {
            if (!Bit(list, n))
                continue;
            // r15 stores as r15 plus 8. A base in the list under writeback stores newBase, unless
            // it is the lowest register listed, which stores the old base.
            uint32_t value = s->r[n];
            if (n == 15)
                value = s->r[15] + 8;
            else if (bankedUser && n == 13)
                value = s->r13Usr;
            else if (bankedUser && n == 14)
                value = s->r14Usr;
            else if (n == rn && wb && int(n) != lowest)
                value = newBase;
            Store32(address, value);
            address += 4;
        }
        if (wb)
            WriteReg(s, rn, newBase);
        return;
    }
    const bool pcLoaded = Bit(list, 15);
    for (uint32_t n = 0; n < 16; ++n) {
        if (!Bit(list, n))
            continue;
        s->cyclesLeft -= Wait(address, true);
        const uint32_t value = AlignedWord(s, address);
        address += 4;
        // The user bank is used only when r15 is not loaded; with r15 in the list, the S bit
        // instead restores the saved status word.
        if (bankedUser && !pcLoaded && n == 13)
            s->r13Usr = value;
        else if (bankedUser && !pcLoaded && n == 14)
            s->r14Usr = value;
        else
            s->r[n] = value;
    }
    // Writeback is skipped when the base is in the list, so the loaded value is kept.
    if (wb && !Bit(list, rn))
        WriteReg(s, rn, newBase);
    s->cyclesLeft -= 1;
    // The status restore happens before WritePc, so alignment follows the restored T bit.
    if (pcLoaded) {
        if (user)
            if (uint32_t *spsr = SavedStatus(s))
                ArmSwitchMode(s, *spsr);
        WritePc(s, s->r[15]);
    }
}

// Bit 0 of the target selects Thumb state. ArmEarlyExit is called only when the T bit actually
// changes.
void Exchange(ArmState *s, uint32_t target)
{
    const bool thumb = target & 1;
    s->r[15] = thumb ? target & ~1u : target & ~3u;
    if (thumb != bool(s->cpsr & FlagT)) {
        SetFlag(s, FlagT, thumb);
        ArmEarlyExit(s);
    }
}

} // namespace

void ReferenceExecuteArm(ArmState *s, uint32_t op)
{
    const uint32_t slot = Bits(op, 27, 20), nibble = Bits(op, 7, 4);
    switch (Bits(op, 27, 25)) {
    case 0:
        if (nibble == 9) {
            // Slots 0x00-0x03 multiply and 0x08-0x0F multiply long; slots 0x10 and 0x14 swap a
            // word or a byte. Other nibble-9 words do nothing.
            if (slot <= 0x03 || (slot >= 0x08 && slot <= 0x0F))
                Multiply(s, op);
            else if (slot == 0x10 || slot == 0x14)
                Swap(s, op);
            return;
        }
        if (Bit(op, 7) && Bit(op, 4)) {
            HalfTransfer(s, op);
            return;
        }
        if (Bits(op, 24, 23) == 2 && !Bit(op, 20)) { // TST/TEQ/CMP/CMN without S
            // The bit 4 clear forms are MRS and MSR with a register. Nibble 1 in slot 0x12
            // exchanges to rm read at r15 plus 4.
            if (!Bit(op, 4))
                StatusTransfer(s, op);
            else if (nibble == 1 && slot == 0x12)
                Exchange(s, Operand(s, Bits(op, 3, 0), 4));
            else if (nibble == 1 && slot == 0x16) {
                // Leading zeros are counted from bit 31 down: 0x00010000 gives 15, and 0 gives 32.
                const uint32_t v = s->r[Bits(op, 3, 0)];
                uint32_t zeros = 0;
                while (zeros < 32 && !(v & (0x80000000u >> zeros)))
                    ++zeros;
                WriteReg(s, Bits(op, 15, 12), zeros);
            } else if (nibble == 3 && slot == 0x12) {
                // The target is read before r14 is written, so branching through r14 uses its old
                // value; the link gets bit 0 set in Thumb state.
                const uint32_t target = s->r[Bits(op, 3, 0)];
                s->r[14] = s->r[15] | ((s->cpsr & FlagT) ? 1 : 0);
                Exchange(s, target);
            }
            return;
        }
        DataProcessing(s, op);
        return;
    case 1:
        // Bit 21 marks MSR with an immediate; the other compare slots without S are ignored.
        if (Bits(op, 24, 23) == 2 && !Bit(op, 20)) {
            if (Bit(op, 21))
                StatusTransfer(s, op);
            return;
        }
        DataProcessing(s, op);
        return;
    case 2: SingleTransfer(s, op); return;
    case 3:
        // Bit 4 set in this class stores and loads nothing.
        if (!Bit(op, 4))
            SingleTransfer(s, op);
        return;
    case 4: BlockTransfer(s, op); return;
    case 5:
        // The link takes r15 as stored, with no offset added.
        if (Bit(op, 24))
            s->r[14] = s->r[15];
        // Shifting the 24-bit field left 8 and then arithmetically right 6 sign-extends it and
        // multiplies by 4. Field 0xFFFFFE gives -8, so r15 moves by -4.
        s->r[15] += 4 + uint32_t(int32_t(Bits(op, 23, 0) << 8) >> 6);
        return;
    case 6: return; // coprocessor transfers: unrecognized
    default:
        // Bit 24 set calls BiosCall with the 24-bit comment field; the rest of this class is
        // ignored.
        if (Bit(op, 24))
            BiosCall(s, Bits(op, 23, 0));
        return;
    }
}

} // namespace Tavrin::Test
