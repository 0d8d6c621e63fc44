// The one reader of game images for every console: a plain file, the gzip
// form where the console reads it, or a member of a zip archive. It bounds
// every read by the console's largest image (a file longer than that is
// refused by its size, unread; a compressed bomb stops at the limit), takes
// the member the engine chose the console by, else the first member whose
// name ends in one of the console's extensions, and refuses what cannot be
// an image of the console with the shared wordings of common/zorvan/Refusal.h.
// No console reads an archive itself.
#pragma once

#include "modules/common/ImageBytes.h"
#include "modules/common/ImageCheck.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ConsoleFiles {

// A mark that shows which console an image was made for: these bytes at
// one of these offsets.
struct ConsoleMark {
    std::string_view bytes;
    std::span<const size_t> offsets;
};

inline constexpr size_t NesHeaderOffsets[] = {0};
inline constexpr size_t SegaHeaderOffsets[] = {0x7FF0, 0x3FF0, 0x1FF0};
// The 6502 console's image header, and the Z80 consoles' cartridge header.
inline constexpr ConsoleMark NesHeaderMark{{"NES\x1A", 4}, NesHeaderOffsets};
inline constexpr ConsoleMark SegaHeaderMark{"TMR SEGA", SegaHeaderOffsets};

bool CarriesMark(std::span<const uint8_t> image, const ConsoleMark &mark);

// What one console reads as its images.
struct ImageRule {
    // Its extensions, lower case with the dot (".sms"): the members a zip
    // archive offers it when the engine chose none.
    std::span<const char *const> extensions;
    size_t largest;  // bytes of its largest image; larger is refused
    size_t smallest; // bytes of its smallest image; smaller is refused
    bool gzip;       // it reads gzip-compressed images
    // The marks of other consoles' images, which it refuses.
    std::span<const ConsoleMark> foreign;
};

// Reads the image at path into out (emptied first): the bytes the console
// is to judge further, or a refusal (out then empty). chosenMember is the
// zip member the engine chose (ConsoleGlue::ChosenZipMember), empty when it
// chose none; a choice that names no member of the archive is no choice.
// A member whose name climbs out of the archive ("../", or from the root)
// is never taken, and one that is an archive itself is no image.
ImageRefusal ReadImage(const std::string &path, const std::string &chosenMember, const ImageRule &rule,
                       ImageBytes &out);

} // namespace ConsoleFiles
