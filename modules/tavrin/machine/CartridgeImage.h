// Reading a cartridge image through the consoles' image reader: plain, gzip
// or a member of a zip archive. The bytes are read whole and judged before
// the machine allocates anything, so an image that cannot run costs nothing
// but the block the bytes were read into; an accepted one becomes the
// tracked cartridge block, rounded up to 16 KB with a zero tail. Nothing
// half-read is ever returned.
#pragma once

#include "modules/common/ImageBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavrin {

// Images larger than this are refused.
inline constexpr uint64_t MaxImageSize = 0x2000000;
// The cartridge header fills the first 192 bytes: an image no longer than
// that holds no program.
inline constexpr uint64_t CartHeaderSize = 0xC0;

struct CartridgeImage {
    uint8_t *data = nullptr; // tracked block of roundedSize bytes
    uint64_t size = 0;       // bytes of the image
    uint32_t roundedSize = 0;
};

using CartridgeBytes = ConsoleFiles::ImageBytes;

// Reads the image's bytes ("Loading %s..."), from the zip member the engine
// chose when the path is an archive (empty: the first .gba or .gz member);
// on failure prints why and returns false. Allocates no tracked block.
bool ReadCartridgeBytes(const char *path, const std::string &zipMember, CartridgeBytes &bytes);

// Gives the accepted bytes' block to the machine as a tracked block
// ("Allocating %dkB..."), without copying them; false when the table of
// tracked blocks is full.
bool PlaceCartridgeImage(CartridgeBytes &bytes, CartridgeImage &image);

} // namespace Tavrin
