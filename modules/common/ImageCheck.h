// What every console refuses before it treats a file as a cartridge image:
// a file larger than any of its games (told by the file's size, before any
// of it is read), an empty file, text (a web page or an error message saved
// under a game's name), a file too small to be any game of the console, and
// a zip member that cannot be read. The reasons are the shared wordings of
// common/zorvan/Refusal.h.
#pragma once

#include "common/zorvan/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ConsoleFiles {

// How many bytes from the start of a file decide whether it is text.
inline constexpr size_t TextProbeSize = 4096;

// The reason the bytes cannot be a cartridge image, or null when they may be
// one: empty, text, then smaller than smallest, in that order. image may be
// only the start of a longer file (at least its first TextProbeSize bytes):
// a longer file is never empty, and smallest is far below TextProbeSize. A
// file is text when every byte of its first TextProbeSize bytes (of all of
// it, when shorter) is printable ASCII, a tab, a carriage return or a line
// feed.
const char *WhyNotAnImage(std::span<const uint8_t> image, size_t smallest);

// True when path is a regular file longer than limit bytes, told by its
// size alone: such a file is refused without being read.
bool LongerThan(const std::string &path, uint64_t limit);

// The reason for a zip member that did not read (null for Ok; TooLarge is
// the image's own reason).
const char *WhyMemberUnread(Zorvan::ZipReadStatus status);

// A refused image: the progress word the console's own start-up prints
// ("FAILED", "NOT FOUND") and the reason the user is told. Empty (no reason)
// while the image may still be one.
struct ImageRefusal {
    const char *word = nullptr;
    const char *reason = nullptr;
    explicit operator bool() const { return reason != nullptr; }
};

// Tells a refused image: the console's word on its progress line when the
// console logs its start-up, then the reason, which is always shown and
// noted for the box (the user's next step depends on it).
void RefuseImage(const ImageRefusal &refused, bool logging);

} // namespace ConsoleFiles
