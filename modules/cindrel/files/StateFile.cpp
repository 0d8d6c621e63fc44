/*
 * Saves the running machine to a state file and restores it. The file is a 16-byte header (magic
 * ending in the version, a 16-bit cartridge checksum, a zero byte, the cartridge CRC-32 and a mark
 * saying it is there), then the CPU record, a 1024-byte hardware block, the raw CPU, video, sprite
 * and PPU spaces, the sound unit, the mapper bytes and mapper sound, and last the pattern RAM when
 * the board has one. Page pointers are stored as signed positions through Position and Pointer.
 * LoadStateBytes checks the whole file into local copies and writes machine globals only once
 * every check has passed.
 */
#include "modules/cindrel/files/StateFile.h"

#include "common/zorvan/ByteStream.h"
#include "common/zorvan/Refusal.h"
#include "common/zorvan/SafeFile.h"
#include "modules/cindrel/machine/MapperFramework.h"
#include "modules/common/StateSlots.h"

#include <cstring>
#include <vector>

namespace Cindrel {

namespace {

// ReadHardwareBlock reads 144 bytes of fields and skips the rest, and WriteHardwareBlock pads with
// zeros to this size, so the blocks after it keep their offsets.
constexpr int HardwareBlockSize = 1024;
constexpr uint8_t StateVersion = 3;
// The version is the fifth magic byte, so a file of another version fails the same comparison as a
// file of another console.
constexpr uint8_t Magic[5] = {'S', 'T', 'B', 0x1A, StateVersion};

// The board's holds on the IRQ line, marked so that files saved before
// they were kept (0 there) are told apart.
constexpr uint32_t IrqSourcesMarked = 0x100;

// Header bytes 8-11 hold the cartridge's CRC-32 (program and pattern ROM)
// and byte 12 is 1 to say so: the 16-bit sum before them lets many pairs of
// games through. States written before carry zeros there and skip the check.
constexpr size_t CrcAt = 8, CrcMarkAt = 12;

// A page pointer as a signed position: n >= 0 into the cartridge buffer,
// -n - 1 into the machine's own space. -1 << 31 when it lies elsewhere.
constexpr int32_t Nowhere = INT32_MIN;

// A page at offset 0x4000 in the ROM gives 0x4000; a page at CpuSpace + 0x6000 that is not in the
// ROM gives -0x6001. The whole page must fit inside the buffer, not just its first byte.
int32_t Position(const uint8_t *page, const uint8_t *rom, size_t romSize, const uint8_t *space, size_t spaceSize,
                 size_t pageSize)
{
    // The ROM is tried first; a null ROM goes straight to the machine's space.
    if (rom && page >= rom && page + pageSize <= rom + romSize)
        return int32_t(page - rom);
    if (page >= space && page + pageSize <= space + spaceSize)
        return -int32_t(page - space) - 1;
    return Nowhere;
}

// Inverse of Position with the same page-must-fit checks; any position out of range gives null,
// which is how ReadHardwareBlock spots a bad one.
uint8_t *Pointer(int32_t position, uint8_t *rom, size_t romSize, uint8_t *space, size_t spaceSize, size_t pageSize)
{
    if (position >= 0)
        return rom && size_t(position) + pageSize <= romSize ? rom + position : nullptr;
    // Widening to 64 bits keeps the negation from overflowing: Nowhere becomes offset 0x7FFFFFFF,
    // which fails the size check, so a stored Nowhere reads back as null.
    const size_t offset = size_t(-(int64_t(position) + 1));
    return offset + pageSize <= spaceSize ? space + offset : nullptr;
}

// Program pages are 8 KB, one FetchMap entry each.
int32_t ProgramPosition(const uint8_t *page)
{
    return Position(page, RomBuffer, RomBufferSize, CpuSpace, CpuSpaceSize, 0x2000);
}
uint8_t *ProgramPointer(int32_t position)
{
    return Pointer(position, RomBuffer, RomBufferSize, CpuSpace, CpuSpaceSize, 0x2000);
}
// Pattern pages count from the start of the pattern ROM, or of the pattern
// RAM of a board that carries more than VideoSpace holds.
uint8_t *PatternStore() { return VromBuffer ? VromBuffer : PatternRamBuffer; }
size_t PatternStoreSize() { return VromBuffer ? VromBufferSize : PatternRamBufferSize; }

// Video pages are 1 KB, one VideoPageMap entry each.
int32_t VideoPosition(const uint8_t *page)
{
    return Position(page, PatternStore(), PatternStoreSize(), VideoSpace, VideoSpaceSize, 0x400);
}
uint8_t *VideoPointer(int32_t position)
{
    return Pointer(position, PatternStore(), PatternStoreSize(), VideoSpace, VideoSpaceSize, 0x400);
}

// Everything the hardware block carries, read and checked before use.
struct HardwareBlock {
    // Fields in file order; ReadHardwareBlock range-checks each one, which keeps the narrowing
    // casts in LoadStateBytes lossless.
    uint32_t mirroring, line, scrollX, scrollY, vramAddress, readBuffer, toggle;
    uint32_t diskControl, diskPosition, diskSide, latch9, latch10Low, latch10High;
    uint8_t *fetch[4];  // entries 4-7
    uint8_t *video[12]; // entries 0-11
    // FetchMap[3], stored after the video pages and followed by a mark saying whether it was
    // written.
    uint8_t *entry3;
    uint32_t irqSources;
    uint8_t latchAge[8]; // zeros in files from before the latch decayed
};

bool ReadHardwareBlock(Zorvan::ByteReader &in, HardwareBlock &hw)
{
    hw.mirroring = in.u32();
    hw.line = in.u32();
    hw.scrollX = in.u32();
    hw.scrollY = in.u32();
    in.skip(4);
    hw.vramAddress = in.u32();
    hw.readBuffer = in.u32();
    hw.toggle = in.u32();
    in.skip(4);
    hw.diskControl = in.u32();
    hw.diskPosition = in.u32();
    hw.diskSide = in.u32();
    hw.latch9 = in.u32();
    hw.latch10Low = in.u32();
    hw.latch10High = in.u32();
    bool pagesOk = true;
    // The &= keeps reading after a bad position, so the reader stays aligned with the fields after
    // it; pagesOk only decides the result.
    for (uint8_t *&page : hw.fetch)
        pagesOk &= (page = ProgramPointer(in.i32())) != nullptr;
    for (uint8_t *&page : hw.video)
        pagesOk &= (page = VideoPointer(in.i32())) != nullptr;
    const int32_t entry3 = in.i32();
    const uint32_t marked = in.u32();
    // With a zero mark the stored position is ignored and entry 3 is taken as CpuSpace $6000; a
    // mark above 1 is refused below.
    hw.entry3 = marked ? ProgramPointer(entry3) : CpuSpace + 0x6000;
    hw.irqSources = in.u32();
    in.raw(hw.latchAge, sizeof hw.latchAge);
    // 60 bytes of fields, 16 of fetch and 48 of video positions, 12 for entry 3, its mark and the
    // IRQ holds, and 8 of latch ages make 144.
    in.skip(HardwareBlockSize - 144);
    // Holds pass only as 0 or as IrqSourcesMarked plus bits within IrqFromBoard: 0x100 with a
    // board bit passes, a board bit without 0x100 fails.
    const bool irqOk = hw.irqSources == 0 || (hw.irqSources & ~uint32_t(IrqFromBoard)) == IrqSourcesMarked;
    // in.ok() catches a file that ran short inside the block.
    return in.ok() && pagesOk && hw.entry3 && marked <= 1 && irqOk && hw.mirroring <= 4 && hw.line <= 255 &&
           hw.scrollX <= 255 && hw.scrollY <= 255 && hw.vramAddress <= 0x7FFF && hw.readBuffer <= 255 &&
           hw.toggle <= 2 && hw.diskControl <= 255 && hw.diskPosition < DiskLength && hw.diskSide <= 255 &&
           hw.latch9 <= 1 && hw.latch10Low <= 1 && hw.latch10High <= 1;
}

// Writes in the order ReadHardwareBlock reads; ScrollY and WriteToggle go out twice to fill the
// two slots the reader skips.
void WriteHardwareBlock(Zorvan::ByteWriter &out)
{
    const size_t start = out.size();
    out.u32(uint32_t(MirroringMode));
    out.u32(CurrentLine);
    out.u32(ScrollX);
    out.u32(ScrollY);
    out.u32(ScrollY);
    out.u32(VramAddress);
    out.u32(ReadBuffer);
    out.u32(WriteToggle);
    out.u32(WriteToggle);
    out.u32(DiskControl);
    out.u32(DiskPosition);
    out.u32(DiskSide);
    out.u32(Latch9State);
    out.u32(Latch10LowState);
    out.u32(Latch10HighState);
    for (int n = 4; n < 8; ++n)
        out.i32(ProgramPosition(FetchMap[n]));
    for (int n = 0; n < 12; ++n)
        out.i32(VideoPosition(VideoPageMap[n]));
    out.i32(ProgramPosition(FetchMap[3]));
    // Entry 3 is always marked present and the holds always carry IrqSourcesMarked, so files
    // written here never take the reader's zero-mark paths.
    out.u32(1);
    out.u32(IrqSourcesMarked | (IrqSources & IrqFromBoard));
    out.raw(IoLatchAge, sizeof IoLatchAge);
    // Pads to 1024 bytes counted from where this block began.
    out.zeros(HardwareBlockSize - (out.size() - start));
}

// Checks the same entries the hardware block stores; a page outside both buffers would be saved as
// Nowhere, which the loader reads as null and refuses.
bool PagesSaveable()
{
    for (int n = 3; n < 8; ++n)
        if (ProgramPosition(FetchMap[n]) == Nowhere)
            return false;
    for (int n = 0; n < 12; ++n)
        if (VideoPosition(VideoPageMap[n]) == Nowhere)
            return false;
    return true;
}

} // namespace

// The order here must match the reads and skips in LoadStateBytes: spaces, sound unit, mapper
// bytes, mapper sound, then pattern RAM.
void WriteMachineBlocks(Zorvan::ByteWriter &out)
{
    out.raw(CpuSpace, CpuSpaceSize);
    out.raw(VideoSpace, VideoSpaceSize);
    out.raw(SpriteRam, sizeof SpriteRam);
    out.raw(PpuRegisters, sizeof PpuRegisters);
    ApuWriteImage(SoundUnit, out);
    out.raw(MapperState.bytes, sizeof MapperState.bytes);
    ApuWriteImage(MapperState.sound, out);
    if (PatternRamBuffer)
        out.raw(PatternRamBuffer, PatternRamBufferSize);
}

// A board with pattern RAM adds its buffer to the fixed state size.
size_t StateSizeForCartridge() { return StateFileSize + (PatternRamBuffer ? PatternRamBufferSize : 0); }

bool SaveStateFile(const std::string &name, std::string *reason)
{
    if (name.empty() || !CartridgeStarted)
        return Zorvan::stateNotSaved(name, "no game is running", reason);
    if (!PagesSaveable())
        return Zorvan::stateNotSaved(name, "the cartridge's pages lie outside its memory", reason);
    // The sound units' counters as they stand at this cycle.
    RunSound(MachineCycle() - 1);
    Zorvan::ByteWriter out;
    for (uint8_t b : Magic)
        out.u8(b);
    out.u16(CartridgeChecksum());
    // Byte 7 stays zero; byte 12 is set to 1 to mark the CRC as present, and bytes 13-15 are zero.
    out.zeros(CrcAt - 7);
    out.u32(CartridgeCrc());
    out.u8(1);
    out.zeros(16 - CrcMarkAt - 1);
    Cpu6502WriteImage(Cpu, out);
    WriteHardwareBlock(out);
    WriteMachineBlocks(out);
    // A writer whose length differs from the expected size is refused rather than written, since
    // the loader would refuse that file on its length.
    if (out.size() != StateSizeForCartridge() || !Zorvan::WriteFileReplacing(name, out.bytes()))
        return Zorvan::stateNotSaved(name, ConsoleFiles::WriteFailure().c_str(), reason);
    return true;
}

bool LoadStateFile(const std::string &name, std::string *reason)
{
    if (name.empty() || !CartridgeStarted)
        return Zorvan::refuseState(name, Zorvan::Refusals::NoGameRunning, reason);
    std::vector<uint8_t> bytes;
    const Zorvan::ReadResult result = Zorvan::ReadFileBounded(name, StateSizeForCartridge() + 1, bytes);
    if (const char *why = Zorvan::whyUnread(result))
        return Zorvan::refuseState(name, why, reason);
    return LoadStateBytes(bytes, name, reason);
}

bool StateFileImage(const char *name, uint32_t &image)
{
    return ConsoleFiles::ReadStateHeaderRecord(name, Magic, image);
}

bool LoadStateBytes(const std::vector<uint8_t> &bytes, const std::string &name, std::string *reason)
{
    using namespace Zorvan::Refusals;
    if (!CartridgeStarted)
        return Zorvan::refuseState(name, NoGameRunning, reason);
    if (bytes.empty())
        return Zorvan::refuseState(name, StateEmpty, reason);
    // This check also makes the direct bytes[CrcMarkAt] reads below stay inside the file.
    if (bytes.size() < 16)
        return Zorvan::refuseState(name, StateWrongLength, reason, "shorter than its header");
    Zorvan::ByteReader in(bytes);
    uint8_t magic[5];
    in.raw(magic, 5);
    if (std::memcmp(magic, Magic, sizeof Magic) != 0)
        return Zorvan::refuseState(name, NotAStateOfThisConsole, reason);
    if (in.u16() != CartridgeChecksum())
        return Zorvan::refuseState(name, StateOfAnotherGame, reason, "another checksum");
    in.skip(CrcAt - 7);
    const uint32_t crc = in.u32();
    // A mark of 0 skips the CRC check, 1 requires a match, and anything else is damage.
    if (bytes[CrcMarkAt] > 1)
        return Zorvan::refuseState(name, StateDamaged, reason, "damaged header");
    if (bytes[CrcMarkAt] == 1 && crc != CartridgeCrc())
        return Zorvan::refuseState(name, StateOfAnotherGame, reason, "another cartridge CRC");
    // Skipping 4 passes the mark and bytes 13-15, leaving the reader at offset 16.
    in.skip(16 - CrcMarkAt);
    // A board with pattern RAM of its own carries it after the mapper
    // block; its states from before it had one do not, and load as they did.
    const bool withPatternRam = PatternRamBuffer && bytes.size() == StateSizeForCartridge();
    // With pattern RAM both StateFileSize and that plus the pattern RAM size pass; without it only
    // StateFileSize does.
    if (bytes.size() != StateFileSize && !withPatternRam)
        return Zorvan::refuseState(name, StateWrongLength, reason);

    // Reads into a copy so that a damaged record leaves Cpu as it was.
    Cpu6502State cpu = Cpu;
    if (!Cpu6502ReadImage(cpu, in))
        return Zorvan::refuseState(name, StateDamaged, reason, "damaged CPU record");
    HardwareBlock hw;
    if (!ReadHardwareBlock(in, hw))
        return Zorvan::refuseState(name, StateDamaged, reason, "damaged hardware block");
    // The spaces are only located here and skipped; they are copied once the blocks after them
    // have passed.
    const uint8_t *spaces = bytes.data() + in.position();
    in.skip(CpuSpaceSize + VideoSpaceSize + sizeof SpriteRam + sizeof PpuRegisters);
    SoundUnitState sound = SoundUnit;
    const char *soundFault = "";
    if (!ApuReadImage(sound, in, &soundFault))
        return Zorvan::refuseState(name, StateDamaged, reason, std::string("damaged sound block: ") + soundFault);
    MapperStateRecord mapper = MapperState;
    in.raw(mapper.bytes, sizeof mapper.bytes);
    const MapperRow &row = MapperRowOf(Cartridge.mapper);
    if (!ApuReadImage(mapper.sound, in))
        return Zorvan::refuseState(name, StateDamaged, reason, "damaged mapper block");
    // A non-null string from the board's validate is the refusal reason.
    if (const char *why = row.validate ? row.validate(mapper.bytes) : nullptr)
        return Zorvan::refuseState(name, StateDamaged, reason, why);
    // A held IRQ must have a source on this board: the mapper hold needs row.line, the drive hold
    // needs mapper 20.
    if (((hw.irqSources & IrqFromMapper) && !row.line) || ((hw.irqSources & IrqFromDrive) && Cartridge.mapper != 20))
        return Zorvan::refuseState(name, StateDamaged, reason, "an IRQ held by a board without its source");
    const uint8_t *patternRam = bytes.data() + in.position();

    // No refusal follows; from here on the machine globals are overwritten.
    Cpu = cpu;
    std::memcpy(CpuSpace, spaces, CpuSpaceSize);
    Cpu6502ArmIoTraps(); // files from before carry zeros there
    std::memcpy(VideoSpace, spaces + CpuSpaceSize, VideoSpaceSize);
    std::memcpy(SpriteRam, spaces + CpuSpaceSize + VideoSpaceSize, sizeof SpriteRam);
    std::memcpy(PpuRegisters, spaces + CpuSpaceSize + VideoSpaceSize + sizeof SpriteRam, sizeof PpuRegisters);
    SoundUnit = sound;
    MapperState = mapper;
    if (withPatternRam)
        std::memcpy(PatternRamBuffer, patternRam, PatternRamBufferSize);
    DiskSide = uint8_t(hw.diskSide);
    MirroringMode = int(hw.mirroring);
    CurrentLine = uint8_t(hw.line);
    ScrollX = hw.scrollX;
    ScrollY = hw.scrollY;
    VramAddress = uint16_t(hw.vramAddress);
    ReadBuffer = uint8_t(hw.readBuffer);
    WriteToggle = uint8_t(hw.toggle);
    DiskControl = uint8_t(hw.diskControl);
    DiskPosition = hw.diskPosition;
    Latch9State = uint8_t(hw.latch9);
    Latch10LowState = uint8_t(hw.latch10Low);
    Latch10HighState = uint8_t(hw.latch10High);
    std::memcpy(IoLatchAge, hw.latchAge, sizeof IoLatchAge);
    // FetchMap entries 0-2 are not in the hardware block and keep their current pointers.
    FetchMap[3] = hw.entry3;
    for (int n = 0; n < 4; ++n)
        FetchMap[4 + n] = hw.fetch[n];
    for (int n = 0; n < 12; ++n)
        VideoPageMap[n] = hw.video[n];
    // Entries 12-15 are not stored; they repeat entries 8-11.
    for (int n = 0; n < 4; ++n)
        VideoPageMap[12 + n] = VideoPageMap[8 + n];
    // The sound unit's hold follows its flags. In files saved before the
    // holds were kept, a request those flags do not explain was the board
    // counter's.
    if (hw.irqSources)
        IrqSources = uint8_t(hw.irqSources & IrqFromBoard);
    else
        IrqSources = cpu.pendingInterrupt == IntIrq && MapperLine && !ApuIrqLine(sound) ? IrqFromMapper : 0;
    // Runs after MapperState, the page maps and IrqSources are set, so the board sees the loaded
    // values.
    if (row.afterLoad)
        row.afterLoad();
    // A four-screen board keeps its four tables whatever the file says.
    if (Cartridge.mirroring == 4)
        SetMirroring(4 | 128);
    // Called once mirroring and the video page maps are in place.
    SelectPatternTables();
    RestartSlice();
    return true;
}

} // namespace Cindrel
