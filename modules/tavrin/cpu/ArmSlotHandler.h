// The handler of each opcode-table slot, by the slot's key: the table takes
// their addresses, and the run loop inlines those of the slots games run
// most.
#pragma once

#include "modules/tavrin/cpu/ArmBlockTransfer.h"
#include "modules/tavrin/cpu/ArmBranch.h"
#include "modules/tavrin/cpu/ArmDataProc.h"
#include "modules/tavrin/cpu/ArmMultiply.h"
#include "modules/tavrin/cpu/ArmOpcodeTable.h"
#include "modules/tavrin/cpu/ArmSlotKey.h"
#include "modules/tavrin/cpu/ArmTransfer.h"

namespace Tavrin {

// Runs the handler of the slots whose key is K.
template <SlotKey K>
[[gnu::always_inline]] inline void ArmRunSlot(ArmState *s, uint32_t op)
{
    if constexpr (K.kind == ArmKind::DataProc)
        ArmOp_DataProc<K>(s, op);
    else if constexpr (K.kind == ArmKind::MrsCpsr || K.kind == ArmKind::MsrCpsrReg ||
                       K.kind == ArmKind::MrsSpsr || K.kind == ArmKind::MsrSpsrReg ||
                       K.kind == ArmKind::MsrCpsrImm || K.kind == ArmKind::MsrSpsrImm)
        ArmOp_Psr<K>(s, op);
    else if constexpr (K.kind == ArmKind::LoadStore)
        ArmOp_LoadStore<K>(s, op);
    else if constexpr (K.kind == ArmKind::LoadStoreHalf)
        ArmOp_LoadStoreHalf<K>(s, op);
    else if constexpr (K.kind == ArmKind::Multiply)
        ArmOp_Multiply<K>(s, op);
    else if constexpr (K.kind == ArmKind::MultiplyLong)
        ArmOp_MultiplyLong<K>(s, op);
    else if constexpr (K.kind == ArmKind::Swap)
        ArmOp_Swap<K>(s, op);
    else if constexpr (K.kind == ArmKind::BlockTransfer)
        ArmOp_BlockTransfer<K>(s, op);
    else if constexpr (K.kind == ArmKind::Branch || K.kind == ArmKind::BranchLink)
        ArmOp_Branch<K>(s, op);
    else if constexpr (K.kind == ArmKind::BranchExchange || K.kind == ArmKind::BranchLinkExchange)
        ArmOp_BranchExchange<K>(s, op);
    else if constexpr (K.kind == ArmKind::CountLeadingZeros)
        ArmOp_CLZ<K>(s, op);
    else if constexpr (K.kind == ArmKind::Coprocessor)
        ArmOp_Coprocessor<K>(s, op);
    else if constexpr (K.kind == ArmKind::SoftwareInterrupt)
        ArmOp_SWI<K>(s, op);
    else
        ReportUndefinedOpcode(s, op);
}

} // namespace Tavrin
