/*
 * Reads one image for a console. ReadImage resets the output, sends a zip archive to ReadMember
 * and anything else to ReadPlain, and then applies the shared checks in order: the console's
 * largest size, WhyNotAnImage, then each foreign console's mark. Both readers bound the raw read
 * by ReadBound, inflate gzip data in place when the rule allows it, and refuse data that is still
 * a zip or gzip stream after that. Any refusal frees the bytes.
 */
#include "modules/common/ImageReader.h"

#include "common/zorvan/Refusal.h"
#include "common/zorvan/SafeFile.h"
#include "common/zorvan/ZipArchive.h"
#include "modules/common/GzipImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace ConsoleFiles {

namespace {

namespace Refusals = Zorvan::Refusals;

// The start-up's console words, the same on every console.
constexpr const char *NotFound = "NOT FOUND", *Failed = "FAILED", *NoFirstFile = "FAILED TO FIND FIRST FILE",
                     *MemberUnopened = "FAILED TO OPEN FIRST FILE";
// The one refusal for every oversized case: the size on disk, the bounded read, inflation past the
// limit, or a result longer than largest.
constexpr ImageRefusal TooLarge{Failed, Refusals::ImageTooLarge};

bool IsZip(std::span<const uint8_t> bytes)
{
    // The local file header signature that starts a zip archive; data shorter than four bytes is
    // never a zip.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\x03\x04", 4) == 0;
}

// How many bytes may be read before inflating: the image itself, or the
// largest gzip form of it.
size_t ReadBound(const ImageRule &rule) { return rule.gzip ? GzipSizeBound(rule.largest) : rule.largest; }

std::string Lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasExtension(const std::string &name, const ImageRule &rule)
{
    const std::string lower = Lower(name);
    return std::any_of(rule.extensions.begin(), rule.extensions.end(), [&](const char *ext) {
        const size_t n = std::strlen(ext);
        // The name must be longer than the extension, so a member named just ".sms" does not
        // match; the comparison uses the lower-cased name, so "GAME.SMS" matches ".sms".
        return lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0;
    });
}

// The member to read: the engine's choice when the archive holds it, else
// the first with one of the console's extensions; null when none.
const Zorvan::String *ChooseMember(const std::vector<Zorvan::String> &names, const std::string &chosen,
                                   const ImageRule &rule)
{
    // The engine's choice wins only when it is non-empty, matches a member exactly and stays
    // inside the archive; otherwise the names are scanned again in archive order.
    for (const Zorvan::String &name : names)
        if (!chosen.empty() && static_cast<const char *>(name) == chosen && Zorvan::ArchiveNameStaysInside(chosen))
            return &name;
    for (const Zorvan::String &name : names) {
        const std::string narrow(static_cast<const char *>(name));
        if (Zorvan::ArchiveNameStaysInside(narrow) && HasExtension(narrow, rule))
            return &name;
    }
    return nullptr;
}

// Bytes in gzip form, for a console that reads it, inflated in place of
// themselves, never past the console's largest image.
ImageRefusal Inflate(ImageBytes &bytes, const ImageRule &rule)
{
    // Moving the compressed bytes into gz leaves bytes empty but with its allocator and ceiling,
    // so GunzipBounded writes the inflated image into the same object; gz's block is released when
    // gz goes out of scope.
    const ImageBytes gz = std::move(bytes);
    switch (GunzipBounded(gz.data(), gz.size(), rule.largest, bytes)) {
    case GunzipResult::Ok: return {};
    case GunzipResult::TooLarge: return TooLarge;
    case GunzipResult::Damaged: break;
    }
    return {Failed, Refusals::GzipDamaged};
}

ImageRefusal ReadPlain(const std::string &path, const ImageRule &rule, ImageBytes &out)
{
    // The size check comes first, so an oversized file is refused without being read; the bounded
    // read below reports TooLarge as well if it finds more.
    if (LongerThan(path, ReadBound(rule)))
        return TooLarge;
    const Zorvan::ReadResult read = Zorvan::ReadFileBounded(path, ReadBound(rule), out);
    if (read == Zorvan::ReadResult::TooLarge)
        return TooLarge;
    if (const char *why = Zorvan::whyUnread(read))
        return {NotFound, why};
    // Data that is not gzip, or any data for a console without gzip, is returned as it was read.
    if (!rule.gzip || !IsGzip(out.data(), out.size()))
        return {};
    if (ImageRefusal refused = Inflate(out, rule))
        return refused;
    // A gzip stream that holds another archive is no image.
    if (IsZip(out.bytes()) || IsGzip(out.data(), out.size()))
        return {Failed, Refusals::NotAnImageOfThisConsole};
    return {};
}

ImageRefusal ReadMember(const std::string &path, const std::string &chosen, const ImageRule &rule, ImageBytes &out)
{
    const Zorvan::String archive(path.c_str());
    const std::vector<Zorvan::String> names = Zorvan::ZipMemberNames(archive);
    if (names.empty()) {
        std::vector<uint8_t> probe;
        // With no member names, a four-byte probe tells an unreadable file (NOT FOUND) apart from
        // an archive with no members.
        if (const char *why = Zorvan::whyUnread(Zorvan::ReadFileBounded(path, 4, probe)))
            return {NotFound, why};
        return {NoFirstFile, Refusals::ArchiveEmpty};
    }
    const Zorvan::String *member = ChooseMember(names, chosen, rule);
    if (!member)
        return {Failed, Refusals::ArchiveWithoutImage};
    const Zorvan::ZipReadStatus read = Zorvan::ReadZipMember(archive, *member, ReadBound(rule), out);
    switch (read) {
    case Zorvan::ZipReadStatus::Ok: break;
    case Zorvan::ZipReadStatus::TooLarge: return TooLarge;
    case Zorvan::ZipReadStatus::CrcError:
    case Zorvan::ZipReadStatus::ReadFailed: return {Failed, WhyMemberUnread(read)};
    // OpenFailed, NoMember and Encrypted take the member-unopened word.
    default: return {MemberUnopened, WhyMemberUnread(read)};
    }
    // Unlike ReadPlain, the nested-archive check here applies whether or not the member was
    // inflated.
    if (rule.gzip && IsGzip(out.data(), out.size()))
        if (ImageRefusal refused = Inflate(out, rule))
            return refused;
    // An archive inside the archive is not opened in turn.
    if (IsZip(out.bytes()) || IsGzip(out.data(), out.size()))
        return {Failed, Refusals::ArchiveWithoutImage};
    return {};
}

} // namespace

