// The state file: a snapshot of the running machine for the save slots, as
// a gzip stream. After inflating: a 16-byte header ("STD" 0x1A, version 5,
// the cartridge's complement byte, the flash and EEPROM exponents, the
// cartridge's CRC-32 and a 1 that marks it), the CPU,
// flash, EEPROM and clock records, the machine word block, the six memory
// blocks, then the save memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tavrin {

// True only when the whole file was written and renamed over the slot's
// file; on failure the old file stays, one console line says so and reason
// (when given) holds why, a clause that continues the user's sentence.
bool SaveStateFile(const std::string &name, std::string *reason = nullptr);

// Reads and checks the whole file before applying anything: a file of
// another cartridge or save memory, cut short or with a field the machine
// cannot hold is refused with one console line naming the reason and what
// exactly is wrong, and the machine stays as it was. True when the state
// was applied; otherwise the reason (one of the shared wordings of
// common/zorvan/Refusal.h) is put in reason when given.
bool LoadStateFile(const std::string &name, std::string *reason = nullptr);

// The same two steps in memory, on the inflated image; name is only for
// the console line.
std::vector<uint8_t> StateImage();
bool LoadStateBytes(const std::vector<uint8_t> &bytes, const std::string &name, std::string *reason = nullptr);

// The CRC-32 of the cartridge a state file was saved from, from its
// header alone; false when it records none (a state from before it did).
bool StateFileImage(const char *name, uint32_t &image);

} // namespace Tavrin
