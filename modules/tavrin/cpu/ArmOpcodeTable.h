// The 4096-slot ARM handler table, indexed by opcode bits 7-4 (the block)
// and 27-20 (the slot).
#pragma once

#include "modules/tavrin/cpu/ArmState.h"

#include <array>
#include <cstdint>

namespace Tavrin {

using ArmOpHandler = void (*)(ArmState *, uint32_t);

// Hidden from other libraries, so that the run loop reaches it at a fixed
// place instead of looking up its address on every instruction.
[[gnu::visibility("hidden")]] extern const std::array<ArmOpHandler, 4096> ArmOpcodeTable;

// Bits 4-7 of the opcode above bits 20-27, ((op >> 4) & 0xF) << 8 |
// ((op >> 20) & 0xFF), taken with one multiply (which the compiler may make
// a shift and an add): its 2^24 term lifts bits 4-7 to 28-31 and drops bits
// 20-27 off the top, its 2^0 term leaves bits 20-27 in place, and as the two
// share no bit nothing carries. The ARM slice's dispatch takes it so.
inline constexpr uint32_t ArmTableIndex(uint32_t op)
{
    return ((op & 0x0FF000F0u) * 0x01000001u) >> 20;
}
static_assert(ArmTableIndex(0xE12FFF1Eu) == 0x112 && ArmTableIndex(0xFFFFFFFFu) == 0xFFF &&
              ArmTableIndex(0x0A0000F0u) == 0xFA0 && ArmTableIndex(0xF00FFF0Fu) == 0);

// Prints the unrecognized-opcode line when the trace is on; changes nothing.
// The word a fetch from unmapped memory reads lands here too, and runs what
// the bus holds instead.
void ReportUndefinedOpcode(ArmState *s, uint32_t op);

// When the instruction before r15 was fetched from unmapped memory: runs the
// word the bus holds and returns true.
bool ArmRunOpenBus(ArmState *s);

} // namespace Tavrin
