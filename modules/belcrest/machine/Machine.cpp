// The machine's records, its reset, one frame's run, and its shutdown.
#include "modules/belcrest/machine/Machine.h"

#include "common/zorvan/Console.h"
#include "modules/belcrest/cpu/Z80Bus.h"
#include "modules/belcrest/machine/MachineHooks.h"
#include "modules/belcrest/machine/MachineParts.h"
#include "modules/sounddriver/SoundDriver.h"
#include "modules/belcrest/vdp/Vdp.h"

#include <algorithm>

namespace Belcrest {

// LoadStateFile refuses any state whose stored word differs from this value, so changing its bits
// makes existing saves unloadable.
uint32_t MachineWord = 0x200;
uint8_t VerboseFlags = 1;
int32_t FrameSkip = 3;
int32_t FrameSkipCounter;
int32_t FramePeriod = DefaultFramePeriod;
int32_t LinePeriod = DefaultLinePeriod;
std::string BatteryFileName;
std::string DiskFileName = "SF7000.DSK";

std::unique_ptr<uint8_t[]> CpuSpace;
std::array<std::unique_ptr<uint8_t[]>, MaxRomPages> RomPages;
unsigned RomPageCount;
uint8_t RomPageMask;
uint8_t RegionWritable[4];
uint8_t MapperRegisters[4];
// This is the number of 16 KB cartridge RAM pages written back at shutdown, and SaveBatteryFile
// writes nothing while it is 0. LoadBatteryFile sets it to the pages found in the file, and a
// state load keeps the larger of the state's count and BatteryPagesLoaded.
uint8_t CartRamPagesUsed;
uint8_t BatteryPagesLoaded;
uint16_t KeyboardRows[8];

uint8_t CurrentLine;
uint8_t FirstVisibleLine;
uint8_t LastVisibleLine = 191;
uint8_t LineCounter;
uint8_t AutofireCounter;
int QuitFlag;

Z80State MachineCpu;
Ppi MachinePpi[2];
SerialEeprom MachineEeprom;
uint8_t Port1Latch;
uint8_t FmDetectLatch;
uint32_t CartridgeCrc;

void Progress(const char *text)
{
    if (VerboseFlags)
        printConsole("%s", text);
}

// CpuSpace must already be allocated, since this writes into it directly.
void MachineReset()
{
    const uint32_t type = MachineType();
    const bool tmsMachine = !(MachineWord & MachineHasMapper);

    static constexpr uint8_t MapperResetValues[4] = {0, 0, 1, 2};
    std::copy(std::begin(MapperResetValues), std::end(MapperResetValues), MapperRegisters);
    std::copy(std::begin(MapperResetValues), std::end(MapperResetValues), CpuSpace.get() + 0xDFFC);
    CpuSpace[0xC000] = 0;
    RegionWritable[0] = 0;
    RegionWritable[1] = type == MachineSf7000 ? 1 : 0;
    // With a mapper, region 2 starts read-only. This matches LoadStateFile, which derives it from
    // bit 3 of mapper register 0, and that register resets to 0.
    RegionWritable[2] = tmsMachine ? 1 : 0;
    RegionWritable[3] = 1;
    RebuildMemoryMap();

    VdpReset();

    CurrentLine = 0;
    LineCounter = 255;
    FirstVisibleLine = IsGameGear() ? 24 : 0;
    LastVisibleLine = IsGameGear() ? 167 : 191;
    SerialBitCount = 0;
    PauseHeld = 0;

    if (MachineWord & MachineHasEeprom) {
        EepromReset(MachineEeprom, CpuSpace.get() + 0x7F80, 4);
        std::fill(CpuSpace.get() + 0x4000, CpuSpace.get() + 0x7F80, EepromReadBit(MachineEeprom));
    }

    InitSoundDriver("LOG.MID");
    PsgReset(0);
    FmReset(4);
    PsgSync(1);
    FmSync(1);
    PpiReset(MachinePpi[0]);
    PpiReset(MachinePpi[1]);
    std::fill(std::begin(KeyboardRows), std::end(KeyboardRows), 0xFFFF);
    MachineCpu.linePeriod = LinePeriod;
    Z80Reset(MachineCpu);
}

bool MachineRunFrame() { return Z80RunFrame(MachineCpu); }

bool MachineShutdown()
{
    bool result = true;
    // The battery save must come before CpuSpace is released, because it reads cartridge RAM from
    // CpuSpace at $4000.
    if (CpuSpace)
        result = SaveBatteryFile(BatteryFileName);
    MidiClose();
    SerialClose();
    for (auto &page : RomPages)
        page.reset();
    RomPageCount = 0;
    RomPageMask = 0;
    DiskImage.clear();
    DiskImage.shrink_to_fit();
    CpuSpace.reset();
    std::fill(std::begin(Z80PageTable), std::end(Z80PageTable), nullptr);
    return result;
}

} // namespace Belcrest
