// Builds the handler table at compile time from the slot classifier: each
// slot's key picks its family and becomes the family's template argument.
#include "modules/tavrin/cpu/ArmOpcodeTable.h"

#include "modules/tavrin/bus/OpenBus.h"
#include "modules/tavrin/cpu/ArmSlotHandler.h"

#include <cstdio>
#include <utility>

namespace Tavrin {

void ReportUndefinedOpcode(ArmState *s, uint32_t op)
{
    if (op == OpenBusFill * 0x01010101u && ArmRunOpenBus(s))
        return;
    if (s->reportUnknown)
        std::printf("ARM: Unrecognized opcode 0x%08X at 0x%08X\n", op, s->r[15] - 4);
}

namespace {

// The undefined slots hold the report itself.
template <SlotKey K>
constexpr ArmOpHandler TableEntry()
{
    if constexpr (K.kind == ArmKind::Undefined)
        return &ReportUndefinedOpcode;
    else
        return &ArmRunSlot<K>;
}

template <std::size_t... I>
constexpr std::array<ArmOpHandler, 4096> BuildTable(std::index_sequence<I...>)
{
    return {TableEntry<ClassifyArmIndex(uint32_t(I))>()...};
}

} // namespace

constexpr std::array<ArmOpHandler, 4096> ArmOpcodeTable = BuildTable(std::make_index_sequence<4096>{});

} // namespace Tavrin
