#include "modules/tavrin/cpu/ArmRun.h"

#include "modules/tavrin/cpu/ArmCondition.h"
#include "modules/tavrin/cpu/ArmHooks.h"
#include "modules/tavrin/cpu/ArmOpcodeTable.h"
#include "modules/tavrin/cpu/ArmSlotHandler.h"
#include "modules/tavrin/cpu/ArmPrefetch.h"
#include "modules/tavrin/cpu/IdleLoop.h"
#include "modules/tavrin/cpu/ThumbDecoder.h"

#include <array>
#include <iterator>

// The slices keep each handler's jumps apart; only GCC has this switch
// (a build with clang, the fuzz build, goes without it).
#if defined(__clang__)
#define QUINTAR_NO_CROSSJUMPING
#else
#define QUINTAR_NO_CROSSJUMPING gnu::optimize("no-crossjumping")
#endif

namespace Tavrin {

uint8_t FrameEnded = 0;

namespace {

[[gnu::always_inline]] inline void ArmExecute(ArmState *s, uint32_t op)
{
    // Most instructions run always (condition 0xE): the flags need no look.
    if (op >= 0xE0000000u) {
        if (op < 0xF0000000u) [[likely]]
            ArmOpcodeTable[ArmTableIndex(op)](s, op);
        else
            ReportUndefinedOpcode(s, op);
    } else if (ConditionPasses(op >> 28, s->cpsr)) {
        ArmOpcodeTable[ArmTableIndex(op)](s, op);
    }
}

[[gnu::always_inline]] inline void ArmStep(ArmState *s)
{
    const uint32_t pc = s->r[15];
    s->cyclesLeft -= FetchWait32(pc);
    const uint32_t op = HostWord(ReadPageTable[pc >> PageShift] + (pc & 0x3FFC));
    s->r[15] = pc + 4;
    ArmExecute(s, op);
}

// One instruction whose opcode the pipeline kept from before a store over
// it, charged as its fetch; false when none is kept for r15.
[[gnu::noinline]] bool StepHeldFetch(ArmState *s)
{
    uint32_t op;
    if (!TakeHeldFetch(s, op))
        return false;
    const uint32_t pc = s->r[15];
    if (s->cpsr & FlagT) {
        s->cyclesLeft -= FetchWait16(pc);
        s->r[15] = pc + 2;
        ThumbExecute(s, op, pc);
    } else {
        s->cyclesLeft -= FetchWait32(pc);
        s->r[15] = pc + 4;
        ArmExecute(s, op);
    }
    return true;
}

// The slice's cycles: those saved by an early exit come back.
inline void FoldEarlyExit(ArmState *s)
{
    if (s->earlyExit) {
        s->cyclesLeft += s->savedCycles;
        s->earlyExit = 0;
    }
}

// Whether an instruction of a group leaves r15 as its fetch set it, unless
// it also ends the slice (the halt register's store steps r15 back): the
// next fetch then takes its address from the one just fetched instead of
// reading it back from the record. Every other group may jump (format 5,
// POP and LDMIA that load r15, branches, BL, the open-bus path).
constexpr bool ThumbGroupKeepsPc(uint32_t group)
{
    return group != 0x08 && group != 0x17 && group != 0x19 && (group < 0x1A || group == 0x1E);
}

// The label of each THUMB opcode's top ten bits, in labels: its group's,
// but for the groups that hold several operations picked by further bits
// (format 4's sixteen, format 5's four, the eight register-offset
// transfers of formats 7 and 8), the label of its operation. Returns labels.
void *const *SpreadThumbLabels(void *const *groups, void *const *alu, void *const *high, void *const *offset,
                               void **labels)
{
    for (uint32_t i = 0; i < 1024; ++i) {
        const uint32_t group = i >> 5;
        if (group == 0x08)
            labels[i] = (i & 0x10) ? high[(i >> 2) & 3] : alu[i & 15];
        else if (group == 0x0A || group == 0x0B)
            labels[i] = offset[(i >> 3) & 7];
        else
            labels[i] = groups[group];
    }
    return labels;
}

// The THUMB instructions of one slice, fetched as ThumbStep fetches them,
// with the dispatch repeated at the end of every one of the 32 groups
// instead of one shared switch: each group's indirect jump then has a
// history of its own, and the host predicts the next group from the one
// just run far better than from a single jump for all of them. The groups
// that hold several operations (the ALU, the high-register forms, the
// register-offset transfers) get a label for each operation, picked by the
// dispatch itself, so no second jump inside them has to be predicted. The
// groups are ThumbExecuteGroup's cases, so both ways run the same code.
template <bool Lahf>
[[gnu::hot, QUINTAR_NO_CROSSJUMPING]] void ThumbRunSlice(ArmState *s)
{
    // Groups 0x08, 0x0A and 0x0B go by operation only.
    static void *const Groups[32] = {
        &&g00, &&g01, &&g02, &&g03, &&g04, &&g05, &&g06, &&g07, nullptr, &&g09, nullptr,
        nullptr, &&g0C, &&g0D, &&g0E, &&g0F, &&g10, &&g11, &&g12, &&g13, &&g14, &&g15,
        &&g16, &&g17, &&g18, &&g19, &&g1A, &&g1B, &&g1C, &&g1D, &&g1E, &&g1F};
    static void *const Alu[16] = {&&a0, &&a1, &&a2, &&a3, &&a4, &&a5, &&a6, &&a7,
                                  &&a8, &&a9, &&aA, &&aB, &&aC, &&aD, &&aE, &&aF};
    static void *const High[4] = {&&h0, &&h1, &&h2, &&h3};
    static void *const Offset[8] = {&&o0, &&o1, &&o2, &&o3, &&o4, &&o5, &&o6, &&o7};
    static void *spread[1024];
    static void *const *const Labels = SpreadThumbLabels(Groups, Alu, High, Offset, spread);
    uint32_t pc, op;

#define THUMB_NEXT(next)                                                               \
    do {                                                                               \
        if (s->cyclesLeft <= 0)                                                        \
            return;                                                                    \
        pc = (next);                                                                   \
        s->cyclesLeft -= FetchWait16(pc);                                              \
        op = HostHalf(ReadPageTable[pc >> PageShift] + (pc & 0x3FFE));                 \
        s->r[15] = pc + 2;                                                             \
        goto *Labels[op >> 6];                                                         \
    } while (0)
#define THUMB_GROUP(n)                                                                 \
    g##n : ThumbExecuteGroup<Lahf>(s, op, pc, 0x##n);                                  \
    THUMB_NEXT(ThumbGroupKeepsPc(0x##n) ? pc + 2 : s->r[15]);
    // Format 4 writes r0-r7 only; format 5 may write r15; formats 7 and 8
    // keep it as group 0x0A/0x0B does.
#define THUMB_ALU(n)                                                                   \
    a##n : ThumbAlu<Lahf>(s, op, 0x##n);                                               \
    THUMB_NEXT(pc + 2);
#define THUMB_HIGH(n)                                                                  \
    h##n : ThumbHighRegister<Lahf>(s, op, n);                                          \
    THUMB_NEXT(s->r[15]);
#define THUMB_OFFSET(n)                                                                \
    o##n : ThumbRegisterOffset(s, op, n);                                              \
    THUMB_NEXT(pc + 2);

    THUMB_NEXT(s->r[15]);
    THUMB_GROUP(00) THUMB_GROUP(01) THUMB_GROUP(02) THUMB_GROUP(03)
    THUMB_GROUP(04) THUMB_GROUP(05) THUMB_GROUP(06) THUMB_GROUP(07)
    THUMB_GROUP(09) THUMB_GROUP(0C) THUMB_GROUP(0D) THUMB_GROUP(0E)
    THUMB_GROUP(0F) THUMB_GROUP(10) THUMB_GROUP(11) THUMB_GROUP(12)
    THUMB_GROUP(13) THUMB_GROUP(14) THUMB_GROUP(15) THUMB_GROUP(16)
    THUMB_GROUP(17) THUMB_GROUP(18) THUMB_GROUP(19) THUMB_GROUP(1A)
    THUMB_GROUP(1B) THUMB_GROUP(1C) THUMB_GROUP(1D) THUMB_GROUP(1E)
    THUMB_GROUP(1F)
    THUMB_ALU(0) THUMB_ALU(1) THUMB_ALU(2) THUMB_ALU(3) THUMB_ALU(4) THUMB_ALU(5) THUMB_ALU(6) THUMB_ALU(7)
    THUMB_ALU(8) THUMB_ALU(9) THUMB_ALU(A) THUMB_ALU(B) THUMB_ALU(C) THUMB_ALU(D) THUMB_ALU(E) THUMB_ALU(F)
    THUMB_HIGH(0) THUMB_HIGH(1) THUMB_HIGH(2) THUMB_HIGH(3)
    THUMB_OFFSET(0) THUMB_OFFSET(1) THUMB_OFFSET(2) THUMB_OFFSET(3)
    THUMB_OFFSET(4) THUMB_OFFSET(5) THUMB_OFFSET(6) THUMB_OFFSET(7)
#undef THUMB_OFFSET
#undef THUMB_HIGH
#undef THUMB_ALU
#undef THUMB_GROUP
#undef THUMB_NEXT
}

// The slots whose handlers the ARM slice loop inlines, each given by one of
// its table indexes (every index of the same key goes the same way): those
// that the shared games' own ARM code runs most, nine in ten of their
// instructions (audio mixing and copying loops), and the calls and returns.
constexpr uint32_t InlinedSlots[] = {
    0x0A0, // B
    0x0B0, // BL
    0x112, // BX Rm
    0x028, // ADD Rd, Rn, #imm
    0x025, // SUBS Rd, Rn, #imm
    0x026, // RSB Rd, Rn, #imm
    0x03A, // MOV Rd, #imm
    0x03E, // MVN Rd, #imm
    0x035, // CMP Rn, #imm
    0x037, // CMN Rn, #imm
    0x020, // AND Rd, Rn, #imm
    0x03C, // BIC Rd, Rn, #imm
    0x008, // ADD Rd, Rn, Rm, LSL #n
    0x208, // ADD Rd, Rn, Rm, LSR #n
    0x00B, // ADCS Rd, Rn, Rm, LSL #n
    0x004, // SUB Rd, Rn, Rm, LSL #n
    0x207, // RSBS Rd, Rn, Rm, LSR #n
    0x018, // ORR Rd, Rn, Rm, LSL #n
    0x200, // AND Rd, Rn, Rm, LSR #n
    0x01A, // MOV Rd, Rm, LSL #n
    0x21A, // MOV Rd, Rm, LSR #n
    0x41B, // MOVS Rd, Rm, ASR #n
    0x015, // CMP Rn, Rm, LSL #n
    0x900, // MUL
    0x059, // LDR Rd, [Rn, #imm]
    0x051, // LDR Rd, [Rn, #-imm]
    0x049, // LDR Rd, [Rn], #imm
    0x058, // STR Rd, [Rn, #imm]
    0x27D, // LDRB Rd, [Rn, Rm, LSR #n]
    0xB1D, // LDRH Rd, [Rn, #imm]
    0xB15, // LDRH Rd, [Rn, #-imm]
    0xB1C, // STRH Rd, [Rn, #imm]
    0xB14, // STRH Rd, [Rn, #-imm]
    0xB0C, // STRH Rd, [Rn], #imm
    0x089, // LDMIA Rn, {...}
    0x08B, // LDMIA Rn!, {...}
    0x08A, // STMIA Rn!, {...}
    0x092, // STMDB Rn!, {...}
};
constexpr uint32_t InlinedCount = std::size(InlinedSlots);

// For each table index, 1 + the place in InlinedSlots of a slot of its key,
// or 0 for a call through the table.
constexpr std::array<uint8_t, 4096> BuildInlinedEntries()
{
    std::array<SlotKey, InlinedCount> inlinedKeys{};
    for (uint32_t k = 0; k < InlinedCount; ++k)
        inlinedKeys[k] = ClassifyArmIndex(InlinedSlots[k]);
    std::array<uint8_t, 4096> entries{};
    for (uint32_t i = 0; i < 4096; ++i) {
        const SlotKey key = ClassifyArmIndex(i);
        for (uint32_t k = 0; k < InlinedCount; ++k)
            if (key == inlinedKeys[k])
                entries[i] = uint8_t(1 + k);
    }
    return entries;
}
// Not constexpr: the 4,096 x 38 comparisons pass some compilers' limit on
// constant evaluation, and those fill the table at load time instead.
const std::array<uint8_t, 4096> InlinedEntries = BuildInlinedEntries();

// The label of each table index, in labels, from those of the inlined
// slots and the table call. Returns labels.
void *const *SpreadArmLabels(void *const *entries, void **labels)
{
    for (uint32_t i = 0; i < 4096; ++i)
        labels[i] = entries[InlinedEntries[i]];
    return labels;
}

// ArmTableIndex, with its multiply kept one instruction: left to itself the
// compiler makes it a copy, a shift and an add, two more on every dispatch.
[[gnu::always_inline]] inline uint32_t DispatchIndex(uint32_t op)
{
#if defined(__x86_64__)
    uint32_t index;
    asm("imull $0x01000001, %1, %0" : "=r"(index) : "r"(op & 0x0FF000F0u) : "cc");
    return index >> 20;
#else
    return ArmTableIndex(op);
#endif
}

// The ARM instructions of one slice, fetched and tested as ArmStep does them,
// with the dispatch repeated after every handler (each jump then has a
// history of its own, as THUMB's groups have) and the handlers of the
// slots games run most inlined; the others are called through the table.
[[gnu::hot, gnu::noinline, QUINTAR_NO_CROSSJUMPING]] void ArmRunSlice(ArmState *s)
{
    static void *const Entries[1 + InlinedCount] = {
        &&table, &&k00, &&k01, &&k02, &&k03, &&k04, &&k05, &&k06, &&k07, &&k08, &&k09, &&k10, &&k11, &&k12,
        &&k13, &&k14, &&k15, &&k16, &&k17, &&k18, &&k19, &&k20, &&k21, &&k22, &&k23, &&k24, &&k25, &&k26,
        &&k27, &&k28, &&k29, &&k30, &&k31, &&k32, &&k33, &&k34, &&k35, &&k36, &&k37};
    static_assert(InlinedCount == 38);
    // The label of every table index, so the dispatch takes one load
    // (label addresses exist only in here: the first slice spreads them).
    static void *spread[4096];
    static void *const *const Labels = SpreadArmLabels(Entries, spread);
    uint32_t op;

#define ARM_NEXT()                                                                     \
    do {                                                                               \
        for (;;) {                                                                     \
            if (s->cyclesLeft <= 0)                                                    \
                return;                                                                \
            const uint32_t pc = s->r[15];                                              \
            s->cyclesLeft -= FetchWait32(pc);                                          \
            op = HostWord(ReadPageTable[pc >> PageShift] + (pc & 0x3FFC));             \
            s->r[15] = pc + 4;                                                         \
            if (op - 0xE0000000u < 0x10000000u) [[likely]]                             \
                break;                                                                 \
            if (op >= 0xF0000000u)                                                     \
                ReportUndefinedOpcode(s, op);                                          \
            else if (ConditionPasses(op >> 28, s->cpsr))                               \
                break;                                                                 \
        }                                                                              \
        goto *Labels[DispatchIndex(op)];                                               \
    } while (0)
#define ARM_INLINED(n)                                                                 \
    k##n : ArmRunSlot<ClassifyArmIndex(InlinedSlots[1##n - 100])>(s, op);                \
    ARM_NEXT();

    ARM_NEXT();
table:
    ArmOpcodeTable[ArmTableIndex(op)](s, op);
    ARM_NEXT();
    ARM_INLINED(00) ARM_INLINED(01) ARM_INLINED(02) ARM_INLINED(03) ARM_INLINED(04) ARM_INLINED(05)
    ARM_INLINED(06) ARM_INLINED(07) ARM_INLINED(08) ARM_INLINED(09) ARM_INLINED(10) ARM_INLINED(11)
    ARM_INLINED(12) ARM_INLINED(13) ARM_INLINED(14) ARM_INLINED(15) ARM_INLINED(16) ARM_INLINED(17)
    ARM_INLINED(18) ARM_INLINED(19) ARM_INLINED(20) ARM_INLINED(21) ARM_INLINED(22) ARM_INLINED(23)
    ARM_INLINED(24) ARM_INLINED(25) ARM_INLINED(26) ARM_INLINED(27) ARM_INLINED(28) ARM_INLINED(29)
    ARM_INLINED(30) ARM_INLINED(31) ARM_INLINED(32) ARM_INLINED(33) ARM_INLINED(34) ARM_INLINED(35)
    ARM_INLINED(36) ARM_INLINED(37)
#undef ARM_INLINED
#undef ARM_NEXT
}

} // namespace

void ArmStepInstruction(ArmState *s)
{
    if (Prefetched.count && StepHeldFetch(s))
        return;
    // As the run loop steps, so that single steps go the same way.
#ifdef TAVRIN_HOST_FLAGS
    if ((s->cpsr & FlagT) && HostHasLahf) {
        ThumbStep<true>(s);
        return;
    }
#endif
    if (s->cpsr & FlagT)
        ThumbStep(s);
    else
        ArmStep(s);
}

namespace {

// Polling loops may be charged in bulk only between these brackets, so
// single steps always execute every turn.
struct IdleArmed {
    IdleArmed() { Idle.armed = 1; }
    ~IdleArmed() { Idle.armed = 0; }
};

} // namespace

int ArmRunFrame(ArmState *s)
{
    const IdleArmed armed;
    for (;;) {
        // Kept opcodes first; the store that kept them cut the slice.
        while (Prefetched.count && s->cyclesLeft > 0 && StepHeldFetch(s)) {
        }
        // The instruction set is chosen once per slice; anything that changes
        // it cuts the slice short.
        if (s->cpsr & FlagT) {
#ifdef TAVRIN_HOST_FLAGS
            if (HostHasLahf)
                ThumbRunSlice<true>(s);
            else
#endif
                ThumbRunSlice<false>(s);
        } else {
            ArmRunSlice(s);
        }
        IdleSliceEnded();

        if (s->earlyExit) {
            FoldEarlyExit(s);
        } else {
            const uint32_t pending = LineHook(s);
            if (pending == LineHookStop)
                return 0;
            // A store made while the line step ran (DMA into the interrupt
            // registers) may have cut a slice that had already ended; fold
            // it now so a mode or T change in the next slice still cuts it.
            FoldEarlyExit(s);
            s->cyclesLeft += s->sliceLength;
            s->irqRequest = pending;
        }

        ArmEnterIrq(s);

        if (FrameEnded) {
            FrameEnded = 0;
            return 1;
        }
    }
}

} // namespace Tavrin
