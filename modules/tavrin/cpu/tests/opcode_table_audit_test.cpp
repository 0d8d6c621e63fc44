// Every one of the 4096 table slots against an expectation written here from
// the slot tables: which family each slot belongs to, with what operation,
// operand, shift and addressing bits, and which slots share a handler.
#include "modules/tavrin/cpu/ArmOpcodeTable.h"
#include "modules/tavrin/cpu/ArmSlotKey.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Tavrin::Test {
namespace {

// Restricts a rule to odd or even slots; AnySlot matches both.
enum Parity { AnySlot, OddSlot, EvenSlot };
// Block masks carry one bit per block, so bit b stands for block b. EvenBlocks sets bits 0, 2, …,
// 14 and OddBlocks sets bits 1, 3, …, 15.
constexpr uint32_t AllBlocks = 0xFFFF, EvenBlocks = 0x5555, OddBlocks = 0xAAAA;
constexpr uint32_t Blk(uint32_t b) { return 1u << b; }

// A rule applies to a (block, slot) pair when the block's bit is in blocks, the slot lies in the
// inclusive range lo..hi, and the slot's parity agrees.
struct Rule {
    uint32_t blocks;
    uint32_t lo, hi;
    ArmKind kind;
    Parity parity = AnySlot;
};

// First match wins, in the order of the slot tables.
const Rule Rules[] = {
    {Blk(9), 0x00, 0x03, ArmKind::Multiply},
    {Blk(9), 0x08, 0x0F, ArmKind::MultiplyLong},
    {Blk(9), 0x10, 0x10, ArmKind::Swap},
    {Blk(9), 0x14, 0x14, ArmKind::Swap},
    {Blk(9), 0x00, 0x1F, ArmKind::Undefined},
    {Blk(0xB), 0x00, 0x1F, ArmKind::LoadStoreHalf},
    {Blk(0xD) | Blk(0xF), 0x00, 0x1F, ArmKind::LoadStoreHalf, OddSlot},
    {Blk(0xD) | Blk(0xF), 0x00, 0x1F, ArmKind::Undefined, EvenSlot},
    {EvenBlocks, 0x10, 0x10, ArmKind::MrsCpsr},
    {EvenBlocks, 0x12, 0x12, ArmKind::MsrCpsrReg},
    {EvenBlocks, 0x14, 0x14, ArmKind::MrsSpsr},
    {EvenBlocks, 0x16, 0x16, ArmKind::MsrSpsrReg},
    {Blk(1), 0x12, 0x12, ArmKind::BranchExchange},
    {Blk(1), 0x16, 0x16, ArmKind::CountLeadingZeros},
    {Blk(3), 0x12, 0x12, ArmKind::BranchLinkExchange},
    {AllBlocks, 0x10, 0x10, ArmKind::Undefined},
    {AllBlocks, 0x12, 0x12, ArmKind::Undefined},
    {AllBlocks, 0x14, 0x14, ArmKind::Undefined},
    {AllBlocks, 0x16, 0x16, ArmKind::Undefined},
    {AllBlocks, 0x00, 0x1F, ArmKind::DataProc},
    {AllBlocks, 0x30, 0x30, ArmKind::Undefined},
    {AllBlocks, 0x34, 0x34, ArmKind::Undefined},
    {AllBlocks, 0x32, 0x32, ArmKind::MsrCpsrImm},
    {AllBlocks, 0x36, 0x36, ArmKind::MsrSpsrImm},
    {AllBlocks, 0x20, 0x3F, ArmKind::DataProc},
    {AllBlocks, 0x40, 0x5F, ArmKind::LoadStore},
    {EvenBlocks, 0x60, 0x7F, ArmKind::LoadStore},
    {OddBlocks, 0x60, 0x7F, ArmKind::Undefined},
    {AllBlocks, 0x80, 0x9F, ArmKind::BlockTransfer},
    {AllBlocks, 0xA0, 0xAF, ArmKind::Branch},
    {AllBlocks, 0xB0, 0xBF, ArmKind::BranchLink},
    {EvenBlocks, 0xC0, 0xDF, ArmKind::Coprocessor},
    {OddBlocks, 0xC0, 0xDF, ArmKind::Undefined},
    {AllBlocks, 0xE0, 0xEF, ArmKind::Coprocessor},
    {AllBlocks, 0xF0, 0xFF, ArmKind::SoftwareInterrupt},
};

// Walks Rules in order and returns the first match, so the narrow rules shadow the catch-alls
// after them. For example, block 9 slot 0x10 hits Swap, while slot 0x12 falls to block 9's
// Undefined rule. In block 0xD, slot 0x0B (odd) is LoadStoreHalf and slot 0x0A is Undefined.
ArmKind ExpectedKind(uint32_t block, uint32_t slot)
{
    for (const Rule &r : Rules) {
        if (!(r.blocks & Blk(block)) || slot < r.lo || slot > r.hi)
            continue;
        if ((r.parity == OddSlot && !(slot & 1)) || (r.parity == EvenSlot && (slot & 1)))
            continue;
        return r.kind;
    }
    // Reached only when no rule covers the pair.
    return ArmKind::Undefined;
}

// The shift of the register forms, by block: 0/8 LSL, 2/A LSR, 4/C ASR,
// 6/E ROR, and 1 LSL, 3 LSR, 5 ASR, 7 ROR by register.
const ShiftKind BlockShift[16] = {ShiftKind::Lsl, ShiftKind::Lsl, ShiftKind::Lsr, ShiftKind::Lsr,
                                  ShiftKind::Asr, ShiftKind::Asr, ShiftKind::Ror, ShiftKind::Ror,
                                  ShiftKind::Lsl, ShiftKind::Lsl, ShiftKind::Lsr, ShiftKind::Lsr,
                                  ShiftKind::Asr, ShiftKind::Asr, ShiftKind::Ror, ShiftKind::Ror};

// Labels assertion failures; block 11 slot 5 reads "block B slot 0x05", well within the 32 bytes.
std::string Where(uint32_t block, uint32_t slot)
{
    char text[32];
    std::snprintf(text, sizeof text, "block %X slot 0x%02X", block, slot);
    return text;
}

// Checks all 16 × 256 slots: ClassifyArmSlot must give the expected kind, and the table entry at
// index block << 8 | slot (block 3 slot 0x12 is 0x312) must be ReportUndefinedOpcode exactly when
// that kind is Undefined.
TEST(OpcodeTableAudit, EverySlotHoldsItsFamily)
{
    int undefined = 0;
    for (uint32_t block = 0; block < 16; ++block) {
        for (uint32_t slot = 0; slot < 256; ++slot) {
            const SlotKey key = ClassifyArmSlot(block, slot);
            const ArmKind expected = ExpectedKind(block, slot);
            const std::string where = Where(block, slot);
            // ASSERT stops at the first wrong kind, since the field checks below assume the kind
            // matches.
            ASSERT_EQ(int(key.kind), int(expected)) << where;
            const ArmOpHandler handler = ArmOpcodeTable[block << 8 | slot];
            EXPECT_EQ(handler == &ReportUndefinedOpcode, expected == ArmKind::Undefined) << where;
            undefined += expected == ArmKind::Undefined;

            // The ALU op sits in slot bits 1-4 and S in bit 0, so slot 0x1B is op 13 with S set.
            // Slots from 0x20 on take an immediate; below that, odd blocks shift by register.
            if (expected == ArmKind::DataProc) {
                EXPECT_EQ(key.aluOp, (slot >> 1) & 15) << where;
                EXPECT_EQ(key.setFlags, bool(slot & 1)) << where;
                const Operand operand = slot >= 0x20 ? Operand::Immediate
                                      : (block & 1) ? Operand::ShiftByRegister
                                                    : Operand::ShiftByImmediate;
                EXPECT_EQ(int(key.operand), int(operand)) << where;
                if (operand != Operand::Immediate) {
                    EXPECT_EQ(int(key.shift), int(BlockShift[block])) << where;
                }
                // The test operations exist only with S.
                EXPECT_FALSE(((slot >> 1) & 15) >= 8 && ((slot >> 1) & 15) <= 11 && !(slot & 1)) << where;
            }
            // The register forms of MSR carry the block's shift as a shift-by-immediate operand.
            if (expected == ArmKind::MsrCpsrReg || expected == ArmKind::MsrSpsrReg) {
                EXPECT_EQ(int(key.operand), int(Operand::ShiftByImmediate)) << where;
                EXPECT_EQ(int(key.shift), int(BlockShift[block])) << where;
            }
            // key.bits keeps slot bits 0, 2, 3 and 4 (mask 0x1D) as they are. Bit 1 survives only
            // when pre-indexed, so post-indexed slot 0x42 must clear it.
            if (expected == ArmKind::LoadStore) {
                const bool pre = slot & 0x10;
                EXPECT_EQ(key.bits & 0x1D, slot & 0x1D) << where; // P U B L
                EXPECT_EQ(bool(key.bits & 2), pre && (slot & 2)) << where;
                EXPECT_EQ(int(key.operand), int(slot >= 0x60 ? Operand::ShiftByImmediate : Operand::Immediate))
                    << where;
                if (slot >= 0x60) {
                    EXPECT_EQ(int(key.shift), int(BlockShift[block])) << where;
                }
            }
            // Block B picks store or unsigned load by the slot's bit 0; block D loads a signed
            // byte and block F a signed halfword.
            if (expected == ArmKind::LoadStoreHalf) {
                const HalfKind half = block == 0xB ? ((slot & 1) ? HalfKind::LoadUnsigned : HalfKind::Store)
                                    : block == 0xD ? HalfKind::LoadSignedByte
                                                   : HalfKind::LoadSignedHalf;
                EXPECT_EQ(int(key.half), int(half)) << where;
                EXPECT_EQ(key.bits & 0x1D, slot & 0x1D) << where; // P U I L
            }
            // Block transfers keep all five low slot bits.
            if (expected == ArmKind::BlockTransfer) {
                EXPECT_EQ(key.bits, slot & 0x1F) << where;
            }
            if (expected == ArmKind::Multiply || expected == ArmKind::MultiplyLong) {
                EXPECT_EQ(key.setFlags, bool(slot & 1)) << where;
            }
        }
    }
    // The Undefined expectations summed over every block and slot must come to exactly 607.
    EXPECT_EQ(undefined, 607);
}

// Compares handler pointers, so slots whose decoding cannot differ must point at one function.
TEST(OpcodeTableAudit, RepeatedSlotsShareOneHandler)
{
    auto at = [](uint32_t block, uint32_t slot) { return ArmOpcodeTable[block << 8 | slot]; };
    for (uint32_t slot = 0; slot < 256; ++slot) {
        // Blocks 8, A, C, E repeat 0, 2, 4, 6.
        for (uint32_t block = 8; block < 16; block += 2) {
            // BlockShift gives blocks 8, A, C and E the same shift as blocks 0, 2, 4 and 6, and
            // they carry no other distinction in these checks.
            EXPECT_EQ(at(block, slot), at(block - 8, slot)) << Where(block, slot);
        }
        // Immediate data processing, MSR and immediate-offset transfers are the
        // same in every block.
        if (slot >= 0x20 && slot < 0x60)
            for (uint32_t block = 1; block < 16; ++block) {
                // In slots 0x20-0x5F the block bits are not decoded, so every block must reuse
                // block 0's entry.
                EXPECT_EQ(at(block, slot), at(0, slot)) << Where(block, slot);
            }
        if (slot >= 0x80)
            for (uint32_t block = 1; block < 16; ++block)
                if (!(slot >= 0xC0 && slot < 0xE0)) {
                    // Slots 0xC0-0xDF are left out because there odd blocks are Undefined while
                    // even ones are Coprocessor.
                    EXPECT_EQ(at(block, slot), at(0, slot)) << Where(block, slot);
                }
    }
    // The T forms are the plain post-indexed forms.
    for (uint32_t slot : {0x40u, 0x45u, 0x48u, 0x4Du, 0x60u, 0x6Du}) {
        // OR-ing 2 into a post-indexed slot selects the T form, which must share the plain form's
        // handler, matching the cleared write-back bit checked above.
        EXPECT_EQ(at(0, slot | 2), at(0, slot)) << Where(0, slot);
    }
    for (uint32_t slot : {0x01u, 0x04u, 0x09u, 0x0Cu}) {
        // The same holds for block B's post-indexed halfword slots.
        EXPECT_EQ(at(0xB, slot | 2), at(0xB, slot)) << Where(0xB, slot);
    }
    // MRS ignores the shift field.
    for (uint32_t block = 2; block < 16; block += 2) {
        // Slots 0x10 and 0x14 are MRS in every even block, and every even block must use block 0's
        // handler.
        EXPECT_EQ(at(block, 0x10), at(0, 0x10)) << Where(block, 0x10);
        EXPECT_EQ(at(block, 0x14), at(0, 0x14)) << Where(block, 0x14);
    }
    // Different forms do not share.
    EXPECT_NE(at(0, 0x40), at(0, 0x41));
    // Pre-indexed slot 0x52 writes back and 0x50 does not, so they need separate handlers.
    EXPECT_NE(at(0, 0x50), at(0, 0x52));
    // Block 1 shifts by register and block 0 by immediate.
    EXPECT_NE(at(1, 0x08), at(0, 0x08));

    // Counts unique handler pointers across the whole table, records the count as a test property
    // and bounds it below 700.
    std::set<ArmOpHandler> distinct(ArmOpcodeTable.begin(), ArmOpcodeTable.end());
    RecordProperty("distinct_handlers", int(distinct.size()));
    EXPECT_LT(distinct.size(), 700u);
}

} // namespace
} // namespace Tavrin::Test
