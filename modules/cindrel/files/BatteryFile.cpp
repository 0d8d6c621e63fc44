/*
 * Loads and saves the cartridge RAM, Cartridge.ramPages pages of 8 KB at CpuSpace $6000, through
 * the battery file object below, which calls Judge to accept or refuse a file's bytes. Each load
 * first copies the RAM into a vector and then copies that vector back.
 */
#include "modules/cindrel/files/BatteryFile.h"

#include "common/zorvan/Console.h"
#include "modules/cindrel/machine/Machine.h"
#include "modules/common/BatteryFile.h"

#include <algorithm>
#include <vector>

namespace Cindrel {

namespace {

// Other programs write the RAM behind a header of this size.
constexpr size_t ForeignHeaderSize = 16;

ConsoleFiles::BatteryFile battery;

bool Judge(const std::vector<uint8_t> &file, std::vector<uint8_t> &ram)
{
    // Only two lengths pass: for two RAM pages, 16384 or 16400 bytes. Any other length returns
    // false with ram untouched.
    if (file.size() != ram.size() && file.size() != ram.size() + ForeignHeaderSize)
        return false;
    // Copies the last ram.size() bytes, so a file with the 16-byte header is read from past it.
    std::copy(file.end() - std::ptrdiff_t(ram.size()), file.end(), ram.begin());
    return true;
}

ConsoleFiles::BatteryRule rule{0, Judge, nullptr};

uint8_t *Ram() { return CpuSpace + 0x6000; }
size_t RamSize() { return size_t(Cartridge.ramPages) * 0x2000; }

} // namespace

bool LoadBatteryFile(const std::string &name)
{
    printConsole("Opening %s...", name.c_str());
    // Set on each load, since the RAM size follows the running cartridge.
    rule.largestFile = RamSize() + ForeignHeaderSize;
    std::vector<uint8_t> image(Ram(), Ram() + RamSize());
    const bool loaded = battery.Load(name, rule, image, CartridgeCrc());
    // Copied back whatever loaded says, so the RAM holds what Load left in the image.
    std::copy(image.begin(), image.end(), Ram());
    printConsole("%s\n", loaded ? "OK" : "FAILED");
    return loaded;
}

bool SaveBatteryFile(const std::string &name)
{
    printConsole("\nOpening %s...writing...", name.c_str());
    const bool ok = battery.Save(std::vector<uint8_t>(Ram(), Ram() + RamSize()));
    printConsole("%s\n", ok ? "OK" : "FAILED");
    return ok;
}

std::string TakeBatteryNote() { return battery.TakeNote(); }

} // namespace Cindrel
