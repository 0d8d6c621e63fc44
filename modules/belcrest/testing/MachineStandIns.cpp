/*
 * Stands in for the machine's sound, FM, pad, screen and palette hooks: the ones that matter
 * record into the shared Hooks object so a test can check what emulated code asked for, and the
 * rest do nothing. ResetStandIns must run before each test; it clears the records, puts the
 * machine globals back to Master System defaults and points the frame buffer at a zeroed Surface.
 * The helpers build page-tagged ROM images, write and read files, and start the machine from an
 * image placed in a TempFolder.
 */
#include "modules/belcrest/testing/MachineStandIns.h"

#include "modules/belcrest/machine/MachineHooks.h"
#include "modules/belcrest/vdp/Vdp.h"

#include <fstream>
#include <iterator>
#include <random>

namespace Belcrest {

void PsgReset(int) {}
void PsgWrite(uint8_t value) { Test::Hooks.psgWrites.push_back(value); }
void PsgSync(int mode) { Test::Hooks.psgSyncs.push_back(mode); }
void FmReset(int) {}
void FmSelectRegister(uint8_t) {}
void FmWriteData(uint8_t) {}
void FmSync(int) {}
uint32_t ReadPadState() { return Test::Hooks.pad; }
void RefreshScreen() { ++Test::Hooks.refreshes; }

// As the video does on a 32-bit surface (and the other depths alongside, so
// a test can switch families without setting the palette again).
void SetPaletteColor(int index, int r, int g, int b)
{
    // Out-of-range indexes are dropped, so Hooks.palette and the colour tables are only written at
    // 0 to VdpColourCount - 1.
    if (index < 0 || index >= VdpColourCount)
        return;
    Test::Hooks.palette[size_t(index)] = {r, g, b};
    VdpColorTable.c32[index] = uint32_t(r << 16 | g << 8 | b);
    // 5-6-5 packing: (255, 85, 0) gives 0xF800 | (0x54 << 3) | 0 = 0xFAA0.
    VdpColorTable.c16[index] = uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
    // The 8-bit table holds the palette index itself.
    VdpColorTable.c8[index] = uint8_t(index);
}

namespace Test {

StandIns Hooks;
std::vector<uint32_t> Surface;

void ResetStandIns()
{
    Hooks = StandIns{};
    MachineWord = MachineMasterSystem;
    VerboseFlags = 0;
    FrameSkip = 1;
    FrameSkipCounter = 0;
    FramePeriod = DefaultFramePeriod;
    LinePeriod = DefaultLinePeriod;
    BatteryFileName.clear();
    Surface.assign(size_t(VdpSurfaceWidth) * VdpSurfaceHeight, 0);
    // The pointer is taken after the assign, which may reallocate Surface.
    VdpFrameBuffer = Surface.data();
    VdpInstallRenderers(32);
}

std::vector<uint8_t> MakeImage(unsigned pages, const std::vector<uint8_t> &code)
{
    std::vector<uint8_t> image(size_t(pages) * RomPageSize);
    // Each page is filled with its own number, so any byte read through a mapped page tells which
    // page it is; the code then overwrites the start of page 0.
    for (unsigned p = 0; p < pages; ++p)
        std::fill(image.begin() + p * RomPageSize, image.begin() + (p + 1) * RomPageSize, uint8_t(p));
    std::copy(code.begin(), code.end(), image.begin());
    return image;
}

void WriteFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempFolder::TempFolder(bool inMemory)
{
    std::random_device random;
    std::error_code error;
    // The error code keeps a missing or unreadable /dev/shm from throwing; the system temp folder
    // is used instead.
    const bool shm = inMemory && std::filesystem::is_directory("/dev/shm", error);
    const std::filesystem::path base = shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    path = base / ("belcrest-machine-" + std::to_string(random()));
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // Owner rights are given back first so remove_all can delete a folder a test made read-only;
    // both calls report errors only through the error code, so the destructor does not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(path, error);
}

bool StartWithImage(const TempFolder &folder, const std::vector<uint8_t> &image, uint32_t type,
                    const std::string &fileName)
{
    const auto path = folder / fileName;
    WriteFile(path, image);
    // The type is set before MachineStart; a return of 1 counts as success.
    MachineWord = type;
    return MachineStart(path.string()) == 1;
}

} // namespace Test
} // namespace Belcrest
