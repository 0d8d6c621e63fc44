// Starting the machine for one game: the machine type, the records, the
// cartridge image (plain or a zip member, through the consoles' image
// reader), the Game Gear header, the battery RAM and, on the SF-7000, the
// system ROM and the disk.
#include "common/zorvan/Console.h"
#include "common/zorvan/Refusal.h"
#include "common/zorvan/SafeFile.h"
#include "modules/belcrest/cpu/Z80Bus.h"
#include "modules/belcrest/machine/Machine.h"
#include "modules/belcrest/machine/MachineParts.h"
#include "modules/belcrest/vdp/Vdp.h"
#include "modules/common/ImageReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <zlib.h>

namespace Belcrest {

namespace {

// 256 pages after a 512-byte header: the largest image; anything longer is
// refused rather than cut.
constexpr size_t ImageReadLimit = size_t(MaxRomPages) * RomPageSize + 512;
// No game of these consoles is smaller.
constexpr size_t SmallestImage = 1024;
// 0x2000 bytes, half of RomPageSize; image sizes are checked against it for a copier's header, and
// a last chunk this short or shorter is mirrored.
constexpr size_t HalfPage = RomPageSize / 2;

// Matches anywhere in the path, not only at its end, and only in the two spellings given: ".Sg"
// matches neither.
bool ContainsEither(const std::string &path, const char *lower, const char *upper)
{
    return path.find(lower) != std::string::npos || path.find(upper) != std::string::npos;
}

// The bits of every match are ORed together, so a path holding several of these strings gets their
// union. A path with none, such as "game.bin", counts as a Master System.
uint32_t TypeFromName(const std::string &path)
{
    uint32_t type = 0;
    if (ContainsEither(path, ".sg", ".SG"))
        type |= MachineSg1000;
    if (ContainsEither(path, ".sc", ".SC"))
        type |= MachineSc3000;
    if (ContainsEither(path, ".sf", ".SF"))
        type |= MachineSf7000;
    if (ContainsEither(path, ".sm", ".SM"))
        type |= MachineMasterSystem;
    if (ContainsEither(path, ".gg", ".GG"))
        type |= MachineGameGear;
    return type ? type : MachineMasterSystem;
}

using ConsoleFiles::ImageRefusal;

constexpr const char *Extensions[] = {".sms", ".gg"};
// The extensions and the size bounds that ReadImage applies to the file or zip member; an image
// over ImageReadLimit is refused, not cut.
constexpr ConsoleFiles::ImageRule Rule{Extensions, ImageReadLimit, SmallestImage, false, {}};

// Reads the header byte at offset 0x3FFF of page 1, so the caller must have at least two pages.
// Its high nibble is the country and its low nibble the size: 0x7C gives country 7 ("USA, Europe",
// Export) and size 12 ("32kB"). The country bits are set from it only when MachineWord selects
// neither Export nor Japan alone; country 5 gives Japan and any other value Export.
void ReadGameGearHeader()
{
    const uint8_t header = RomPages[1][0x3FFF];
    const unsigned country = header >> 4, size = header & 15;
    if ((MachineWord & MachineCountryMask) != MachineCountryExport &&
        (MachineWord & MachineCountryMask) != MachineCountryJapan)
        MachineWord = (MachineWord & ~MachineCountryMask) | (country == 5 ? MachineCountryJapan : MachineCountryExport);
    if (!VerboseFlags)
        return;
    // Indexes without a name stay null and print as "Unknown" with the number.
    static const char *const Countries[16] = {nullptr, nullptr, nullptr, nullptr, nullptr, "Japan",
                                              "Japan, USA, Europe", "USA, Europe"};
    static const char *const Sizes[16] = {">128kB", nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr,
                                          "32kB",   "64kB",  "128kB"};
    if (Countries[country])
        printConsole("  Country: %s\n", Countries[country]);
    else
        printConsole("  Country: Unknown (%d)\n", country);
    if (Sizes[size])
        printConsole("  Size:    %s\n", Sizes[size]);
    else
        printConsole("  Size:    Unknown (%d)\n", size);
}

// Clears every record a previous game may have left.
void ClearMachine()
{
    for (auto &page : RomPages)
        page.reset();
    RomPageCount = 0;
    RomPageMask = 0;
    CartRamPagesUsed = 0;
    BatteryPagesLoaded = 0;
    CartridgeCrc = 0;
    QuitFlag = 0;
    FrameSkipCounter = 0;
    AutofireCounter = 0;
    Port1Latch = 0;
    FmDetectLatch = 0;
    CurrentLine = 0;
    FrameDone = 0;
    DiskImage.clear();
    // The page table is nulled so that no entry points into the ROM pages freed above.
    std::fill(std::begin(Z80PageTable), std::end(Z80PageTable), nullptr);
    std::fill(std::begin(RegionWritable), std::end(RegionWritable), 0);
    MachineCpu = Z80State{};
    MachinePpi[0] = Ppi{};
    MachinePpi[1] = Ppi{};
    MachineEeprom = SerialEeprom{};
    std::memset(VdpRegisters, 0, sizeof VdpRegisters);
    std::memset(VdpMemory, 0, sizeof VdpMemory);
}

} // namespace

bool LoadRomPages(std::span<const uint8_t> image, const char *&message)
{
    for (auto &page : RomPages)
        page.reset();
    RomPageCount = 0;
    // Images come in 8 KB pages; 512 bytes more is a copier's header.
    const size_t size = image.size();
    // A copier's header is assumed when the size is 512 past a multiple of 0x2000. For example, 4
    // × 0x2000 + 512 = 33280 bytes gives start 512. A file of exactly 512 bytes keeps start 0, so
    // the test below only fails for an empty image.
    const size_t start = size % HalfPage == 512 && size > 512 && size <= ImageReadLimit ? 512 : 0;
    if (size <= start) {
        message = "CORRUPTED FILE";
        return false;
    }
    // The CRC skips the header, so a headered and a plain copy of one game match in state files.
    CartridgeCrc = uint32_t(crc32(0, image.data() + start, uInt(size - start)));
    for (size_t at = start; at < size && RomPageCount < MaxRomPages; at += RomPageSize) {
        const size_t got = std::min<size_t>(RomPageSize, size - at);
        auto page = std::make_unique<uint8_t[]>(RomPageSize);
        std::memcpy(page.get(), image.data() + at, got);
        // A short last page is padded with 0xFF to a whole 8 KB; a lone
        // first half is mirrored into the second, as the cartridge's
        // address lines do.
        const size_t padded = got <= HalfPage ? HalfPage : RomPageSize;
        std::memset(page.get() + got, 0xFF, padded - got);
        if (padded == HalfPage)
            std::memcpy(page.get() + HalfPage, page.get(), HalfPage);
        RomPages[RomPageCount++] = std::move(page);
    }
    return true;
}

bool MachineStart(const std::string &path, const std::string &zipMember)
{
    // Clamps the module's values: with LinePeriod 228 and FramePeriod 1000, the frame becomes 256
    // lines, 58368 cycles.
    if (FrameSkip < 1)
        FrameSkip = 1;
    if (LinePeriod < 1)
        LinePeriod = DefaultLinePeriod;
    if (FramePeriod / LinePeriod < 256)
        FramePeriod = LinePeriod * 256;

    // The name decides the type only when the module set none.
    if ((MachineWord & MachineTypeMask) == 0)
        MachineWord |= TypeFromName(path);
    const bool sf7000 = MachineType() == MachineSf7000;
    // On the SF-7000 the given path is the disk; the ROM is read from that file's folder.
    if (sf7000)
        DiskFileName = path;
    const std::string romPath = sf7000 ? Zorvan::FolderOfPath(path) + "/SF7000.ROM" : path;

    // ClearMachine replaces MachineCpu, so the CPU fields are set after it.
    ClearMachine();
    MachineCpu.linePeriod = LinePeriod;
    MachineCpu.trapUnknownOpcodes = VerboseFlags & 4;
    MachineCpu.autoClear = 0;

    Progress("Allocating 64kB for CPU address space...");
    CpuSpace = std::make_unique<uint8_t[]>(CpuSpaceSize); // zeroed
    Progress("OK\nAllocating 16kB for VDP address space...");
    if (VerboseFlags)
        printConsole("OK\nOpening %s...", romPath.c_str());

    ConsoleFiles::ImageBytes image;
    // A zip member name is ignored for the SF-7000 ROM.
    ImageRefusal refused = ConsoleFiles::ReadImage(romPath, sf7000 ? std::string() : zipMember, Rule, image);
    const char *word = nullptr;
    // A failure of LoadRomPages is reported through the same refusal path, with its message.
    if (!refused && !LoadRomPages(image.bytes(), word))
        refused = {word, Zorvan::Refusals::ImageEmpty};
    if (refused) {
        ConsoleFiles::RefuseImage(refused, VerboseFlags != 0);
        return false;
    }
    image.Free();
    if (VerboseFlags)
        printConsole("%d pages loaded\n", int(RomPageCount));

    if (sf7000) {
        LoadDiskImage();
        PatchSystemRom();
    }
    // The header byte lives in page 1, so a one-page image skips it.
    if (IsGameGear() && RomPageCount >= 2)
        ReadGameGearHeader();

    LoadBatteryFile(BatteryFileName);

    if (VerboseFlags) {
        printConsole("Initializing CPU and System Hardware:\n");
        printConsole("  VBlank = %d cycles\n  HBlank = %d cycles\n", int(FramePeriod), int(LinePeriod));
    }
    if (MachineWord & MachineHasMapper)
        VdpRefreshPalette();
    if (!IsGameGear())
        VdpSetTmsPalette();
    // Rounds the page count up to a power of two for the mask: 5 pages gives 8 and mask 7, 1 page
    // gives mask 0, and 256 pages gives mask 255.
    unsigned size = 1;
    while (size < RomPageCount)
        size *= 2;
    RomPageMask = uint8_t(size - 1);
    // The reset runs last, once the pages, the mask and the battery RAM are in place.
    MachineReset();
    Progress("RUNNING ROM CODE...\n");
    return true;
}

} // namespace Belcrest