bool CarriesMark(std::span<const uint8_t> image, const ConsoleMark &mark)
{
    // A mark matches at any one of its offsets whose bytes lie wholly inside the image; e.g. a
    // 0x4000-byte image cannot carry the Sega mark at 0x7FF0 but can at 0x3FF0.
    return std::any_of(mark.offsets.begin(), mark.offsets.end(), [&](size_t at) {
        return image.size() >= at + mark.bytes.size() &&
               std::memcmp(image.data() + at, mark.bytes.data(), mark.bytes.size()) == 0;
    });
}

ImageRefusal ReadImage(const std::string &path, const std::string &chosenMember, const ImageRule &rule,
                       ImageBytes &out)
{
    // The ceiling is the read bound, so size hints never reserve more than that bound plus one
    // byte.
    out.Reset(ReadBound(rule));
    ImageRefusal refused = Zorvan::IsZipArchive(Zorvan::String(path.c_str()))
                               ? ReadMember(path, chosenMember, rule, out)
                               : ReadPlain(path, rule, out);
    // For a gzip rule ReadBound exceeds largest, so a plain file read without inflating can still
    // be too long; the size is checked again here.
    if (!refused && out.size() > rule.largest)
        refused = TooLarge;
    if (!refused)
        if (const char *why = WhyNotAnImage(out.bytes(), rule.smallest))
            refused = {Failed, why};
    // Marks are tried in the rule's order, only until the first refusal.
    for (const ConsoleMark &mark : rule.foreign)
        if (!refused && CarriesMark(out.bytes(), mark))
            refused = {Failed, Refusals::NotAnImageOfThisConsole};
    if (refused)
        out.Free();
    return refused;
}

} // namespace ConsoleFiles
