/*
 * Reads a cartridge image from disk under one fixed rule of extensions, size bounds and refused
 * marks of other consoles, then places the read bytes' block in tracked memory as the running
 * image. ReadCartridgeBytes fills the bytes that PlaceCartridgeImage then takes the block from
 * with Give.
 */
#include "modules/tavrin/machine/CartridgeImage.h"

#include "common/zorvan/Console.h"
#include "common/zorvan/LargeAlloc.h"
#include "modules/common/ImageReader.h"
#include "modules/tavrin/bus/MemoryBus.h"
#include "modules/tavrin/machine/TrackedAlloc.h"

namespace Tavrin {

namespace {

static_assert(CartridgeBytes::PageSize == PageSize, "the image's block is in the bus's pages");

constexpr const char *Extensions[] = {".gba", ".gz"};
// The images of the other consoles, which some users hand over gzipped to
// the one console that reads gzip.
constexpr ConsoleFiles::ConsoleMark OtherConsoles[] = {ConsoleFiles::NesHeaderMark, ConsoleFiles::SegaHeaderMark};
// Files no longer than CartHeaderSize are refused, and the NES and Sega marks are refused as other
// consoles' images.
constexpr ConsoleFiles::ImageRule Rule{Extensions, MaxImageSize, CartHeaderSize + 1, true, OtherConsoles};

void Say(const char *text)
{
    if (LogFlags)
        printConsole("%s", text);
}

} // namespace

bool ReadCartridgeBytes(const char *path, const std::string &zipMember, CartridgeBytes &bytes)
{
    if (LogFlags)
        printConsole("Loading %s...", path);
    // A nonzero refusal is reported once and the bytes are not used.
    const ConsoleFiles::ImageRefusal refused = ConsoleFiles::ReadImage(path, zipMember, Rule, bytes);
    if (refused)
        ConsoleFiles::RefuseImage(refused, LogFlags != 0);
    return !refused;
}

bool PlaceCartridgeImage(CartridgeBytes &bytes, CartridgeImage &image)
{
    // Cleared first, so a failure leaves an empty image.
    image = {};
    if (LogFlags)
        printConsole("Allocating %dkB...", int(bytes.size() / 1024));
    const size_t size = bytes.size();
    size_t blockSize = 0;
    uint8_t *block = bytes.Give(blockSize);
    // A block handed out by Give but refused by TrackedAdopt is freed here.
    if (!block || !TrackedAdopt(block)) {
        if (block)
            Zorvan::WCEFree(block);
        Say("FAILED to allocate memory.\n");
        return false;
    }
    // The last field is the size as RoundToImagePages counts it in image pages.
    image = {block, size, uint32_t(ConsoleFiles::RoundToImagePages(size))};
    Say("OK\n");
    return true;
}

} // namespace Tavrin
