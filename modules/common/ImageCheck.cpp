/*
 * Carries out the refusal checks that every console shares. It judges bytes as empty, text or too
 * small, judges a file on disk by its size without reading it, maps a zip read status to a reason,
 * and reports a refusal.
 */
#include "modules/common/ImageCheck.h"

#include "common/zorvan/Console.h"
#include "common/zorvan/Refusal.h"

#include <algorithm>
#include <sys/stat.h>

namespace ConsoleFiles {

using namespace Zorvan::Refusals;

const char *WhyNotAnImage(std::span<const uint8_t> image, size_t smallest)
{
    if (image.empty())
        return ImageEmpty;
    // Only the first TextProbeSize bytes are scanned; an image shorter than that is scanned whole.
    const size_t probe = std::min(image.size(), TextProbeSize);
    const bool text = std::all_of(image.begin(), image.begin() + std::ptrdiff_t(probe), [](uint8_t b) {
        return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n';
    });
    if (text)
        return ImageIsText;
    if (image.size() < smallest)
        return ImageTooSmall;
    return nullptr;
}

bool LongerThan(const std::string &path, uint64_t limit)
{
    struct stat st;
    // A failed stat, or a path that is not a regular file (a folder, a device), counts as not
    // longer.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit;
}

const char *WhyMemberUnread(Zorvan::ZipReadStatus status)
{
    using Zorvan::ZipReadStatus;
    switch (status) {
    case ZipReadStatus::Ok: return nullptr;
    case ZipReadStatus::TooLarge: return ImageTooLarge;
    case ZipReadStatus::CrcError:
    case ZipReadStatus::ReadFailed: return ArchiveDamaged;
    case ZipReadStatus::OpenFailed:
    case ZipReadStatus::NoMember:
    case ZipReadStatus::Encrypted: break;
    }
    // OpenFailed, NoMember and Encrypted all end up with this one reason.
    return ArchiveMemberUnopenable;
}

void RefuseImage(const ImageRefusal &refused, bool logging)
{
    if (logging)
        printConsole("%s\n", refused.word);
    Zorvan::refuseImage(refused.reason);
}

} // namespace ConsoleFiles
